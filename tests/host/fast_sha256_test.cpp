/*
 * Checks FastSha256, with and without the processor's SHA instructions, in three ways. It compares
 * against well-known digests and against the Sha256Of reference over inputs fed in uneven pieces.
 * It also checks that Finish resets the object so it can hash a new message.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "launcher/base/FastSha256.h"
#include "launcher/base/Sha256Digest.h"
#include "publish/keys/Signing.h"

namespace {

// Converts the 32-byte digest to hex text so that mismatches print readably.
std::string Hex(const std::array<std::uint8_t, 32>& digest) { return Sha256Hex(digest); }

TEST(FastSha256, KnownDigestsOnBothPaths) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (bool sha : {false, true}) {
    for (const Case& c : cases) {
      FastSha256 hash(sha);
      hash.Update(c.message.data(), c.message.size());
      EXPECT_EQ(Hex(hash.Finish()), c.digest) << c.message.size() << " bytes, instructions " << sha;
    }
  }
}

// Every length around the block and padding edges, fed in uneven pieces, against OpenSSL.
TEST(FastSha256, AgreesWithOpenSslPieceByPiece) {
  std::mt19937 random(7);
  std::vector<unsigned char> data(70000);
  for (unsigned char& b : data) b = static_cast<unsigned char>(random());
  // At 55 bytes the 0x80 marker and the 8-byte length still fit in one 64-byte block; at 56 they
  // spill into a second block. The 119/120 and 64/128 pairs probe the same edges one block later.
  std::vector<std::size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65536, 70000};
  for (bool sha : {false, true}) {
    for (std::size_t length : lengths) {
      FastSha256 hash(sha);
      for (std::size_t at = 0; at < length;) {
        // Pieces of 1 to 300 bytes make Update buffer partial blocks and carry them across calls.
        std::size_t piece = std::min<std::size_t>(length - at, 1 + random() % 300);
        hash.Update(data.data() + at, piece);
        at += piece;
      }
      // Sha256Of hashes the whole range in one call, so any difference points at how the pieces
      // were joined.
      EXPECT_EQ(hash.Finish(), Sha256Of(data.data(), length)) << length << " bytes, instructions " << sha;
    }
  }
  std::printf("this processor %s SHA instructions\n", FastSha256::UsesShaInstructions() ? "has" : "has no");
}

TEST(FastSha256, StartsOverAfterFinish) {
  FastSha256 hash;
  hash.Update("abc", 3);
  hash.Finish();
  // After Finish the state starts fresh, so this must give the digest of "abc" alone, not of
  // "abcabc".
  hash.Update("abc", 3);
  EXPECT_EQ(Hex(hash.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
