#pragma once

#include <cstddef>

struct ZSTD_DCtx_s;

// Decodes a patch's frames, one segment at a time: a zstd frame made with a window of the
// old file as its prefix, which must produce exactly its segment. The segment goes straight
// into the caller's buffer, which is also the decoder's window: beside the window and that
// buffer the decoder needs only its own state and one compressed block.
class SegmentDecoder {
 public:
  SegmentDecoder();
  ~SegmentDecoder();
  SegmentDecoder(const SegmentDecoder&) = delete;
  SegmentDecoder& operator=(const SegmentDecoder&) = delete;

  // False when the decoder's state could not be allocated.
  bool Ready() const { return context_ != nullptr; }

  // Starts a segment. `window` and `output` stay untouched by others until End.
  bool Begin(const unsigned char* window, std::size_t windowSize, unsigned char* output, std::size_t outputSize);
  // The frame's next bytes, in order. False once the frame is damaged, would produce more
  // than the segment, or goes on after its end.
  bool Feed(const unsigned char* data, std::size_t size);
  // True when the frame ended with the last byte fed and filled the segment exactly.
  bool End();
  // How many bytes at the start of the output are final: the decoder writes only after them.
  std::size_t Produced() const { return produced_; }

 private:
  ZSTD_DCtx_s* context_ = nullptr;
  unsigned char* output_ = nullptr;
  std::size_t outputSize_ = 0;
  std::size_t produced_ = 0;
  bool active_ = false;
  bool frameEnded_ = false;
};
