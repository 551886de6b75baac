#pragma once

#include <cstdint>
#include <memory>

#include "launcher/archive/FolderStream.h"

// The memory the SDK's decoders take, from the C heap.
extern const ISzAlloc kDecoderAllocator;

// The decoding stages a folder is built from. Each owns its inputs and produces exactly
// `node.outputSize` bytes; a stage whose input ends early reports Damaged.

// `size` packed bytes at `offset` of the input.
std::unique_ptr<ByteStream> MakePackedStream(PackedInput& input, std::uint64_t offset, std::uint64_t size);

// The decoder of `node` reading `inputs` (node.inputCount of them, in the coder's order),
// on as many threads as the resources allow. Null with `status` set when its state cannot
// be allocated.
std::unique_ptr<ByteStream> MakeCoderStream(const CoderNode& node, std::unique_ptr<ByteStream>* inputs,
                                            const DecodeResources& resources, DecodeStatus& status);
