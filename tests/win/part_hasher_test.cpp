// The part hasher's digest is the part's, whether its bytes were kept from earlier attempts
// and read back on its thread, written while that thread was still behind, or hashed by the
// writer itself (a fresh part begun without a reader).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "TestFiles_win.h"
#include "launcher/base/FastSha256.h"
#include "launcher/update/transfer/PartHasher_win.h"

namespace {

std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

winlib::UniqueFileHandle Open(const std::string& path, DWORD access, DWORD disposition) {
  return winlib::UniqueFileHandle(::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

TEST(PartHasher, TheDigestIsThePartsWhereverItsBytesCameFrom) {
  struct Case {
    const char* what;
    std::size_t kept;   // on disk before the attempt
    std::size_t piece;  // each write of the attempt
    std::size_t pieces;
  };
  const Case cases[] = {
      {"a fresh part, hashed by the writer", 0, 256 * 1024, 12},
      {"a fresh part in uneven pieces", 0, 8191, 37},
      {"a small kept part, then new pieces", 1000, 65536, 20},
      // Several slices to read back: the first pieces arrive while the thread is behind.
      {"a large kept part, new pieces while it is read back", 5 * 1024 * 1024 + 17, 262144, 16},
      {"a kept part and no new byte", 3 * 1024 * 1024, 1, 0},
  };
  ScratchFolder folder("parthash");
  PartHasher hasher;  // one hasher for every case, as a worker keeps one for its parts
  for (const Case& c : cases) {
    const std::string path = folder / "part";
    const std::string kept = Bytes(c.kept, 1);
    ASSERT_TRUE(WriteWholeFile(path, kept)) << c.what;
    FastSha256 expected;
    expected.Update(kept.data(), kept.size());
    winlib::UniqueFileHandle writer = Open(path, FILE_APPEND_DATA, OPEN_EXISTING);
    ASSERT_TRUE(writer) << c.what;
    ASSERT_TRUE(hasher.Begin(c.kept > 0 ? Open(path, GENERIC_READ, OPEN_EXISTING) : winlib::UniqueFileHandle(),
                             static_cast<std::int64_t>(c.kept)))
        << c.what;
    std::int64_t length = static_cast<std::int64_t>(c.kept);
    for (std::size_t n = 0; n < c.pieces; ++n) {
      const std::string piece = Bytes(c.piece, static_cast<unsigned>(n + 2));
      DWORD written = 0;
      ASSERT_TRUE(::WriteFile(writer.Get(), piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr));
      length += static_cast<std::int64_t>(piece.size());
      hasher.Written(piece.data(), piece.size(), length);
      expected.Update(piece.data(), piece.size());
    }
    Sha256Digest digest{};
    DWORD error = 0;
    ASSERT_TRUE(hasher.Finish(nullptr, digest, error)) << c.what << ": error " << error;
    EXPECT_TRUE(digest == expected.Finish()) << c.what;
  }
}

// A kept part shorter on disk than the attempt says it is: the read back fails, never a
// digest of fewer bytes; a part that needs reading back needs a reader.
TEST(PartHasher, AKeptPartThatIsNotOnDiskGivesNoDigest) {
  ScratchFolder folder("parthash");
  const std::string path = folder / "part";
  ASSERT_TRUE(WriteWholeFile(path, Bytes(1000, 3)));
  PartHasher hasher;
  EXPECT_FALSE(hasher.Begin(winlib::UniqueFileHandle(), 1000));
  ASSERT_TRUE(hasher.Begin(Open(path, GENERIC_READ, OPEN_EXISTING), 4000));
  Sha256Digest digest{};
  DWORD error = 0;
  EXPECT_FALSE(hasher.Finish(nullptr, digest, error));
  EXPECT_NE(error, 0u);
}
