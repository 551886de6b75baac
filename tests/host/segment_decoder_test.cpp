#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdint>
#include <random>
#include <vector>

#include "RandomBytes.h"
#include "launcher/update/patch/SegmentDecoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The old window, and a segment made of its pieces with a few new bytes between them:
// compressible only through the window.
struct Fixture {
  Bytes window = RandomBytes(1 << 20, 1);
  Bytes segment;
  Fixture() {
    Bytes fresh = RandomBytes(4096, 2);
    segment.insert(segment.end(), window.begin() + 300000, window.begin() + 700000);
    segment.insert(segment.end(), fresh.begin(), fresh.end());
    segment.insert(segment.end(), window.begin() + 10, window.begin() + 200000);
  }
};

// As the publishing tool makes a frame: the window as prefix, content size and checksum.
Bytes Encode(const Bytes& window, const Bytes& segment, bool pledge = true, int windowLog = 0) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  if (windowLog != 0) ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
  ZSTD_CCtx_refPrefix(context, window.data(), window.size());
  Bytes frame(ZSTD_compressBound(segment.size()));
  ZSTD_outBuffer out = {frame.data(), frame.size(), 0};
  ZSTD_inBuffer in = {segment.data(), segment.size(), 0};
  if (pledge) ZSTD_CCtx_setPledgedSrcSize(context, segment.size());
  // Without a pledge, a first call that does not end the frame keeps its size unknown.
  if (!pledge) ZSTD_compressStream2(context, &out, &in, ZSTD_e_continue);
  std::size_t left = ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
  EXPECT_EQ(left, 0u);
  ZSTD_freeCCtx(context);
  frame.resize(out.pos);
  return frame;
}

bool Decode(SegmentDecoder& decoder, const Bytes& window, const Bytes& frame, Bytes& output, std::size_t piece) {
  if (!decoder.Begin(window.data(), window.size(), output.data(), output.size())) return false;
  for (std::size_t at = 0; at < frame.size(); at += piece) {
    std::size_t size = frame.size() - at < piece ? frame.size() - at : piece;
    if (!decoder.Feed(frame.data() + at, size)) {
      decoder.End();
      return false;
    }
  }
  return decoder.End();
}

TEST(SegmentDecoder, RebuildsTheSegmentFromItsWindow) {
  Fixture f;
  Bytes frame = Encode(f.window, f.segment);
  EXPECT_LT(frame.size(), 20000u);  // the window did the work
  SegmentDecoder decoder;
  ASSERT_TRUE(decoder.Ready());
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, frame.size()}) {
    Bytes output(f.segment.size());
    EXPECT_TRUE(Decode(decoder, f.window, frame, output, piece)) << piece;
    EXPECT_EQ(output, f.segment) << piece;
  }
}

TEST(SegmentDecoder, RefusesFramesThatDoNotFitTheirSegment) {
  Fixture f;
  const Bytes frame = Encode(f.window, f.segment);
  Bytes otherWindow = f.window;
  otherWindow[300000 + 5] ^= 1;  // a player's changed file: the checksum catches it
  Bytes damaged = frame;
  damaged[damaged.size() / 2] ^= 0x40;
  Bytes trailing = frame;
  trailing.push_back(0);
  Bytes twoFrames = frame;
  twoFrames.insert(twoFrames.end(), frame.begin(), frame.end());
  struct Case {
    const char* what;
    const Bytes& window;
    Bytes frame;
    std::size_t outputSize;
  } cases[] = {
      {"another window", otherWindow, frame, f.segment.size()},
      {"a changed byte", f.window, damaged, f.segment.size()},
      {"cut short", f.window, Bytes(frame.begin(), frame.end() - 1), f.segment.size()},
      {"bytes after the frame", f.window, trailing, f.segment.size()},
      {"a second frame", f.window, twoFrames, f.segment.size()},
      {"a segment too small", f.window, frame, f.segment.size() - 1},
      {"a segment too large", f.window, frame, f.segment.size() + 1},
      {"no frame at all", f.window, Bytes(), f.segment.size()},
  };
  SegmentDecoder decoder;
  for (const Case& c : cases) {
    Bytes output(c.outputSize);
    EXPECT_FALSE(Decode(decoder, c.window, c.frame, output, 4096)) << c.what;
  }
  // The decoder is not spent by a refusal.
  Bytes output(f.segment.size());
  EXPECT_TRUE(Decode(decoder, f.window, frame, output, 4096));
  EXPECT_EQ(output, f.segment);
}

TEST(SegmentDecoder, RefusesWindowsBeyondItsLimit) {
  Fixture f;
  // Without a pledged size the frame keeps the window it was given: 1 GiB here.
  Bytes frame = Encode(f.window, f.segment, false, 30);
  SegmentDecoder decoder;
  Bytes output(f.segment.size());
  EXPECT_FALSE(Decode(decoder, f.window, frame, output, frame.size()));
}

TEST(SegmentDecoder, FeedsNothingWithoutABegin) {
  SegmentDecoder decoder;
  unsigned char byte = 0;
  EXPECT_FALSE(decoder.Feed(&byte, 1));
  EXPECT_FALSE(decoder.End());
  EXPECT_FALSE(decoder.Begin(&byte, 1, nullptr, 0));
}

}  // namespace
