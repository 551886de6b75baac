#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "launcher/archive/FolderStream.h"

// An LZMA2 stream cut into independent blocks (each begins with a dictionary reset, as a
// multi-threaded encoder writes them) decodes on several threads, one block per thread at a
// time, with the LZMA SDK's multi-threaded decoder; the reader gets the bytes in order. Each
// thread holds one block's output and its packed bytes, so blocks must be small enough for
// all threads' shares to fit the memory given. Where the stream holds a block larger than
// planned, the decoder goes on from there on one thread with its dictionary, as before.

struct Lzma2ThreadPlan {
  unsigned threads = 1;        // 1: decode on the reading thread, no block held
  std::size_t blockBytes = 0;  // the largest block decoded beside others
};

// The block size the encoder chooses for the dictionary an LZMA2 property byte declares
// (four dictionaries, 1 to 256 MiB): what a thread should expect to hold.
std::uint64_t Lzma2ExpectedBlockBytes(unsigned prop);

// What one decoding thread holds for blocks of `blockBytes`: the output, the packed input,
// and the decoder's own tables and input buffer.
std::uint64_t Lzma2ThreadBytes(std::uint64_t blockBytes);

// Threads for an LZMA2 coder that outputs `outputSize` bytes: no more than the resources'
// threads, the blocks there can be, and what the resources' memory holds; one thread when
// fewer than two would decode at once.
Lzma2ThreadPlan PlanLzma2Threads(unsigned prop, std::uint64_t outputSize, const DecodeResources& resources);

// The decoder of an LZMA2 coder on plan.threads (at least 2) threads, reading `input`. Null
// with `input` untouched when its threads or state cannot be had: the caller then decodes on
// one thread. Its threads end when the stream is read to its end or destroyed, within a
// piece of work of each (a link of packed input or a megabyte of output).
std::unique_ptr<ByteStream> MakeParallelLzma2Stream(unsigned prop, std::uint64_t outputSize,
                                                    std::unique_ptr<ByteStream>& input, const Lzma2ThreadPlan& plan);
