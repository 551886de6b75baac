/*
 * Tests the publisher's patch making. PlanSegmentWindows assigns each segment of a new file a
 * window of the old file that holds most of the content the segment came from. MakePatchPackage,
 * sized by PatchSettings, builds a 7z package of patches and whole files, and ApplyPatchPackage
 * must rebuild the new files from the old folder. The PatchPackage fixture gives each test its own
 * temporary folder with old and new client trees and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RandomBytes.h"
#include "launcher/update/patch/PatchManifest.h"
#include "publish/check/PatchCheck.h"
#include "publish/files/SevenZip.h"
#include "publish/patch/PatchMaker.h"
#include "publish/patch/SegmentWindows.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Appends size bytes of from starting at offset; the caller keeps offset + size within from.
void Append(Bytes& to, const Bytes& from, std::size_t offset, std::size_t size) {
  to.insert(to.end(), from.begin() + offset, from.begin() + offset + size);
}

TEST(SegmentWindows, EachWindowGoesWhereItsSegmentCameFrom) {
  constexpr std::size_t kBlock = 256 << 10;
  const Bytes old = RandomBytes(8 * kBlock, 1);
  const Bytes fresh = RandomBytes(100 << 10, 2);
  // Fresh bytes inserted (what follows moves), two blocks swapped: each segment's content
  // comes from other places than its own, yet from no more than a window's stretch.
  const int order[] = {0, 1, 2, -1, 3, 4, 6, 5, 7};
  Bytes now;
  struct Source {
    std::size_t newOffset, oldOffset, size;
  };
  std::vector<Source> sources;
  for (int block : order) {
    // -1 marks the insertion. It has no old source, so it adds bytes to now but no entry to
    // sources.
    if (block < 0) {
      Append(now, fresh, 0, fresh.size());
      continue;
    }
    // Each source records where a block now sits, where it was in the old file, and its size, so a
    // segment's overlap can be mapped back to old offsets.
    sources.push_back({now.size(), block * kBlock, kBlock});
    Append(now, old, block * kBlock, kBlock);
  }
  constexpr std::uint64_t kSegment = 512 << 10;
  constexpr std::uint64_t kWindow = 896 << 10;
  std::vector<SegmentWindow> segments =
      PlanSegmentWindows(old.data(), old.size(), now.data(), now.size(), kSegment, kWindow);
  // The segments must cover the new file in order without gaps. Their count is the size rounded up
  // to whole segments, and next checks that each one starts where the previous one ended.
  ASSERT_EQ(segments.size(), (now.size() + kSegment - 1) / kSegment);
  std::uint64_t next = 0;
  for (const SegmentWindow& s : segments) {
    EXPECT_EQ(s.offset, next);
    EXPECT_LE(s.size, kSegment);
    EXPECT_EQ(s.windowSize, kWindow);
    EXPECT_LE(s.windowOffset + s.windowSize, old.size());
    next += s.size;
    // How much of the segment's old content the window holds.
    std::uint64_t fromOld = 0, covered = 0;
    for (const Source& source : sources) {
      // This is the overlap of the segment with one source in the new file. Shifting both ends by
      // the same amount gives the old bytes they came from; the part of those inside the window
      // counts as covered. For example, segment 0 overlaps blocks 0 and 1 wholly, old bytes 0 to
      // 524,288.
      std::uint64_t low = std::max<std::uint64_t>(s.offset, source.newOffset);
      std::uint64_t high = std::min<std::uint64_t>(s.offset + s.size, source.newOffset + source.size);
      if (low >= high) continue;
      std::uint64_t oldLow = source.oldOffset + (low - source.newOffset);
      std::uint64_t oldHigh = oldLow + (high - low);
      fromOld += high - low;
      std::uint64_t inLow = std::max<std::uint64_t>(oldLow, s.windowOffset);
      std::uint64_t inHigh = std::min<std::uint64_t>(oldHigh, s.windowOffset + s.windowSize);
      if (inLow < inHigh) covered += inHigh - inLow;
    }
    // Pieces are cut by content, so a few kilobytes at a source's edges may go unseen.
    EXPECT_GE(covered, fromOld * 95 / 100) << "segment at " << s.offset;
  }
  EXPECT_EQ(next, now.size());
}

TEST(SegmentWindows, SmallOldFilesAndUnrelatedContent) {
  const Bytes old = RandomBytes(300 << 10, 3);
  const Bytes now = RandomBytes(1 << 20, 4);
  // An old file shorter than the window is the window.
  for (const SegmentWindow& s :
       PlanSegmentWindows(old.data(), old.size(), now.data(), now.size(), 256 << 10, 1 << 20)) {
    EXPECT_EQ(s.windowOffset, 0u);
    EXPECT_EQ(s.windowSize, old.size());
  }
  // Nothing in common: each window at the segment's relative place, inside the old file.
  std::vector<SegmentWindow> segments =
      PlanSegmentWindows(old.data(), old.size(), now.data(), now.size(), 256 << 10, 100 << 10);
  // 1 MiB in 256 KiB segments gives 4. The last window starts at 307,200 minus 102,400, which is
  // 204,800, so it ends exactly at the old file's end.
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].windowOffset, 0u);
  EXPECT_EQ(segments[3].windowOffset, old.size() - (100 << 10));
  EXPECT_LT(segments[1].windowOffset, segments[2].windowOffset);
  // An empty old file yields no segments at all, even when there is a new file to cover.
  EXPECT_TRUE(PlanSegmentWindows(old.data(), 0, now.data(), now.size(), 1, 1).empty());
}

class PatchPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so concurrent runs and different
    // tests never share it. A leftover folder from an earlier run is removed first.
    root_ = fs::temp_directory_path() / ("patch-maker-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates parent folders as needed and writes the bytes as given; an empty vector gives an empty
  // file.
  void Write(const std::string& folder, const std::string& path, const Bytes& bytes) {
    fs::path file = root_ / folder / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  Bytes Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string Path(const std::string& name) { return (root_ / name).string(); }

  // Two client folders: a data pack with changed blocks and an insertion, a file the new
  // one adds, one rewritten from scratch, one emptied, and one that stays.
  std::vector<std::string> MakeFolders() {
    // A 3 MiB pack is written as the old copy first. Three 4 KiB stretches are then flipped by
    // XOR, and 50,000 fresh bytes are inserted at offset 2,000,000, so everything after them
    // moves. Same.txt is identical in both folders and is left out of the returned list of changed
    // paths.
    Bytes pack = RandomBytes(3 << 20, 10);
    Write("old", "Data/pack.dat", pack);
    for (std::size_t at : {std::size_t{100000}, std::size_t{1500000}, std::size_t{2900000}}) {
      for (std::size_t k = 0; k < 4096; ++k) pack[at + k] ^= 0x5A;
    }
    Bytes inserted = RandomBytes(50000, 11);
    pack.insert(pack.begin() + 2000000, inserted.begin(), inserted.end());
    Write("new", "Data/pack.dat", pack);
    Write("new", "Data/new file.txt", Bytes(5000, 'n'));
    Write("old", "Rewritten.bin", RandomBytes(200000, 12));
    Write("new", "Rewritten.bin", RandomBytes(200000, 13));
    Write("old", "Emptied.txt", Bytes(100, 'e'));
    Write("new", "Emptied.txt", Bytes());
    Write("old", "Same.txt", Bytes(10, 's'));
    Write("new", "Same.txt", Bytes(10, 's'));
    return {"Data/new file.txt", "Data/pack.dat", "Emptied.txt", "Rewritten.bin"};
  }

  fs::path root_;
};

TEST_F(PatchPackage, RebuildsTheNewFilesFromTheOldOnes) {
  const std::vector<std::string> changed = MakeFolders();
  PatchSettings settings;
  settings.segmentBytes = 512 << 10;
  settings.windowBytes = 1 << 20;
  PatchPackageReport report;
  std::string error;
  const std::string archive = Path("patch.7z");
  ASSERT_TRUE(MakePatchPackage(Path("old"), Path("new"), changed, archive, settings, report, error)) << error;
  EXPECT_EQ(report.patched, 1u);  // only the pack pays: the rest is new, rewritten or empty
  EXPECT_EQ(report.whole, 3u);
  EXPECT_EQ(report.packageSize, fs::file_size(archive));
  EXPECT_LT(report.patchBytes, 150000u);  // the changes and the insertion, little more
  // No .work file may remain beside the archive after a successful run.
  EXPECT_FALSE(fs::exists(archive + ".work"));

  std::string listing;
  // The 7z technical listing (-slt, -ba) prints a "Path = " line per entry. The manifest must be
  // the first entry, and the pack's patch is stored under its own path plus .ltpatch.
  ASSERT_TRUE(RunSevenZip("", {"l", "-slt", "-ba", archive}, &listing));
  EXPECT_EQ(listing.rfind(std::string("Path = ") + kPatchManifestName, 0), 0u) << listing;
  EXPECT_NE(listing.find("Path = Data/pack.dat.ltpatch\n"), std::string::npos);
  // None of these method names may appear, so no entry is compressed with any of them.
  for (const char* method : {"PPMD", "BZip2", "Deflate", "ZSTD"}) EXPECT_EQ(listing.find(method), std::string::npos);

  // Applying against the old folder gives a digest for each rebuilt path. Each must equal the
  // digest FromTagFolder computes for that path in the new folder.
  std::unique_ptr<FromTagFiles> old = FromTagFolder(Path("old"));
  std::map<std::string, Sha256Digest> rebuilt;
  ASSERT_TRUE(ApplyPatchPackage(archive, *old, rebuilt, error)) << error;
  ASSERT_EQ(rebuilt.size(), changed.size());
  std::unique_ptr<FromTagFiles> fresh = FromTagFolder(Path("new"));
  for (const std::string& path : changed) {
    Sha256Digest expected{};
    ASSERT_TRUE(fresh->Digest(path, expected)) << path;
    EXPECT_TRUE(rebuilt[path] == expected) << path;
  }
  // Nothing of the package was written anywhere but where 7zz writes it.
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

TEST_F(PatchPackage, RefusesAnOldFolderThatDiffers) {
  const std::vector<std::string> changed = MakeFolders();
  PatchSettings settings;
  PatchPackageReport report;
  std::string error;
  const std::string archive = Path("patch.7z");
  ASSERT_TRUE(MakePatchPackage(Path("old"), Path("new"), changed, archive, settings, report, error)) << error;
  // One bit of the old pack is flipped after the package was made, so applying the package to that
  // folder must fail with this error.
  Bytes pack = Read(root_ / "old/Data/pack.dat");
  pack[7] ^= 1;
  Write("old", "Data/pack.dat", pack);
  std::map<std::string, Sha256Digest> rebuilt;
  EXPECT_FALSE(ApplyPatchPackage(archive, *FromTagFolder(Path("old")), rebuilt, error));
  EXPECT_NE(error.find("not the one the patch was made from"), std::string::npos) << error;
}

}  // namespace
