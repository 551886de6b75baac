#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "launcher/archive/CoderGraph.h"

// The packed bytes of an archive, read at absolute offsets. ReadAt reads exactly `size`
// bytes or fails (a short file is a damaged archive). Decoding threads may call it at the
// same time as the reading thread, each for packed streams of its own.
class PackedInput {
 public:
  virtual bool ReadAt(std::uint64_t offset, unsigned char* data, std::size_t size) = 0;

 protected:
  ~PackedInput() = default;
};

enum class DecodeStatus { Ok, Damaged, OutOfMemory };

// What decoding a folder may take of the machine: threads (1: the reading thread alone) and
// the memory those threads may hold together beside one dictionary.
struct DecodeResources {
  unsigned threads = 1;
  std::uint64_t memory = 0;
};

// A machine's `processors` (at most 8 count), and 96 MiB in a 32-bit process (whose 2 GiB the
// launcher shares with the browser control and its own buffers) or 768 MiB in a 64-bit one.
DecodeResources DecodeResourcesFor(unsigned processors);

// One stage of a folder's decoding: a packed stream or a coder reading its inputs.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to `capacity` bytes; `produced` is 0 only at the end of the stream.
  virtual DecodeStatus Read(unsigned char* data, std::size_t capacity, std::size_t& produced) = 0;
};

// A folder's content as a stream, decoded by the coders its graph names as the bytes are
// asked for. Memory is the LZMA dictionaries (never larger than what their coder outputs)
// plus fixed buffers, whatever the size of the folder, plus what the resources allow
// threads decoding an LZMA2 stream of independent blocks to hold. Those threads read the
// input beside the reading thread.
class FolderStream {
 public:
  // packOffsets and packSizes: where each of the folder's packed streams lies in the input.
  DecodeStatus Open(const CoderGraph& graph, PackedInput& input, const std::uint64_t* packOffsets,
                    const std::uint64_t* packSizes, const DecodeResources& resources = DecodeResources());
  // Folder `folder` of an archive whose tables the SDK read, its packed streams where the
  // tables place them in `input`.
  DecodeStatus OpenArchiveFolder(const CSzArEx& archive, std::uint32_t folder, const CoderGraph& graph,
                                 PackedInput& input, const DecodeResources& resources = DecodeResources());
  // The next `size` bytes of the content; Damaged when the content ends before them.
  DecodeStatus Read(unsigned char* data, std::size_t size);
  std::uint64_t Remaining() const { return remaining_; }
  void Close() { root_.reset(); }

 private:
  std::unique_ptr<ByteStream> root_;
  std::uint64_t remaining_ = 0;
};
