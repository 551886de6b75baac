#include <gtest/gtest.h>
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <cstdio>
#include <string>

#include "TestFiles_win.h"
#include "launcher/archive/ArchiveExtractor_win.h"

namespace {

// Far above the expected figure (the dictionary plus a few megabytes), so it never flakes,
// and far below the content, which the old whole-block cache held in memory.
constexpr SIZE_T kPeakWorkingSetBound = 256u << 20;

std::string Fixture(const std::string& name) {
  std::string path = std::string("Z:") + ARCHIVE_LARGE_DIR + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

unsigned long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

SIZE_T PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

TEST(ExtractLargeArchive, ContentBeyondMemoryAndThirtyTwoBits) {
  struct Case {
    const char* archive;
    const char* file;
    unsigned long long size;
  } cases[] = {
      {"zeros_1g.7z", "block.bin", 1ull << 30},  // one block of 1 GiB
      // On every processor, each thread holding a block of 16 MiB and its packed bytes.
      {"zeros_1g_blocks.7z", "blocks.bin", 1ull << 30},
      {"zeros_4g.7z", "huge.bin", (4ull << 30) + (1u << 20) + 7},  // one file over 4 GiB
  };
  for (const Case& c : cases) {
    ScratchFolder dir("large");
    ASSERT_TRUE(ExtractArchive(Fixture(c.archive).c_str(), dir.Path().c_str())) << c.archive;
    EXPECT_EQ(FileSize(dir / c.file), c.size) << c.archive;
    SIZE_T peak = PeakWorkingSet();
    EXPECT_LT(peak, kPeakWorkingSetBound) << c.archive;
    std::printf("%s: peak working set %.1f MiB\n", c.archive, peak / 1048576.0);
  }
}

}  // namespace
