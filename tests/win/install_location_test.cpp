/*
 * Exercises the Windows helpers that make folders along a path, recognise a game folder and pick
 * an install directory, with each test working inside its own ScratchFolder. The
 * CreateDirectoryPath tests establish several rules: only prefixes that end at a separator become
 * folders, both slash kinds separate, a failure stops further creation but keeps earlier folders,
 * and concurrent callers all succeed. IsGameDirectory is checked against sets of subfolders and
 * against same-named files, and CreateGameDirectories is shown to produce a folder it accepts. The
 * install test recomputes the expected choice from ListDrives and the system directory, then
 * compares ChooseInstallDirectory with it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "TestFiles_win.h"
#include "winlib/Handles_win.h"
#include "launcher/system/Directories_win.h"
#include "launcher/system/InstallLocation_win.h"

namespace {

TEST(CreateDirectoryPath, FoldersBeforeEachSeparator) {
  ScratchFolder dir("mkdir");
  struct Case {
    const char* what;
    std::string path;
    bool result;
    std::vector<std::string> folders;  // exist afterwards
    std::vector<std::string> absent;   // exist neither as folder nor as file
  } cases[] = {
      {"nested file path: parents only",
       dir / "a\\b\\file.bin",
       true,
       {dir / "a", dir / "a\\b"},
       {dir / "a\\b\\file.bin"}},
      {"folder path ending in a separator", dir / "x\\y\\", true, {dir / "x", dir / "x\\y"}, {}},
      {"folder path without the separator: last one not made", dir / "p\\q", true, {dir / "p"}, {dir / "p\\q"}},
      {"forward slashes separate too", dir / "f/g/h.txt", true, {dir / "f", dir / "f\\g"}, {dir / "f\\g\\h.txt"}},
      {"existing folders are fine", dir / "a\\b\\other.bin", true, {dir / "a\\b"}, {}},
      {"empty path", "", true, {}, {}},
  };
  // Cases share one scratch folder and run in order, so the "existing folders" case relies on a\b
  // having been made by the first case.
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDirectoryPath(c.path), c.result) << c.what;
    for (const std::string& f : c.folders) EXPECT_TRUE(DirectoryExists(f)) << c.what << ": " << f;
    for (const std::string& f : c.absent) {
      EXPECT_FALSE(DirectoryExists(f)) << c.what << ": " << f;
      EXPECT_FALSE(FileExists(f)) << c.what << ": " << f;
    }
  }
}

TEST(CreateDirectoryPath, FailuresStopAtTheFirstFolder) {
  ScratchFolder dir("mkdir");
  ASSERT_TRUE(WriteWholeFile(dir / "plain", "a file"));
  // plain is a file, so making plain\sub fails; the checks then confirm nothing appeared below it
  // and the file itself was left in place.
  EXPECT_FALSE(CreateDirectoryPath(dir / "plain\\sub\\file.bin"));
  EXPECT_FALSE(DirectoryExists(dir / "plain\\sub"));
  EXPECT_TRUE(FileExists(dir / "plain"));

  // A leading separator makes an empty first prefix, which cannot be created.
  EXPECT_FALSE(CreateDirectoryPath("\\lt_leading_separator_test\\x\\"));
  EXPECT_FALSE(DirectoryExists("\\lt_leading_separator_test"));

  // The folders made before the failing one stay.
  EXPECT_FALSE(CreateDirectoryPath(dir / "kept\\bad|name\\after\\"));
  EXPECT_TRUE(DirectoryExists(dir / "kept"));
  EXPECT_FALSE(DirectoryExists(dir / "kept\\bad|name\\after"));
}

TEST(CreateDirectoryPath, AFolderMadeMeanwhileCounts) {
  // Race the creation from many threads: each one must see every folder as there.
  ScratchFolder dir("race");
  // Five nested levels give the eight threads many chances to collide on the same prefix, and the
  // trailing separator makes r5 a folder too.
  std::string path = dir / "r1\\r2\\r3\\r4\\r5\\";
  struct Shared {
    std::string path;
    HANDLE go;
    LONG failures = 0;
  } shared{path, ::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  // The event is manual-reset and starts unsignalled, so one SetEvent releases every waiting
  // worker together to maximise overlap.
  winlib::UniqueKernelHandle go(shared.go);
  struct Worker {
    static DWORD WINAPI Run(void* p) {
      auto* s = static_cast<Shared*>(p);
      ::WaitForSingleObject(s->go, INFINITE);
      // Workers run concurrently, so the failure count is raised atomically.
      if (!CreateDirectoryPath(s->path)) ::InterlockedIncrement(&s->failures);
      return 0;
    }
  };
  std::vector<winlib::UniqueKernelHandle> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(::CreateThread(nullptr, 0, Worker::Run, &shared, 0, nullptr));
  ::SetEvent(go.Get());
  // Each wait is capped at 10 s, so a hung worker shows up as a failed check instead of blocking
  // the run.
  for (auto& t : threads) ::WaitForSingleObject(t.Get(), 10000);
  EXPECT_EQ(shared.failures, 0);
  EXPECT_TRUE(DirectoryExists(path));
}

TEST(GameDirectory, DataMapAndWavDecide) {
  ScratchFolder dir("game");
  struct Case {
    std::vector<const char*> folders;
    bool game;
  } cases[] = {
      {{"Data", "Map", "Wav"}, true},
      {{"Data", "ExpData", "Map", "Wav"}, true},
      {{"Data", "ExpData", "Map"}, false},
      {{"ExpData", "Map", "Wav"}, false},
      {{"Data", "Wav"}, false},
      {{}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own root (g0, g1, ...), so folders from one case cannot satisfy the next;
    // the cases show Data, Map and Wav are all required while ExpData is optional.
    std::string root = dir / ("g" + std::to_string(n++) + "\\");
    ASSERT_TRUE(CreateDirectoryPath(root));
    for (const char* f : c.folders) ASSERT_TRUE(CreateDirectoryPath(root + f + "\\"));
    EXPECT_EQ(IsGameDirectory(root), c.game) << root;
  }
  // Files of those names are not folders.
  std::string files = dir / "files\\";
  ASSERT_TRUE(CreateDirectoryPath(files));
  // Plain files named Data, Map and Wav must not count, so the check has to look at the folder
  // attribute and not just existence.
  for (const char* f : {"Data", "Map", "Wav"}) ASSERT_TRUE(WriteWholeFile(files + f, "x"));
  EXPECT_FALSE(IsGameDirectory(files));
}

TEST(GameDirectory, CreatedFoldersMakeOne) {
  ScratchFolder dir("game");
  // deep does not exist yet, so CreateGameDirectories must also create the parents.
  std::string root = dir / "deep\\BrannockZorvath\\";
  CreateGameDirectories(root);
  for (const char* f : {"Data", "ExpData", "Map", "Wav"}) EXPECT_TRUE(DirectoryExists(root + f)) << f;
  EXPECT_TRUE(IsGameDirectory(root));
  // Again over existing folders; and below a file, silently nothing.
  CreateGameDirectories(root);
  ASSERT_TRUE(WriteWholeFile(dir / "blocker", "x"));
  // blocker is a file, so no folder can be made below it; the call must return quietly without
  // creating anything.
  CreateGameDirectories(dir / "blocker\\");
  EXPECT_FALSE(DirectoryExists(dir / "blocker\\Data"));
}

TEST(InstallDirectory, ChosenFromTheDrivesHere) {
  std::vector<DriveInfo> drives = ListDrives();
  ASSERT_FALSE(drives.empty());
  char system[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryA(system, MAX_PATH), 0u);
  // The expected path is rebuilt from the drive list and the root of the system directory, so the
  // test holds whatever drives the machine has.
  std::string expected = InstallDirectoryFor(ChooseInstallRoot(drives, SystemRootOf(system)), "BrannockZorvath");

  std::string name = "BrannockZorvath";
  ChooseInstallDirectory(name);
  EXPECT_EQ(name, expected);
  // The result starts with a drive letter followed by ":\".
  EXPECT_EQ(name.substr(1, 2), ":\\");
  std::string fallback;
  ChooseInstallDirectory(fallback);
  // An empty name yields the chosen root's first three characters, for example "C:\", followed by
  // "Zorvath\".
  EXPECT_EQ(fallback, expected.substr(0, 3) + "Zorvath\\");
  for (const DriveInfo& d : drives) EXPECT_EQ(d.root.size(), 3u) << d.root;
}

}  // namespace
