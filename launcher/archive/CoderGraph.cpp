/*
 * Turns one 7z folder's coder description into a CoderGraph of known methods with their input
 * wiring, and refuses folders the decoder cannot run. BuildFolderGraph re-parses the folder's
 * record from the archive tables and cross-checks it against the tables' counts. BuildCoderGraph
 * then maps method ids and wires each coder input to another coder's output or to a packed stream.
 * It also requires every coder to hang exactly once from the root, and checks each coder's
 * properties. Limits and unknown methods or settings give Unsupported; inconsistent wiring gives
 * Damaged.
 */
#include "launcher/archive/CoderGraph.h"

#include "LzmaDec.h"

namespace {

// Pairs a 7z method id with the decoder kind used for it.
struct KnownMethod {
  std::uint32_t id;
  CoderMethod method;
};

constexpr KnownMethod kKnownMethods[] = {
    {0x00, CoderMethod::Copy},
    {0x30101, CoderMethod::Lzma},
    {0x21, CoderMethod::Lzma2},
    {0x03, CoderMethod::Delta},
    {0x3030103, CoderMethod::BranchX86},
    {0x3030205, CoderMethod::BranchPpc},
    {0x3030401, CoderMethod::BranchIa64},
    {0x3030501, CoderMethod::BranchArm},
    {0x3030701, CoderMethod::BranchArmThumb},
    {0x0A, CoderMethod::BranchArm64},
    {0x3030805, CoderMethod::BranchSparc},
    {0x0B, CoderMethod::BranchRiscv},
    {0x303011B, CoderMethod::Bcj2},
};

// Highest LZMA2 dictionary property accepted; see Lzma2DictionaryBytes for its size.
constexpr unsigned kLzma2LargestDictionaryProp = 40;

// Linear search. An unknown id returns false and leaves `method` unchanged.
bool FindMethod(std::uint32_t id, CoderMethod& method) {
  for (const KnownMethod& known : kKnownMethods) {
    if (known.id == id) {
      method = known.method;
      return true;
    }
  }
  return false;
}

// Little-endian read; bytes 04 00 00 00 give 4.
std::uint32_t Little32(const unsigned char* p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// Whether the decoder of `node` accepts its stream count and properties.
bool AcceptsSettings(const CoderNode& node) {
  // Bcj2 takes four input streams and every other method takes one. A count mismatch is refused
  // before the properties are looked at.
  unsigned expectedInputs = node.method == CoderMethod::Bcj2 ? 4 : 1;
  if (node.inputCount != expectedInputs) return false;
  switch (node.method) {
    case CoderMethod::Copy:
      return true;
    case CoderMethod::Lzma: {
      CLzmaProps parsed;
      return node.propsSize == LZMA_PROPS_SIZE && LzmaProps_Decode(&parsed, node.props, node.propsSize) == SZ_OK;
    }
    case CoderMethod::Lzma2:
      return node.propsSize == 1 && node.props[0] <= kLzma2LargestDictionaryProp;
    case CoderMethod::Delta:
      return node.propsSize == 1;
    // A start address, where given, must be an instruction boundary.
    case CoderMethod::BranchArm64:
      // Arm64 needs a multiple of 4 (0x1002 is refused); RISC-V needs a multiple of 2.
      return node.propsSize == 0 || (node.propsSize == 4 && (Little32(node.props) & 3) == 0);
    case CoderMethod::BranchRiscv:
      return node.propsSize == 0 || (node.propsSize == 4 && (Little32(node.props) & 1) == 0);
    // The remaining branch filters and Bcj2 take no properties.
    default:
      return node.propsSize == 0;
  }
}

// Marks every coder reachable from `coder` through its inputs; false on a coder met twice.
bool Visit(const CoderGraph& graph, std::uint32_t coder, bool* seen) {
  // A coder reached twice, through a cycle or one output feeding two inputs, makes the graph
  // Damaged. Since each coder is entered once, recursion depth stays within kMaxFolderCoders.
  if (seen[coder]) return false;
  seen[coder] = true;
  const CoderNode& node = graph.coders[coder];
  for (unsigned i = 0; i < node.inputCount; ++i) {
    if (!node.inputs[i].packed && !Visit(graph, node.inputs[i].index, seen)) return false;
  }
  return true;
}

}  // namespace

// Counts beyond the fixed graph arrays, or a root outside the coders, are Unsupported.
GraphCheck BuildCoderGraph(const CSzFolder& folder, const unsigned char* props, const std::uint64_t* outputSizes,
                           CoderGraph& graph) {
  graph = CoderGraph();
  if (folder.NumCoders == 0 || folder.NumCoders > kMaxFolderCoders || folder.NumPackStreams > kMaxPackStreams ||
      folder.NumBonds > SZ_NUM_BONDS_IN_FOLDER_MAX || folder.UnpackStream >= folder.NumCoders) {
    return GraphCheck::Unsupported;
  }
  graph.coderCount = folder.NumCoders;
  graph.root = folder.UnpackStream;
  graph.packCount = folder.NumPackStreams;

  bool known = true;
  // Input streams are numbered across coders in order: with 4 and 1 streams, coder 0 owns 0–3 and
  // coder 1 owns 4.
  std::uint32_t firstStream = 0;
  for (std::uint32_t c = 0; c < folder.NumCoders; ++c) {
    const CSzCoderInfo& info = folder.Coders[c];
    CoderNode& node = graph.coders[c];
    // An unknown method does not stop the loop, so broken wiring is still reported as Damaged
    // before the method is reported as Unsupported.
    if (!FindMethod(info.MethodID, node.method)) known = false;
    if (info.NumStreams == 0 || info.NumStreams > kMaxCoderInputs) return GraphCheck::Unsupported;
    node.props = props + info.PropsOffset;
    node.propsSize = info.PropsSize;
    node.outputSize = outputSizes[c];
    node.inputCount = info.NumStreams;
    for (unsigned i = 0; i < node.inputCount; ++i) {
      std::uint32_t stream = firstStream + i;
      bool wired = false;
      // Bonds are tried before packed streams, and an input matched by neither is Damaged.
      for (std::uint32_t b = 0; b < folder.NumBonds && !wired; ++b) {
        if (folder.Bonds[b].InIndex != stream) continue;
        if (folder.Bonds[b].OutIndex >= folder.NumCoders) return GraphCheck::Damaged;
        node.inputs[i] = CoderSource{false, folder.Bonds[b].OutIndex};
        wired = true;
      }
      for (std::uint32_t p = 0; p < folder.NumPackStreams && !wired; ++p) {
        if (folder.PackStreams[p] != stream) continue;
        node.inputs[i] = CoderSource{true, p};
        wired = true;
      }
      if (!wired) return GraphCheck::Damaged;
    }
    firstStream += info.NumStreams;
  }
  if (!known) return GraphCheck::Unsupported;

  // Coders are checked in index order, each first for being reached and then for its settings.
  bool seen[kMaxFolderCoders] = {};
  if (!Visit(graph, graph.root, seen)) return GraphCheck::Damaged;
  for (unsigned c = 0; c < graph.coderCount; ++c) {
    if (!seen[c]) return GraphCheck::Damaged;
    if (!AcceptsSettings(graph.coders[c])) return GraphCheck::Unsupported;
  }
  return GraphCheck::Supported;
}

GraphCheck BuildFolderGraph(const CSzAr& tables, std::uint32_t index, CoderGraph& graph) {
  graph = CoderGraph();
  // The record spans the bytes between this folder's offset and the next one's. It must be
  // consumed whole and agree with the tables' root, coder count and packed-stream count.
  if (index >= tables.NumFolders) return GraphCheck::Damaged;
  const unsigned char* data = tables.CodersData + tables.FoCodersOffsets[index];
  CSzData description = {data, tables.FoCodersOffsets[index + 1] - tables.FoCodersOffsets[index]};
  CSzFolder folder;
  SRes parsed = SzGetNextFolderItem(&folder, &description);
  if (parsed == SZ_ERROR_UNSUPPORTED) return GraphCheck::Unsupported;
  if (parsed != SZ_OK || description.Size != 0 || folder.UnpackStream != tables.FoToMainUnpackSizeIndex[index] ||
      tables.FoToCoderUnpackSizes[index + 1] - tables.FoToCoderUnpackSizes[index] != folder.NumCoders ||
      tables.FoStartPackStreamIndex[index + 1] - tables.FoStartPackStreamIndex[index] != folder.NumPackStreams) {
    return GraphCheck::Damaged;
  }
  // Property offsets are relative to this folder's record, and output sizes are this folder's
  // slice of the tables.
  return BuildCoderGraph(folder, data, tables.CoderUnpackSizes + tables.FoToCoderUnpackSizes[index], graph);
}

// Property 0 gives 2<<11 = 4096 bytes, 1 gives 3<<11 = 6144, and 39 gives 3<<30. Property 40 and
// above give 0xFFFFFFFF.
std::uint64_t Lzma2DictionaryBytes(unsigned prop) {
  if (prop >= kLzma2LargestDictionaryProp) return 0xFFFFFFFFu;
  return static_cast<std::uint64_t>(2 | (prop & 1)) << (prop / 2 + 11);
}
