#include "launcher/update/patch/SegmentDecoder.h"

// The output buffer as the decoder's window is one of zstd's experimental parameters.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "launcher/update/patch/PatchManifest.h"

SegmentDecoder::SegmentDecoder() {
  context_ = ZSTD_createDCtx();
  if (context_ == nullptr) return;
  if (ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kPatchMaxWindowLog)) ||
      ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_stableOutBuffer, 1))) {
    ZSTD_freeDCtx(context_);
    context_ = nullptr;
  }
}

SegmentDecoder::~SegmentDecoder() { ZSTD_freeDCtx(context_); }

bool SegmentDecoder::Begin(const unsigned char* window, std::size_t windowSize, unsigned char* output,
                           std::size_t outputSize) {
  active_ = false;
  if (context_ == nullptr || output == nullptr || outputSize == 0) return false;
  if (ZSTD_isError(ZSTD_DCtx_reset(context_, ZSTD_reset_session_only)) ||
      ZSTD_isError(ZSTD_DCtx_refPrefix(context_, window, windowSize))) {
    return false;
  }
  output_ = output;
  outputSize_ = outputSize;
  produced_ = 0;
  frameEnded_ = false;
  active_ = true;
  return true;
}

bool SegmentDecoder::Feed(const unsigned char* data, std::size_t size) {
  if (!active_) return false;
  ZSTD_inBuffer in = {data, size, 0};
  while (in.pos < in.size) {
    if (frameEnded_) {
      active_ = false;
      return false;
    }
    // The same buffer each call, as the stable output requires; only zstd moves pos.
    ZSTD_outBuffer out = {output_, outputSize_, produced_};
    std::size_t consumed = in.pos;
    std::size_t result = ZSTD_decompressStream(context_, &out, &in);
    bool moved = in.pos != consumed || out.pos != produced_;
    produced_ = out.pos;
    // A frame that wants more room than its segment stops moving: it is refused.
    if (ZSTD_isError(result) || (!moved && result != 0)) {
      active_ = false;
      return false;
    }
    if (result == 0) frameEnded_ = true;
  }
  return true;
}

bool SegmentDecoder::End() {
  bool whole = active_ && frameEnded_ && produced_ == outputSize_;
  active_ = false;
  // Forget the window: it is about to be unmapped.
  if (context_ != nullptr) {
    ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
    ZSTD_DCtx_refPrefix(context_, nullptr, 0);
  }
  return whole;
}
