#include <gtest/gtest.h>
#include <windows.h>
// tlhelp32.h needs windows.h first.
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "FileTree_win.h"
#include "RootFixture_win.h"
#include "TestFiles_win.h"
#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/system/Directories_win.h"
#include "winlib/Handles_win.h"

namespace {

std::string Fixture(const std::string& name) {
  std::string path = std::string("Z:") + ARCHIVE_FIXTURES_DIR + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Every entry of actual is in expected with the same content.
void ExpectPartOf(const Tree& actual, const Tree& expected, const std::string& what) {
  for (const auto& entry : actual) {
    auto found = expected.find(entry.first);
    ASSERT_TRUE(found != expected.end()) << what << ": unexpected " << entry.first;
    EXPECT_TRUE(found->second == entry.second) << what << ": " << entry.first << " differs";
  }
}

// The scratch folders are removed through the ANSI functions, which cannot reach names
// outside the code page or paths past 260 characters; these tests clear their own.
void RemoveWideTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  winlib::UniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
  if (find) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveWideTree(folder + L"\\" + name);
      } else {
        ::DeleteFileW((folder + L"\\" + name).c_str());
      }
    } while (::FindNextFileW(find.Get(), &data));
  }
  ::RemoveDirectoryW(folder.c_str());
}

// A scratch folder emptied through the wide functions before and after use.
class WideScratchFolder : public ScratchFolder {
 public:
  explicit WideScratchFolder(const char* tag) : ScratchFolder(tag) { Clear(); }
  ~WideScratchFolder() { Clear(); }
  std::wstring Wide() const { return std::wstring(Path().begin(), Path().end()); }  // plain ASCII

 private:
  void Clear() {
    RemoveWideTree(L"\\\\?\\" + Wide().substr(0, Wide().size() - 1));
    ::CreateDirectoryA(Path().c_str(), nullptr);
  }
};

TEST(ExtractArchive, MethodsAndLayoutsGiveTheSourceTree) {
  struct Case {
    const char* archive;
    const char* source;
  } cases[] = {
      {"copy.7z", "mixed"},          {"lzma.7z", "mixed"},         {"lzma2.7z", "mixed"},
      {"bcj.7z", "mixed"},           {"bcj2.7z", "mixed"},         {"solid.7z", "small"},
      {"blocks.7z", "small"},        {"dirs.7z", "dirs"},          {"zero.7z", "zero"},
      {"bcj2_lzma.7z", "mixed"},     {"bcj2_lzma2.7z", "mixed"},   {"bcj2_chain.7z", "mixed"},
      {"delta_bcj.7z", "mixed"},     {"branch_arm.7z", "mixed"},   {"branch_armt.7z", "mixed"},
      {"branch_arm64.7z", "mixed"},  {"branch_ppc.7z", "mixed"},   {"branch_sparc.7z", "mixed"},
      {"branch_ia64.7z", "mixed"},   {"branch_riscv.7z", "mixed"}, {"outside936.7z", "outside"},
      {"lzma2_blocks.7z", "blocks"}, {"lzma2_long.7z", "long"},  // independent blocks, on several threads
  };
  bool trailingBackslash = false;
  for (const Case& c : cases) {
    WideScratchFolder dir("extract");
    // The target and its parent do not exist yet; every other case names it with a "\".
    std::string target = dir / "new\\t";
    if (trailingBackslash) target += "\\";
    trailingBackslash = !trailingBackslash;
    EXPECT_TRUE(ExtractArchive(Fixture(c.archive).c_str(), target.c_str())) << c.archive;
    ExpectSameTree(ReadTree(target), ReadTree(Fixture(std::string("src/") + c.source)), c.archive);
  }
}

struct ThreadRun {
  std::string archive;
  std::string target;
  bool extracted = false;
};

DWORD WINAPI ExtractOnThread(void* parameter) {
  ThreadRun* run = static_cast<ThreadRun*>(parameter);
  run->extracted = ExtractArchive(run->archive.c_str(), run->target.c_str());
  return 0;
}

// The update flow extracts on a background thread; two runs at once must not disturb each other.
TEST(ExtractArchive, TwoThreadsAtOnce) {
  ScratchFolder dir("threads");
  ThreadRun runs[] = {{Fixture("bcj2_chain.7z"), dir / "a"}, {Fixture("solid.7z"), dir / "b"}};
  winlib::UniqueKernelHandle threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i].Reset(::CreateThread(nullptr, 0, ExtractOnThread, &runs[i], 0, nullptr));
    ASSERT_TRUE(threads[i].Valid());
  }
  for (auto& thread : threads) ::WaitForSingleObject(thread.Get(), INFINITE);
  EXPECT_TRUE(runs[0].extracted && runs[1].extracted);
  ExpectSameTree(ReadTree(runs[0].target), ReadTree(Fixture("src/mixed")), "first thread");
  ExpectSameTree(ReadTree(runs[1].target), ReadTree(Fixture("src/small")), "second thread");
}

TEST(ExtractArchive, NameInTheCodePageKeepsItsCharacters) {
  ScratchFolder dir("chinese");
  ASSERT_TRUE(ExtractArchive(Fixture("copy.7z").c_str(), dir.Path().c_str()));
  std::wstring wide(dir.Path().begin(), dir.Path().end());  // the scratch path is plain ASCII
  EXPECT_NE(::GetFileAttributesW((wide + L"\x4E2D\x6587.txt").c_str()), INVALID_FILE_ATTRIBUTES);  // 中文.txt
}

TEST(ExtractArchive, EmptyArchiveCreatesNothing) {
  ScratchFolder dir("empty");
  EXPECT_TRUE(ExtractArchive(Fixture("empty.7z").c_str(), (dir / "t").c_str()));
  EXPECT_FALSE(DirectoryExists(dir / "t"));
}

TEST(ExtractArchive, TwiceGivesTheSameTreeAndLeavesOtherFilesAlone) {
  ScratchFolder dir("twice");
  std::string target = dir / "t\\";
  ASSERT_TRUE(CreateDirectoryPath(target + "data\\"));
  ASSERT_TRUE(WriteWholeFile(target + "keep.txt", "mine"));
  ASSERT_TRUE(WriteWholeFile(target + "data\\keep.bin", "also mine"));
  ASSERT_TRUE(WriteWholeFile(target + "a.txt", "an older a.txt, longer than the new one ..........................."));
  ASSERT_TRUE(WriteWholeFile(target + "empty.bin", "truncated to nothing"));

  Tree expected = ReadTree(Fixture("src/mixed"));
  expected["keep.txt"] = "mine";
  expected["data\\keep.bin"] = "also mine";
  ASSERT_TRUE(ExtractArchive(Fixture("lzma.7z").c_str(), target.c_str()));
  ExpectSameTree(ReadTree(target), expected, "first run");
  ASSERT_TRUE(ExtractArchive(Fixture("lzma.7z").c_str(), target.c_str()));
  ExpectSameTree(ReadTree(target), expected, "second run");
}

TEST(ExtractArchive, DamagedOrMissingArchives) {
  enum Left { kNothing, kEarlierItems };
  struct Case {
    const char* archive;
    Left left;
  } cases[] = {
      {"flipped.7z", kEarlierItems},  // a byte of the last block altered
      {"truncated.7z", kNothing},     // the header at the end is gone
      {"notarchive.7z", kNothing},   {"absent.7z", kNothing}, {"nameless.7z", kNothing},  // items without names
      {"unsupported.7z", kNothing},  // PPMd: refused before the first folder is made
  };
  Tree source = ReadTree(Fixture("src/small"));
  for (const Case& c : cases) {
    ScratchFolder dir("damaged");
    std::string target = dir / "t";
    EXPECT_FALSE(ExtractArchive(Fixture(c.archive).c_str(), target.c_str())) << c.archive;
    if (c.left == kNothing) {
      EXPECT_TRUE(ReadTree(dir.Path()).empty()) << c.archive << ": " << Names(ReadTree(dir.Path()));
      continue;
    }
    Tree extracted = ReadTree(target);
    ExpectPartOf(extracted, source, c.archive);
    std::size_t files = 0;
    for (const auto& entry : extracted) files += entry.first.back() != '\\';
    EXPECT_EQ(files > 0, c.left == kEarlierItems) << c.archive;
    EXPECT_LT(extracted.size(), source.size()) << c.archive;
  }
  EXPECT_FALSE(ExtractArchive(nullptr, "C:\\"));
}

TEST(ExtractArchive, FailureKinds) {
  struct Case {
    const char* archive;
    ExtractionFailureKind kind;
  } cases[] = {
      {"three.7z", ExtractionFailureKind::None},          {"flipped.7z", ExtractionFailureKind::Damaged},
      {"unsupported.7z", ExtractionFailureKind::Damaged}, {"notarchive.7z", ExtractionFailureKind::Damaged},
      {"hostile0.7z", ExtractionFailureKind::Damaged},    {"absent.7z", ExtractionFailureKind::Other},
  };
  for (const Case& c : cases) {
    ScratchFolder dir("kinds");
    ExtractionFailure failure;
    failure.kind = ExtractionFailureKind::Other;
    EXPECT_EQ(ExtractArchive(Fixture(c.archive).c_str(), (dir / "t").c_str(), failure),
              c.kind == ExtractionFailureKind::None)
        << c.archive;
    EXPECT_EQ(failure.kind, c.kind) << c.archive;
  }
}

// A file in a folder the run has just made is written under its own name; what the staging
// folder guarded against still holds there.
TEST(ExtractArchive, FilesInFoldersTheRunMakes) {
  struct Case {
    const char* archive;
    bool extracted;
    Tree left;
  } cases[] = {
      {"same_name.7z", true, {{"d\\", ""}, {"d\\x.txt", "second"}}},  // the later item wins
      {"bad_crc.7z", false, {{"d\\", ""}, {"d\\a.txt", "first"}}},    // no file failing its check
      {"file_on_folder.7z", false, {{"d\\", ""}, {"d\\e\\", ""}}},    // the folder stays a folder
  };
  for (const Case& c : cases) {
    ScratchFolder dir("made");
    std::string target = dir / "t";
    EXPECT_EQ(ExtractArchive(Fixture(c.archive).c_str(), target.c_str()), c.extracted) << c.archive;
    ExpectSameTree(ReadTree(target), c.left, c.archive);
  }
}

TEST(ExtractArchive, FullDiskSaysHowMuchIsMissing) {
  REQUIRE_ROOT_FIXTURE(ReadRootFixture(ARCHIVE_FULL_DISK ".state"));
  std::string disk = LinuxPathInWine(ARCHIVE_FULL_DISK) + "\\";
  std::string target = disk + "t\\";
  ExtractionFailure failure;
  EXPECT_FALSE(ExtractArchive(Fixture("two_zeros.7z").c_str(), target.c_str(), failure));
  EXPECT_EQ(failure.kind, ExtractionFailureKind::DiskFull);
  EXPECT_EQ(failure.systemError, static_cast<unsigned long>(ERROR_DISK_FULL));
  std::wstring wideTarget(target.begin(), target.end());
  EXPECT_TRUE(failure.path == wideTarget + L"second.bin");
  EXPECT_EQ(failure.bytesNeeded, 20ull << 20);  // the second file: the first is in place
  // The first file whole, nothing of the second, no staging folder.
  ExpectSameTree(ReadTree(target), Tree{{"first.bin", std::string(1 << 20, '\0')}}, "full disk");
  RemoveTree(target);
}

TEST(ExtractArchive, HostileNamesWriteNothing) {
  // "../x", "a/../../x", "C:x", "//srv/share/x", "CON", "a:b", "..\x", "a/nul.txt", "a/./b", "q?.txt",
  // "~ltunpack/x" (the staging folder), "\\?\C:\x"
  for (int i = 0; i < 12; ++i) {
    std::string archive = "hostile" + std::to_string(i) + ".7z";
    ScratchFolder dir("hostile");
    EXPECT_FALSE(ExtractArchive(Fixture(archive).c_str(), (dir / "box\\t").c_str())) << archive;
    EXPECT_TRUE(ReadTree(dir.Path()).empty()) << archive << ": " << Names(ReadTree(dir.Path()));
  }

  ScratchFolder dir("hostile");
  // The whole archive is checked before anything is written.
  EXPECT_FALSE(ExtractArchive(Fixture("hostile_after_good.7z").c_str(), (dir / "box\\t").c_str()));
  EXPECT_TRUE(ReadTree(dir.Path()).empty()) << Names(ReadTree(dir.Path()));
}

// A package never replaces the launcher's program, its settings or anything of ExpData\ (the
// update record), by long or short name, nor touches its working folders: the whole package
// is refused, with nothing of it written.
TEST(ExtractArchive, TheLaunchersOwnFilesAreNobodysItems) {
  // "LoginTarn.exe", "ExpData/Updata.ini", "logintarn.ini", "LOGINT~1.EXE",
  // "~ltdownload/entry0-1.7z", the folder "EXPDATA/", Wine's short name "Logi~K2N.exe"
  for (int i = 0; i < 7; ++i) {
    std::string archive = "owned" + std::to_string(i) + ".7z";
    ScratchFolder dir("owned");
    const Tree before = {{"LoginTarn.exe", "launcher"}, {"ExpData\\", ""}, {"ExpData\\Updata.ini", "[Stage0]"}};
    ASSERT_TRUE(WriteTree(dir.Path(), before));
    ExtractionFailure failure;
    EXPECT_FALSE(ExtractArchive(Fixture(archive).c_str(), dir.Path().c_str(), failure)) << archive;
    EXPECT_EQ(failure.kind, ExtractionFailureKind::Damaged) << archive;
    ExpectSameTree(ReadTree(dir.Path()), before, archive);
  }
}

TEST(ExtractArchive, LeadingSlashLandsBelowTheTarget) {
  ScratchFolder dir("slash");
  ASSERT_TRUE(ExtractArchive(Fixture("leading_slash.7z").c_str(), (dir / "t").c_str()));
  ExpectSameTree(ReadTree(dir.Path()), Tree{{"t\\", ""}, {"t\\x", "below the target"}}, "leading slash");
}

TEST(ExtractArchive, NamesBeyondTheCodePage) {
  {
    ScratchFolder dir("names");
    EXPECT_FALSE(ExtractArchive(Fixture("name_too_long.7z").c_str(), (dir / "t").c_str()));  // a 300-unit part
    EXPECT_TRUE(ReadTree(dir.Path()).empty());
  }
  // Hangul and an emoji (code page 936 has neither) and a part of 400 bytes in that code page.
  WideScratchFolder dir("names");
  ASSERT_TRUE(ExtractArchive(Fixture("outside936.7z").c_str(), dir.Path().c_str()));
  ASSERT_TRUE(ExtractArchive(Fixture("ansi_too_long.7z").c_str(), dir.Path().c_str()));
  std::wstring wide(dir.Path().begin(), dir.Path().end());
  for (const std::wstring& name : {std::wstring(L"\xD55C\xAD6D\xC5B4.txt"), std::wstring(L"data\\\xD83D\xDE00.txt"),
                                   std::wstring(200, L'\x4E2D')}) {
    EXPECT_NE(::GetFileAttributesW((wide + name).c_str()), INVALID_FILE_ATTRIBUTES) << name.size();
  }
}

TEST(ExtractArchive, DestinationThatCannotBeReplacedStopsTheRun) {
  enum Obstacle { kReadOnly, kHidden, kHeldOpen, kFolder };
  for (Obstacle obstacle : {kReadOnly, kHidden, kHeldOpen, kFolder}) {
    ScratchFolder dir("obstacle");
    std::string target = dir / "t\\";
    ASSERT_TRUE(CreateDirectoryPath(target));
    winlib::UniqueFileHandle held;
    if (obstacle == kFolder) {
      ASSERT_TRUE(::CreateDirectoryA((target + "b.txt").c_str(), nullptr));
    } else {
      ASSERT_TRUE(WriteWholeFile(target + "b.txt", "old"));
    }
    if (obstacle == kReadOnly) ::SetFileAttributesA((target + "b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    if (obstacle == kHidden) ::SetFileAttributesA((target + "b.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    if (obstacle == kHeldOpen) {
      held.Reset(::CreateFileA((target + "b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(held.Valid());
    }
    ExtractionFailure failure;
    EXPECT_FALSE(ExtractArchive(Fixture("three.7z").c_str(), target.c_str(), failure)) << obstacle;
    held.Reset();
    // The player is asked to close what holds the file; a folder in the way is no such case.
    EXPECT_EQ(failure.kind, obstacle == kFolder ? ExtractionFailureKind::Other : ExtractionFailureKind::FileInUse)
        << obstacle;
    std::wstring wideTarget(target.begin(), target.end());
    EXPECT_TRUE(failure.path == wideTarget + L"b.txt") << obstacle;
    Tree expected{{"a.txt", "first"}};
    if (obstacle == kFolder) {
      expected["b.txt\\"];
    } else {
      expected["b.txt"] = "old";
    }
    ExpectSameTree(ReadTree(target), expected, "obstacle " + std::to_string(obstacle));
  }

  ScratchFolder dir("obstacle");
  std::string target = dir / "t\\";
  ASSERT_TRUE(CreateDirectoryPath(target));
  ASSERT_TRUE(WriteWholeFile(target + "d", "a file where a folder belongs"));
  EXPECT_FALSE(ExtractArchive(Fixture("written.7z").c_str(), target.c_str()));
  ExpectSameTree(ReadTree(target), Tree{{"d", "a file where a folder belongs"}}, "file for folder");
}

// Files are written while later ones decode; a file that cannot be replaced is still the
// failure reported when a later item turns out damaged.
TEST(ExtractArchive, TheFirstFailureInArchiveOrderIsReported) {
  ScratchFolder dir("order");
  std::string target = dir / "t\\";
  ASSERT_TRUE(CreateDirectoryPath(target + "d\\"));
  ASSERT_TRUE(WriteWholeFile(target + "d\\a.txt", "old"));
  winlib::UniqueFileHandle held(
      ::CreateFileA((target + "d\\a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.Valid());
  ExtractionFailure failure;
  EXPECT_FALSE(ExtractArchive(Fixture("bad_crc.7z").c_str(), target.c_str(), failure));
  held.Reset();
  EXPECT_EQ(failure.kind, ExtractionFailureKind::FileInUse);
  std::wstring wideTarget(target.begin(), target.end());
  EXPECT_TRUE(failure.path == wideTarget + L"d\\a.txt");
  ExpectSameTree(ReadTree(target), Tree{{"d\\", ""}, {"d\\a.txt", "old"}}, "held open");

  // Later files are opened while earlier ones are written, but a folder only for an item
  // whose earlier items are all in place: the failure leaves nothing of what follows it.
  ScratchFolder second("order");
  target = second / "t\\";
  ASSERT_TRUE(CreateDirectoryPath(target));
  ASSERT_TRUE(WriteWholeFile(target + "a.txt", "old"));
  held.Reset(::CreateFileA((target + "a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.Valid());
  EXPECT_FALSE(ExtractArchive(Fixture("then_a_folder.7z").c_str(), target.c_str(), failure));
  held.Reset();
  EXPECT_EQ(failure.kind, ExtractionFailureKind::FileInUse);
  ExpectSameTree(ReadTree(target), Tree{{"a.txt", "old"}}, "then a folder");
}

TEST(ExtractArchive, LongDestinations) {
  WideScratchFolder dir("long");
  // A target of `length` bytes made of folders of at most 100 bytes.
  auto targetOf = [&dir](std::size_t length) {
    std::string target = dir.Path();
    while (length - target.size() > 101) target += std::string(100, 'p') + "\\";
    return target + std::string(length - target.size(), 'p');
  };
  for (std::size_t length : {250u, 300u}) {
    std::string target = targetOf(length);
    ASSERT_EQ(target.size(), length);
    // The second run replaces the files through the staging folder.
    for (int run = 0; run < 2; ++run) {
      EXPECT_TRUE(ExtractArchive(Fixture("three.7z").c_str(), target.c_str())) << length << " run " << run;
    }
    std::wstring wide(target.begin(), target.end());
    for (const wchar_t* name : {L"\\a.txt", L"\\b.txt", L"\\c.txt"}) {
      EXPECT_NE(::GetFileAttributesW((L"\\\\?\\" + wide + name).c_str()), INVALID_FILE_ATTRIBUTES) << length;
    }
    EXPECT_EQ(::GetFileAttributesW((L"\\\\?\\" + wide + L"\\~ltunpack").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// An LZMA2 stream of independent blocks is decoded on several threads; a damaged block in
// its middle fails the run, and the items whose bytes lie before it stay whole.
TEST(ExtractArchive, DamagedBlockOfAThreadedStreamKeepsTheItemsBeforeIt) {
  ScratchFolder dir("block");
  std::string target = dir / "t";
  ExtractionFailure failure;
  EXPECT_FALSE(ExtractArchive(Fixture("lzma2_damaged_block.7z").c_str(), target.c_str(), failure));
  EXPECT_EQ(failure.kind, ExtractionFailureKind::Damaged);
  Tree extracted = ReadTree(target);
  Tree source = ReadTree(Fixture("src/blocks"));
  ExpectPartOf(extracted, source, "damaged block");
  // The three blocks of 1 MiB before the damaged one hold the first ten files of 300 kB.
  std::size_t files = 0;
  for (const auto& entry : extracted) files += entry.first.back() != '\\';
  EXPECT_GE(files, 10u);
  EXPECT_LT(files, source.size() - 1);
}

std::size_t ThreadsOfThisProcess() {
  winlib::UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  std::size_t count = 0;
  for (BOOL more = ::Thread32First(snapshot.Get(), &entry); more; more = ::Thread32Next(snapshot.Get(), &entry)) {
    count += entry.th32OwnerProcessID == ::GetCurrentProcessId();
  }
  return count;
}

// An extraction on a thread of its own, until it ends or `stop` is set.
struct StoppableRun {
  std::string archive;
  std::string target;
  std::atomic<bool> stop{false};
  ExtractionFailure failure;
  bool extracted = true;
  winlib::UniqueKernelHandle thread;

  bool Start(const std::string& archiveFile, const std::string& targetFolder) {
    archive = archiveFile;
    target = targetFolder;
    thread.Reset(::CreateThread(nullptr, 0, &StoppableRun::Main, this, 0, nullptr));
    return thread.Valid();
  }

 private:
  static DWORD WINAPI Main(void* parameter) {
    StoppableRun* run = static_cast<StoppableRun*>(parameter);
    run->extracted = ExtractArchive(run->archive.c_str(), run->target.c_str(), run->failure, &run->stop);
    return 0;
  }
};

// Closing the launcher while several threads decode ends the run at once, with none of its
// threads left running.
TEST(ExtractArchive, StopDuringAThreadedDecodeEndsAtOnceWithNoThreadLeft) {
  ScratchFolder warm("warm");
  ASSERT_TRUE(ExtractArchive(Fixture("lzma2_blocks.7z").c_str(), warm.Path().c_str()));
  const std::size_t threadsBefore = ThreadsOfThisProcess();
  ScratchFolder dir("stop");
  StoppableRun run;
  ASSERT_TRUE(run.Start(Fixture("lzma2_long.7z"), dir / "t"));
  // The first of six files of 4 MiB being written: the decoding threads are at work.
  const std::string first = run.target + "\\file0.dat";
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  for (int waited = 0; waited < 60000; ++waited) {
    if (::GetFileAttributesExA(first.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow != 0) break;
    ::Sleep(1);
  }
  ASSERT_NE(data.nFileSizeLow, 0u) << "no unpacking seen";
  LARGE_INTEGER frequency, stopped, ended;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&stopped);
  run.stop = true;
  ASSERT_EQ(::WaitForSingleObject(run.thread.Get(), 10000), WAIT_OBJECT_0);
  ::QueryPerformanceCounter(&ended);
  run.thread.Reset();
  const double took = 1000.0 * static_cast<double>(ended.QuadPart - stopped.QuadPart) / frequency.QuadPart;
  std::printf("stop during a threaded decode: ended %.1f ms after the stop\n", took);
  EXPECT_FALSE(run.extracted);
  EXPECT_EQ(run.failure.kind, ExtractionFailureKind::Stopped);
  EXPECT_LE(took, 1000.0);
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  Tree left = ReadTree(run.target);
  ExpectPartOf(left, ReadTree(Fixture("src/long")), "stopped");
  EXPECT_LT(left.size(), 6u);
}

std::size_t FilesBelow(const std::string& folder) {
  WIN32_FIND_DATAA data;
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + "\\*").c_str(), &data));
  std::size_t files = 0;
  if (!find) return 0;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    files += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FilesBelow(folder + "\\" + name) : 1;
  } while (::FindNextFileA(find.Get(), &data));
  return files;
}

// Small files are decoded far ahead of the thread that writes them; a stop ends the writing
// at once, and what was decoded but not yet written is dropped, not put in place after it.
TEST(ExtractArchive, StopAmongManySmallFilesPutsNothingMoreInPlace) {
  ScratchFolder dir("many");
  StoppableRun run;
  ASSERT_TRUE(run.Start(Fixture("many.7z"), dir / "t"));
  for (int waited = 0; waited < 60000 && FilesBelow(run.target) < 100; ++waited) ::Sleep(1);
  run.stop = true;
  const std::size_t atStop = FilesBelow(run.target);
  ASSERT_EQ(::WaitForSingleObject(run.thread.Get(), 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(run.extracted);
  EXPECT_EQ(run.failure.kind, ExtractionFailureKind::Stopped);
  // At most the file being written at the stop was still put in place.
  const std::size_t left = FilesBelow(run.target);
  std::printf("stop among small files: %zu files at the stop, %zu once it ended\n", atStop, left);
  EXPECT_GE(atStop, 100u);
  EXPECT_LE(left, atStop + 1);
  ExpectPartOf(ReadTree(run.target), ReadTree(Fixture("src/many")), "stopped among small files");
}

}  // namespace
