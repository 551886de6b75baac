/*
 * Checks FastCrc32Update, with and without carry-less multiplication, against a bit-at-a-time
 * reference. The update takes and returns an unfinished running value: callers start from
 * 0xFFFFFFFF and invert it once at the end, as Finished does. Because of this, feeding the input
 * in pieces must give the same checksum as feeding it in one go.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RandomBytes.h"
#include "launcher/archive/FastCrc32.h"

namespace {

// The checksum bit by bit, as the format defines it.
std::uint32_t BitByBit(const unsigned char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the reflected
    // polynomial 0xEDB88320 is XORed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Finished(std::uint32_t running) { return running ^ 0xFFFFFFFFu; }

TEST(FastCrc32, KnownChecksumsOnBothPaths) {
  const std::string nine = "123456789";
  const std::vector<unsigned char> zeros(1 << 20, 0);
  for (bool clmul : {false, true}) {
    // 0xCBF43926 is the well-known CRC-32 of the nine ASCII digits.
    EXPECT_EQ(Finished(FastCrc32Update(0xFFFFFFFFu, nine.data(), nine.size(), clmul)), 0xCBF43926u) << clmul;
    EXPECT_EQ(Finished(FastCrc32Update(0xFFFFFFFFu, zeros.data(), zeros.size(), clmul)),
              BitByBit(zeros.data(), zeros.size()))
        << clmul;
    // An empty input, even through a null pointer, must return the running value unchanged.
    EXPECT_EQ(FastCrc32Update(0x12345678u, nullptr, 0, clmul), 0x12345678u) << clmul;
  }
}

// Every length around the folding edges, at several alignments, fed in uneven pieces.
TEST(FastCrc32, AgreesBitByBitPieceByPiece) {
  // A fixed seed makes the piece sizes, and so any failure, repeat from run to run.
  std::mt19937 random(7);
  // The 16 extra bytes keep offset 15 plus length 70000 inside the buffer.
  const std::vector<unsigned char> data = RandomBytes(70000 + 16, 7);
  std::vector<std::size_t> lengths = {0,  1,   15,  16,  17,  63,  64,   65,    79,
                                      80, 127, 128, 129, 191, 192, 1000, 65536, 70000};
  for (bool clmul : {false, true}) {
    for (std::size_t offset = 0; offset < 16; offset += 5) {
      for (std::size_t length : lengths) {
        const unsigned char* start = data.data() + offset;
        std::uint32_t running = 0xFFFFFFFFu;
        for (std::size_t at = 0; at < length;) {
          // Pieces of 1 to 3000 bytes make the chunk boundaries fall at uneven places inside the
          // fast path's blocks.
          std::size_t piece = std::min<std::size_t>(length - at, 1 + random() % 3000);
          running = FastCrc32Update(running, start + at, piece, clmul);
          at += piece;
        }
        EXPECT_EQ(Finished(running), BitByBit(start, length))
            << length << " bytes at " << offset << ", multiplication " << clmul;
      }
    }
  }
  std::printf("this processor %s carry-less multiplication\n", FastCrc32UsesClmul() ? "has" : "has no");
}

}  // namespace
