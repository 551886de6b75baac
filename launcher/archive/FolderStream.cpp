/*
 * Builds a folder's decoding as a tree of streams, starting at the graph's root coder and
 * recursing into each coder's inputs, so that reading the root pulls bytes through every stage on
 * demand. Open discards any earlier tree, builds a new one and sets the remaining count to the
 * root's output size. OpenArchiveFolder first turns the SDK tables into absolute offsets and sizes
 * of the folder's packed streams. Read fills a whole request or fails, and lowers the count.
 */
#include "launcher/archive/FolderStream.h"

#include <utility>

#include "launcher/archive/CoderStreams.h"

namespace {

// The graph was checked: every coder is reached once from the root, so this ends.
std::unique_ptr<ByteStream> Build(const CoderGraph& graph, std::uint32_t coder, PackedInput& input,
                                  const std::uint64_t* packOffsets, const std::uint64_t* packSizes,
                                  const DecodeResources& resources, DecodeStatus& status) {
  const CoderNode& node = graph.coders[coder];
  std::unique_ptr<ByteStream> inputs[kMaxCoderInputs];
  for (unsigned i = 0; i < node.inputCount; ++i) {
    const CoderSource& source = node.inputs[i];
    if (source.packed) {
      inputs[i] = MakePackedStream(input, packOffsets[source.index], packSizes[source.index]);
      // A null packed stream can only mean allocation failed.
      if (!inputs[i]) status = DecodeStatus::OutOfMemory;
    } else {
      inputs[i] = Build(graph, source.index, input, packOffsets, packSizes, resources, status);
    }
    // Returning here destroys the inputs already built; `status` carries the reason.
    if (!inputs[i]) return nullptr;
  }
  return MakeCoderStream(node, inputs, resources, status);
}

constexpr unsigned kMostProcessors = 8;

}  // namespace

DecodeResources DecodeResourcesFor(unsigned processors) {
  DecodeResources resources;
  // Example: 0 processors give 1 thread, 4 give 4, and 16 give 8.
  resources.threads = processors == 0 ? 1 : processors < kMostProcessors ? processors : kMostProcessors;
  resources.memory = sizeof(void*) == 4 ? 96u << 20 : 768u << 20;
  return resources;
}

DecodeStatus FolderStream::Open(const CoderGraph& graph, PackedInput& input, const std::uint64_t* packOffsets,
                                const std::uint64_t* packSizes, const DecodeResources& resources) {
  root_.reset();
  remaining_ = 0;
  DecodeStatus status = DecodeStatus::Ok;
  root_ = Build(graph, graph.root, input, packOffsets, packSizes, resources, status);
  // A null root with no reason recorded is reported as OutOfMemory.
  if (!root_) return status == DecodeStatus::Ok ? DecodeStatus::OutOfMemory : status;
  remaining_ = graph.coders[graph.root].outputSize;
  return DecodeStatus::Ok;
}

DecodeStatus FolderStream::OpenArchiveFolder(const CSzArEx& archive, std::uint32_t folder, const CoderGraph& graph,
                                             PackedInput& input, const DecodeResources& resources) {
  std::uint64_t offsets[kMaxPackStreams];
  std::uint64_t sizes[kMaxPackStreams];
  const UInt64* positions = archive.db.PackPositions + archive.db.FoStartPackStreamIndex[folder];
  for (unsigned i = 0; i < graph.packCount; ++i) {
    offsets[i] = archive.dataPos + positions[i];
    // Each size is the gap to the next position. Positions 100 and 350 give a 250-byte stream at
    // `dataPos` plus 100.
    sizes[i] = positions[i + 1] - positions[i];
  }
  return Open(graph, input, offsets, sizes, resources);
}

DecodeStatus FolderStream::Read(unsigned char* data, std::size_t size) {
  // A request beyond the remaining content is refused before anything is read.
  if (!root_ || size > remaining_) return DecodeStatus::Damaged;
  std::size_t done = 0;
  while (done < size) {
    std::size_t got = 0;
    DecodeStatus status = root_->Read(data + done, size - done, got);
    if (status != DecodeStatus::Ok) return status;
    // A stage producing nothing before the request is met means the content ended early.
    if (got == 0) return DecodeStatus::Damaged;
    done += got;
  }
  remaining_ -= size;
  return DecodeStatus::Ok;
}
