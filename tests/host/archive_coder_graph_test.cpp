#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Bra.h"
#include "Delta.h"
#include "Lzma2Enc.h"
#include "LzmaEnc.h"
#include "launcher/archive/CoderGraph.h"
#include "launcher/archive/FolderStream.h"
#include "launcher/archive/ParallelLzma2Stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kCopy = 0, kLzma = 0x30101, kLzma2 = 0x21, kDelta = 3, kX86 = 0x3030103, kArm64 = 0xA,
                        kBcj2 = 0x303011B, kPpmd = 0x30401, kAes = 0x6F10701;

struct CoderLayout {
  std::uint32_t method;
  unsigned streams;
  Bytes props;
};

// A folder as the archive describes it: coders, bonds (in-stream <- coder), packed streams.
struct FolderLayout {
  std::vector<CoderLayout> coders;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bonds;
  std::vector<std::uint32_t> packed;
  std::uint32_t root = 0;
};

GraphCheck Check(const FolderLayout& layout, CoderGraph& graph, std::vector<unsigned char>& propsData) {
  CSzFolder folder = {};
  folder.NumCoders = static_cast<UInt32>(layout.coders.size());
  propsData.clear();
  for (std::size_t c = 0; c < layout.coders.size(); ++c) {
    folder.Coders[c].MethodID = layout.coders[c].method;
    folder.Coders[c].NumStreams = static_cast<Byte>(layout.coders[c].streams);
    folder.Coders[c].PropsOffset = propsData.size();
    folder.Coders[c].PropsSize = static_cast<Byte>(layout.coders[c].props.size());
    propsData.insert(propsData.end(), layout.coders[c].props.begin(), layout.coders[c].props.end());
  }
  folder.NumBonds = static_cast<UInt32>(layout.bonds.size());
  for (std::size_t b = 0; b < layout.bonds.size(); ++b)
    folder.Bonds[b] = {layout.bonds[b].first, layout.bonds[b].second};
  folder.NumPackStreams = static_cast<UInt32>(layout.packed.size());
  for (std::size_t p = 0; p < layout.packed.size(); ++p) folder.PackStreams[p] = layout.packed[p];
  folder.UnpackStream = layout.root;
  std::uint64_t sizes[kMaxFolderCoders] = {100, 100, 100, 100};
  propsData.push_back(0);  // never empty, so data() is a real pointer
  return BuildCoderGraph(folder, propsData.data(), sizes, graph);
}

const Bytes kLzmaProps = {0x5D, 0, 0, 0, 4};  // lc=3 lp=0 pb=2, 64 MiB

TEST(CoderGraph, LayoutsTheArchiverWrites) {
  struct Case {
    const char* what;
    FolderLayout folder;
    GraphCheck expected;
  } cases[] = {
      {"LZMA", {{{kLzma, 1, kLzmaProps}}, {}, {0}}, GraphCheck::Supported},
      {"Copy", {{{kCopy, 1, {}}}, {}, {0}}, GraphCheck::Supported},
      {"BCJ then LZMA2", {{{kX86, 1, {}}, {kLzma2, 1, {20}}}, {{0, 1}}, {1}}, GraphCheck::Supported},
      // BCJ2's main input from LZMA, its other three stored as they are.
      {"BCJ2 with one coder",
       {{{kBcj2, 4, {}}, {kLzma, 1, kLzmaProps}}, {{0, 1}}, {4, 1, 2, 3}},
       GraphCheck::Supported},
      {"BCJ2 with three coders",
       {{{kBcj2, 4, {}}, {kLzma, 1, kLzmaProps}, {kLzma, 1, kLzmaProps}, {kLzma, 1, kLzmaProps}},
        {{0, 1}, {1, 2}, {2, 3}},
        {4, 5, 6, 3}},
       GraphCheck::Supported},
      {"three chained, root last",
       {{{kLzma2, 1, {20}}, {kX86, 1, {}}, {kDelta, 1, {3}}}, {{2, 1}, {1, 0}}, {0}, 2},
       GraphCheck::Supported},
      {"ARM64 from an aligned address", {{{kArm64, 1, {0, 16, 0, 0}}}, {}, {0}}, GraphCheck::Supported},
      {"PPMd", {{{kPpmd, 1, {6, 0, 0, 0, 1}}}, {}, {0}}, GraphCheck::Unsupported},
      {"AES", {{{kAes, 1, {}}, {kLzma, 1, kLzmaProps}}, {{0, 1}}, {1}}, GraphCheck::Unsupported},
      {"LZMA with short properties", {{{kLzma, 1, {0x5D, 0, 0, 1}}}, {}, {0}}, GraphCheck::Unsupported},
      {"LZMA with lc beyond 8", {{{kLzma, 1, {225, 0, 0, 1, 0}}}, {}, {0}}, GraphCheck::Unsupported},
      {"LZMA2 dictionary beyond 4 GiB", {{{kLzma2, 1, {41}}}, {}, {0}}, GraphCheck::Unsupported},
      {"Delta without distance", {{{kDelta, 1, {}}}, {}, {0}}, GraphCheck::Unsupported},
      {"ARM64 from a misaligned address", {{{kArm64, 1, {2, 0, 0, 0}}}, {}, {0}}, GraphCheck::Unsupported},
      {"BCJ with two inputs", {{{kX86, 2, {}}}, {}, {0, 1}}, GraphCheck::Unsupported},
      {"BCJ2 with one input", {{{kBcj2, 1, {}}}, {}, {0}}, GraphCheck::Unsupported},
      {"an input wired to nothing", {{{kX86, 1, {}}, {kLzma2, 1, {20}}}, {{0, 1}}, {}}, GraphCheck::Damaged},
      // Coders 1 and 2 feed each other; the root reads a packed stream and never reaches them.
      {"a loop beside the root",
       {{{kCopy, 1, {}}, {kCopy, 1, {}}, {kCopy, 1, {}}}, {{1, 2}, {2, 1}}, {0}},
       GraphCheck::Damaged},
      {"a coder used twice",
       {{{kBcj2, 4, {}}, {kLzma, 1, kLzmaProps}}, {{0, 1}, {1, 1}}, {4, 2, 3}},
       GraphCheck::Damaged},
  };
  for (const Case& c : cases) {
    CoderGraph graph;
    std::vector<unsigned char> props;
    EXPECT_EQ(Check(c.folder, graph, props), c.expected) << c.what;
  }
}

TEST(CoderGraph, WiringFollowsTheBonds) {
  CoderGraph graph;
  std::vector<unsigned char> props;
  FolderLayout bcj2{{{kBcj2, 4, {}}, {kLzma, 1, kLzmaProps}}, {{0, 1}}, {4, 1, 2, 3}};
  ASSERT_EQ(Check(bcj2, graph, props), GraphCheck::Supported);
  EXPECT_EQ(graph.root, 0u);
  EXPECT_EQ(graph.packCount, 4u);
  const CoderNode& root = graph.coders[0];
  ASSERT_EQ(root.inputCount, 4u);
  EXPECT_FALSE(root.inputs[0].packed);
  EXPECT_EQ(root.inputs[0].index, 1u);
  for (unsigned i = 1; i < 4; ++i) {
    EXPECT_TRUE(root.inputs[i].packed);
    EXPECT_EQ(root.inputs[i].index, i);  // in-stream i is packed stream i
  }
  EXPECT_TRUE(graph.coders[1].inputs[0].packed);
  EXPECT_EQ(graph.coders[1].inputs[0].index, 0u);
  EXPECT_EQ(graph.coders[1].method, CoderMethod::Lzma);
}

// The packed bytes in memory; reads past the end fail as a short archive does.
class MemoryInput : public PackedInput {
 public:
  explicit MemoryInput(Bytes bytes) : bytes_(std::move(bytes)) {}
  bool ReadAt(std::uint64_t offset, unsigned char* data, std::size_t size) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    std::memcpy(data, bytes_.data() + offset, size);
    return true;
  }

 private:
  Bytes bytes_;
};

void* Allocate(ISzAllocPtr, size_t size) { return std::malloc(size); }
void Free(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kAllocator = {Allocate, Free};

Bytes LzmaEncoded(const Bytes& data, Bytes& props) {
  CLzmaEncProps settings;
  LzmaEncProps_Init(&settings);
  settings.level = 1;
  settings.dictSize = 1 << 16;  // smaller than the data: the dictionary wraps while decoding
  Bytes packed(data.size() + data.size() / 2 + 1024);
  SizeT packedSize = packed.size();
  props.assign(LZMA_PROPS_SIZE, 0);
  SizeT propsSize = props.size();
  EXPECT_EQ(LzmaEncode(packed.data(), &packedSize, data.data(), data.size(), &settings, props.data(), &propsSize, 0,
                       nullptr, &kAllocator, &kAllocator),
            SZ_OK);
  packed.resize(packedSize);
  return packed;
}

// Machine-code-like bytes with calls and jumps the x86 filter rewrites, in an odd length.
Bytes SampleCode(std::size_t size) {
  Bytes data(size);
  unsigned seed = 7;
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = (seed >> 16) % 5 == 0 ? 0xE8 : static_cast<unsigned char>(seed >> 24) & 0x0F;
  }
  return data;
}

struct Chain {
  CoderGraph graph;
  Bytes props;
  Bytes packed;
};

// data -> Delta(2) -> x86 -> LZMA, decoded by coder 0 (Delta) <- 1 (x86) <- 2 (LZMA) <- packed.
Chain DeltaX86Lzma(const Bytes& data) {
  Bytes filtered = data;
  Byte deltaState[DELTA_STATE_SIZE];
  Delta_Init(deltaState);
  Delta_Encode(deltaState, 2, filtered.data(), filtered.size());
  UInt32 x86State = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
  z7_BranchConvSt_X86_Enc(filtered.data(), filtered.size(), 0, &x86State);
  Chain chain;
  Bytes lzmaProps;
  chain.packed = LzmaEncoded(filtered, lzmaProps);
  CSzFolder folder = {};
  folder.NumCoders = 3;
  chain.props = {1};
  chain.props.insert(chain.props.end(), lzmaProps.begin(), lzmaProps.end());
  folder.Coders[0] = {0, kDelta, 1, 1};
  folder.Coders[1] = {0, kX86, 1, 0};
  folder.Coders[2] = {1, kLzma, 1, LZMA_PROPS_SIZE};
  folder.NumBonds = 2;
  folder.Bonds[0] = {0, 1};
  folder.Bonds[1] = {1, 2};
  folder.NumPackStreams = 1;
  folder.PackStreams[0] = 2;
  folder.UnpackStream = 0;
  std::uint64_t sizes[3] = {data.size(), data.size(), data.size()};
  EXPECT_EQ(BuildCoderGraph(folder, chain.props.data(), sizes, chain.graph), GraphCheck::Supported);
  return chain;
}

TEST(FolderStream, ChainedFiltersDecodeInAnyPieces) {
  const Bytes data = SampleCode(300001);
  Chain chain = DeltaX86Lzma(data);
  for (std::size_t piece : {std::size_t(1) << 20, std::size_t(65537), std::size_t(4093), std::size_t(1)}) {
    MemoryInput input(chain.packed);
    std::uint64_t offset = 0;
    std::uint64_t size = chain.packed.size();
    FolderStream stream;
    ASSERT_EQ(stream.Open(chain.graph, input, &offset, &size), DecodeStatus::Ok);
    Bytes out;
    Bytes buffer(piece);
    while (stream.Remaining() != 0) {
      std::size_t n = stream.Remaining() < piece ? static_cast<std::size_t>(stream.Remaining()) : piece;
      ASSERT_EQ(stream.Read(buffer.data(), n), DecodeStatus::Ok) << piece;
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_TRUE(out == data) << "pieces of " << piece;
    EXPECT_EQ(stream.Read(buffer.data(), 1), DecodeStatus::Damaged);  // nothing beyond the content
  }
}

TEST(FolderStream, ShortOrAlteredInputIsDamaged) {
  const Bytes data = SampleCode(100000);
  Chain chain = DeltaX86Lzma(data);
  struct Case {
    const char* what;
    std::uint64_t packedSize;  // what the folder says it holds
    std::size_t available;     // what the input really has
    std::uint64_t contentSize;
    std::size_t alteredByte;  // 0: none
  } cases[] = {
      {"packed stream cut short", chain.packed.size() / 2, chain.packed.size(), data.size(), 0},
      {"archive file cut short", chain.packed.size(), chain.packed.size() / 2, data.size(), 0},
      {"content said to be longer", chain.packed.size(), chain.packed.size(), data.size() + 100, 0},
      {"a byte altered", chain.packed.size(), chain.packed.size(), data.size(), chain.packed.size() / 3},
  };
  for (const Case& c : cases) {
    Bytes packed(chain.packed.begin(), chain.packed.begin() + c.available);
    if (c.alteredByte != 0) packed[c.alteredByte] ^= 0x55;
    MemoryInput input(packed);
    CoderGraph graph = chain.graph;
    for (unsigned i = 0; i < graph.coderCount; ++i) graph.coders[i].outputSize = c.contentSize;
    std::uint64_t offset = 0;
    FolderStream stream;
    ASSERT_EQ(stream.Open(graph, input, &offset, &c.packedSize), DecodeStatus::Ok) << c.what;
    Bytes out(static_cast<std::size_t>(c.contentSize));
    DecodeStatus status = stream.Read(out.data(), out.size());
    // An altered byte may decode to other bytes without an error: the CRC catches that.
    if (status == DecodeStatus::Ok) {
      EXPECT_NE(c.alteredByte, 0u) << c.what;
      EXPECT_FALSE(out == data) << c.what;
    } else {
      EXPECT_EQ(status, DecodeStatus::Damaged) << c.what;
    }
  }
}

// Code-like bytes with an incompressible stretch in the middle, which the encoder stores
// in chunks of its own.
Bytes MixedSample(std::size_t size) {
  Bytes data = SampleCode(size);
  unsigned seed = 11;
  for (std::size_t i = size / 3; i < size / 3 + size / 8; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = static_cast<unsigned char>(seed >> 23);
  }
  return data;
}

constexpr unsigned kLzma2Dictionary256k = 12;  // for which an encoder on several threads cuts blocks of 1 MiB
constexpr std::size_t kBlock = 1 << 18;

// An LZMA2 stream with its end marker, and what it decodes to.
struct Lzma2Sample {
  Bytes data;
  Bytes packed;
};

// 1.5 MiB in six independent blocks of 256 KiB (each begins with a dictionary reset), as an
// encoder on several threads writes them; encoded once, the encoder is slow in this build.
const Lzma2Sample& EncodedBlocks() {
  static const Lzma2Sample sample = [] {
    Lzma2Sample made;
    made.data = MixedSample(6 * kBlock);
    CLzma2EncHandle encoder = Lzma2Enc_Create(&kAllocator, &kAllocator);
    CLzma2EncProps settings;
    Lzma2EncProps_Init(&settings);
    settings.lzmaProps.level = 1;
    settings.lzmaProps.dictSize = 1 << 18;
    settings.blockSize = kBlock;
    EXPECT_EQ(Lzma2Enc_SetProps(encoder, &settings), SZ_OK);
    EXPECT_EQ(Lzma2Enc_WriteProperties(encoder), kLzma2Dictionary256k);
    made.packed.resize(made.data.size() + made.data.size() / 8 + 4096);
    size_t packedSize = made.packed.size();
    EXPECT_EQ(Lzma2Enc_Encode2(encoder, nullptr, made.packed.data(), &packedSize, nullptr, made.data.data(),
                               made.data.size(), nullptr),
              SZ_OK);
    made.packed.resize(packedSize);
    Lzma2Enc_Destroy(encoder);
    return made;
  }();
  return sample;
}

// `data` as one block of stored chunks (the first resets the dictionary), with the end marker.
Bytes StoredBlock(const Bytes& data) {
  constexpr std::size_t kChunk = 1 << 16;
  Bytes packed;
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    std::size_t size = std::min(kChunk, data.size() - at);
    packed.push_back(at == 0 ? 1 : 2);
    packed.push_back(static_cast<unsigned char>((size - 1) >> 8));
    packed.push_back(static_cast<unsigned char>(size - 1));
    packed.insert(packed.end(), data.begin() + at, data.begin() + at + size);
  }
  packed.push_back(0);
  return packed;
}

// Two streams one after the other: the first's end marker goes.
Lzma2Sample Joined(const Lzma2Sample& first, const Lzma2Sample& second) {
  Lzma2Sample joined = first;
  joined.packed.pop_back();
  joined.packed.insert(joined.packed.end(), second.packed.begin(), second.packed.end());
  joined.data.insert(joined.data.end(), second.data.begin(), second.data.end());
  return joined;
}

// Where each block (a chunk that resets the dictionary) begins in an LZMA2 stream.
std::vector<std::size_t> Lzma2BlockStarts(const Bytes& packed) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < packed.size() && packed[at] != 0;) {
    unsigned control = packed[at];
    if (control == 1 || control >= 0xE0) starts.push_back(at);
    if (control < 0x80) {
      at += 3 + (packed[at + 1] << 8 | packed[at + 2]) + 1;
    } else {
      at += (control >= 0xC0 ? 6 : 5) + (packed[at + 3] << 8 | packed[at + 4]) + 1;
    }
  }
  return starts;
}

// The folder of one LZMA2 coder over `packed` (the first `available` bytes of it), which
// says it holds `contentSize` bytes.
class Lzma2FolderStream {
 public:
  Lzma2FolderStream(const Bytes& packed, std::size_t available, std::uint64_t contentSize)
      : props_{kLzma2Dictionary256k}, input_(Bytes(packed.begin(), packed.begin() + available)) {
    CSzFolder layout = {};
    layout.NumCoders = 1;
    layout.Coders[0] = {0, kLzma2, 1, 1};
    layout.NumPackStreams = 1;
    std::uint64_t sizes[1] = {contentSize};
    EXPECT_EQ(BuildCoderGraph(layout, props_.data(), sizes, graph_), GraphCheck::Supported);
    packedSize_ = packed.size();
  }

  DecodeStatus Open(FolderStream& stream, unsigned threads) {
    std::uint64_t offset = 0;
    return stream.Open(graph_, input_, &offset, &packedSize_, DecodeResources{threads, 1u << 30});
  }

 private:
  Bytes props_;
  MemoryInput input_;
  CoderGraph graph_;
  std::uint64_t packedSize_ = 0;
};

// Everything the stream gives in pieces of `piece` bytes, up to its first refusal.
DecodeStatus ReadAll(FolderStream& stream, std::size_t piece, Bytes& out) {
  Bytes buffer(piece);
  while (stream.Remaining() != 0) {
    std::size_t n = stream.Remaining() < piece ? static_cast<std::size_t>(stream.Remaining()) : piece;
    DecodeStatus status = stream.Read(buffer.data(), n);
    if (status != DecodeStatus::Ok) return status;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return DecodeStatus::Ok;
}

TEST(ParallelLzma2, ThreadsWhereBlocksAndMemoryAllow) {
  const std::uint64_t MiB = 1 << 20;
  struct Case {
    const char* what;
    unsigned prop;  // 12: 256 KiB, 1 MiB blocks; 28: 64 MiB, 256 MiB blocks
    std::uint64_t outputSize;
    DecodeResources resources;
    unsigned threads;
    std::uint64_t blockBytes;
  } cases[] = {
      {"two processors, many blocks", 12, 100 * MiB, {2, 96 * MiB}, 2, MiB},
      {"eight processors", 12, 100 * MiB, {8, 96 * MiB}, 8, MiB},
      {"fewer blocks than processors", 12, 3 * MiB - 1, {8, 96 * MiB}, 3, MiB},
      {"one block", 12, MiB, {8, 96 * MiB}, 1, 0},
      {"one processor", 12, 100 * MiB, {1, 96 * MiB}, 1, 0},
      {"blocks too large for the memory", 28, 1024 * MiB, {2, 96 * MiB}, 1, 0},
      {"memory for two of them", 28, 1024 * MiB, {8, 2 * Lzma2ThreadBytes(256 * MiB)}, 2, 256 * MiB},
  };
  for (const Case& c : cases) {
    Lzma2ThreadPlan plan = PlanLzma2Threads(c.prop, c.outputSize, c.resources);
    EXPECT_EQ(plan.threads, c.threads) << c.what;
    EXPECT_EQ(plan.blockBytes, c.blockBytes) << c.what;
  }
  EXPECT_EQ(DecodeResourcesFor(0).threads, 1u);
  EXPECT_EQ(DecodeResourcesFor(64).threads, 8u);
}

TEST(ParallelLzma2, BlocksComeOutInOrder) {
  const Lzma2Sample& blocks = EncodedBlocks();
  Lzma2Sample large;
  large.data = MixedSample(3 * kBlock * 2);
  large.packed = StoredBlock(large.data);
  struct Case {
    const char* what;
    Lzma2Sample sample;
    unsigned threads;
    std::size_t piece;
  } cases[] = {
      {"two threads", blocks, 2, 1 << 20},
      {"four threads, odd pieces", blocks, 4, 65537},
      {"small pieces", blocks, 3, 4093},
      {"then a block larger than planned: one thread from there", Joined(blocks, large), 2, 1 << 20},
      {"one block larger than planned", large, 2, 65536},
  };
  for (const Case& c : cases) {
    // More than one thread decodes (the plan counts blocks of 1 MiB, the dictionary's).
    ASSERT_GT(
        PlanLzma2Threads(kLzma2Dictionary256k, c.sample.data.size(), DecodeResources{c.threads, 1u << 30}).threads, 1u)
        << c.what;
    Lzma2FolderStream folder(c.sample.packed, c.sample.packed.size(), c.sample.data.size());
    FolderStream stream;
    ASSERT_EQ(folder.Open(stream, c.threads), DecodeStatus::Ok) << c.what;
    Bytes out;
    EXPECT_EQ(ReadAll(stream, c.piece, out), DecodeStatus::Ok) << c.what;
    EXPECT_TRUE(out == c.sample.data) << c.what;
  }
}

// A damaged block ends the stream after the blocks before it, whole; so does an input that
// ends too soon, or a content said to be longer than the stream.
TEST(ParallelLzma2, DamageEndsTheStreamAfterTheBlocksBeforeIt) {
  const Lzma2Sample& blocks = EncodedBlocks();
  const std::vector<std::size_t> starts = Lzma2BlockStarts(blocks.packed);
  ASSERT_EQ(starts.size(), 6u);
  ASSERT_GE(blocks.packed[starts[3]], 0xE0);  // an LZMA chunk with its properties
  struct Case {
    const char* what;
    std::size_t alteredByte;  // 0: none
    std::size_t available;
    std::uint64_t contentSize;
    std::uint64_t wholeBefore;  // bytes that must come out before the failure
  } cases[] = {
      // The first byte of an LZMA chunk's range coder must be 0.
      {"fourth block's coder", starts[3] + 6, blocks.packed.size(), blocks.data.size(), 3 * kBlock},
      // Reads go in links of 256 KiB: the one holding the end may have held the fourth block's end.
      {"input ends in the fifth block", 0, starts[4] + 100, blocks.data.size(), 2 * kBlock},
      {"content said to be longer", 0, blocks.packed.size(), blocks.data.size() + 1000, 6 * kBlock},
  };
  for (const Case& c : cases) {
    Bytes packed = blocks.packed;
    if (c.alteredByte != 0) packed[c.alteredByte] = 0xFF;
    Lzma2FolderStream folder(packed, c.available, c.contentSize);
    FolderStream stream;
    ASSERT_EQ(folder.Open(stream, 2), DecodeStatus::Ok) << c.what;
    Bytes out;
    EXPECT_EQ(ReadAll(stream, 1 << 16, out), DecodeStatus::Damaged) << c.what;
    EXPECT_GE(out.size(), c.wholeBefore) << c.what;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), blocks.data.begin())) << c.what;
  }
}

// A stream closed in the middle ends its threads; nothing is left to run or to free.
TEST(ParallelLzma2, ClosedMidwayEndsItsThreads) {
  const Lzma2Sample& blocks = EncodedBlocks();
  for (std::size_t taken : {std::size_t(0), kBlock, 5 * kBlock / 2}) {
    Lzma2FolderStream folder(blocks.packed, blocks.packed.size(), blocks.data.size());
    FolderStream stream;
    ASSERT_EQ(folder.Open(stream, 4), DecodeStatus::Ok);
    Bytes out(taken);
    if (taken != 0) {
      ASSERT_EQ(stream.Read(out.data(), taken), DecodeStatus::Ok);
    }
    EXPECT_TRUE(std::equal(out.begin(), out.end(), blocks.data.begin()));
    stream.Close();
  }
}

}  // namespace
