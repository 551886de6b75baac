#pragma once

#include <cstddef>
#include <cstdint>

#include "7z.h"

// How one 7z folder (solid block) is decoded: which coders, and where each coder's input
// comes from (a packed stream of the folder or another coder's output). The folder's own
// description decides the wiring, so every layout the archiver writes with these coders is
// understood, not only the few fixed ones.

enum class CoderMethod {
  Copy,
  Lzma,
  Lzma2,
  Delta,
  BranchX86,
  BranchPpc,
  BranchIa64,
  BranchArm,
  BranchArmThumb,
  BranchArm64,
  BranchSparc,
  BranchRiscv,
  Bcj2,
};

constexpr unsigned kMaxFolderCoders = SZ_NUM_CODERS_IN_FOLDER_MAX;
constexpr unsigned kMaxCoderInputs = 4;  // BCJ2 reads four streams
constexpr unsigned kMaxPackStreams = SZ_NUM_PACK_STREAMS_IN_FOLDER_MAX;

struct CoderSource {
  bool packed = false;  // true: packed stream `index` of the folder; false: coder `index`
  std::uint32_t index = 0;
};

struct CoderNode {
  CoderMethod method = CoderMethod::Copy;
  const unsigned char* props = nullptr;
  unsigned propsSize = 0;
  std::uint64_t outputSize = 0;
  unsigned inputCount = 0;
  CoderSource inputs[kMaxCoderInputs];
};

struct CoderGraph {
  unsigned coderCount = 0;
  CoderNode coders[kMaxFolderCoders];
  std::uint32_t root = 0;  // the coder whose output is the folder's content
  unsigned packCount = 0;
};

enum class GraphCheck { Supported, Unsupported, Damaged };

// Builds the graph of a parsed folder. `props` is the folder's coder data (what the
// folder's PropsOffset values count from); `outputSizes` holds one size per coder. Refuses
// coders the SDK has no decoder for (PPMd, BZip2, Deflate, AES...), properties a decoder
// would not accept, and wirings that leave a coder or a packed stream unused.
GraphCheck BuildCoderGraph(const CSzFolder& folder, const unsigned char* props, const std::uint64_t* outputSizes,
                           CoderGraph& graph);

// The graph of folder `index` of an opened archive's tables.
GraphCheck BuildFolderGraph(const CSzAr& tables, std::uint32_t index, CoderGraph& graph);

// The dictionary an LZMA2 coder's property byte declares (0 to 40).
std::uint64_t Lzma2DictionaryBytes(unsigned prop);
