/*
 * Tests the launcher's self-update in two ways. The first runs whole processes: a staged copy of a
 * helper program is started with the old launcher's path, and it must end the running old launcher
 * and overwrite its file. The second calls ReplaceOldLauncher directly while another handle holds
 * the old file open. OldLauncher builds a scratch folder with a copy of the idle program running
 * under the launcher's name. HeldFile keeps a file open without sharing and can close it from a
 * background thread later. TwoBuilds writes short old and new files whose bytes show which one
 * ended up in place.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "TestFiles_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/update/apply/SelfUpdate_win.h"
#include "winlib/Handles_win.h"

namespace {

std::string StageProgram() { return TestProgramDirectory() + "win_self_update_stage.exe"; }
std::string IdleProgram() { return TestProgramDirectory() + "win_idle_process.exe"; }

// A game directory holding a running "old launcher" (the idle program under its name).
class OldLauncher {
 public:
  // The idle copy is started in the constructor, so the old launcher is already running before a
  // test stages anything; FALSE lets CopyFileA overwrite an existing file.
  explicit OldLauncher(const char* name = "LoginTarn.exe") : folder_("selfupdate"), path_(folder_ / name) {
    ::CopyFileA(IdleProgram().c_str(), path_.c_str(), FALSE);
    process_.reset(new StartedProcess(path_, {}));
  }
  const std::string& Path() const { return path_; }
  const ScratchFolder& Folder() const { return folder_; }
  StartedProcess& Process() { return *process_; }
  // True only while the file still has the idle program's bytes, meaning no replacement reached
  // it.
  bool Unchanged() const { return SameBytes(path_, IdleProgram()); }

 private:
  ScratchFolder folder_;
  std::string path_;
  std::unique_ptr<StartedProcess> process_;
};

// The stage is named RidaVadoz.new and gets the old path as its only argument, the one combination
// the case table below expects to succeed.
TEST(CompleteSelfUpdate, NewBuildEndsTheOldLauncherAndTakesItsPlace) {
  OldLauncher old;
  ASSERT_TRUE(old.Process().Running());
  std::string stage = old.Folder() / "RidaVadoz.new";
  ASSERT_TRUE(::CopyFileA(StageProgram().c_str(), stage.c_str(), FALSE));

  StartedProcess newBuild(stage, {old.Path()});
  EXPECT_EQ(newBuild.WaitForExit(15000), 0u);
  EXPECT_EQ(old.Process().WaitForExit(0), 0u) << "the old launcher was ended";
  EXPECT_TRUE(SameBytes(old.Path(), stage));
  EXPECT_TRUE(FilesMatching(old.Folder().Path(), "*.tmp").empty());
}

TEST(CompleteSelfUpdate, OnlyTheNewBuildWithOneArgumentReplaces) {
  // Exit code 0 means the stage replaced the old launcher and ended it; exit code 1 means it left
  // both alone. Only the accepted name, in any letter case, with exactly one argument gives 0.
  struct Case {
    const char* ownName;
    int argumentCount;
    DWORD exitCode;
  } cases[] = {
      {"ridavadoz.NEW", 1, 0},  // the name test ignores case
      {"RidaVadoz.new", 0, 1},
      {"RidaVadoz.new", 2, 1},
      {"Other.exe", 1, 1},
  };
  for (const Case& c : cases) {
    OldLauncher old;
    std::string stage = old.Folder() / c.ownName;
    ASSERT_TRUE(::CopyFileA(StageProgram().c_str(), stage.c_str(), FALSE));
    std::vector<std::string> arguments;
    if (c.argumentCount >= 1) arguments.push_back(old.Path());
    if (c.argumentCount >= 2) arguments.push_back("-x");
    StartedProcess newBuild(stage, arguments);
    EXPECT_EQ(newBuild.WaitForExit(15000), c.exitCode) << c.ownName << " " << c.argumentCount;
    // A non-zero exit code must leave the old file unchanged and the old process running; a zero
    // one must change the file and end the process.
    EXPECT_EQ(old.Unchanged(), c.exitCode != 0) << c.ownName << " " << c.argumentCount;
    EXPECT_EQ(old.Process().Running(), c.exitCode != 0) << c.ownName << " " << c.argumentCount;
  }
}

// Holds a file open without sharing, as a process that has not let go of it yet does.
class HeldFile {
 public:
  // A share mode of 0 makes every other open of the file fail until this handle closes;
  // OPEN_EXISTING leaves Held false when the file does not exist.
  explicit HeldFile(const std::string& path)
      : file_(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  bool Held() const { return file_.Valid(); }
  // A background thread sleeps for the delay and then closes the handle. The destructor waits for
  // that thread, so the object outlives the thread's use of it.
  void ReleaseAfter(DWORD ms) {
    delay_ = ms;
    releaser_.Reset(::CreateThread(nullptr, 0, &HeldFile::Release, this, 0, nullptr));
  }
  ~HeldFile() {
    if (releaser_) ::WaitForSingleObject(releaser_.Get(), INFINITE);
  }

 private:
  static DWORD WINAPI Release(void* self) {
    auto* held = static_cast<HeldFile*>(self);
    ::Sleep(held->delay_);
    held->file_.Reset();
    return 0;
  }
  winlib::UniqueFileHandle file_;
  winlib::UniqueKernelHandle releaser_;
  DWORD delay_ = 0;
};

// An old launcher file and a new build beside it.
struct TwoBuilds {
  ScratchFolder folder{"replace"};
  std::string old = folder / "HeldLauncher.exe";
  std::string own = folder / "NewBuild.bin";
  TwoBuilds() {
    WriteWholeFile(old, "old build");
    WriteWholeFile(own, "new build");
  }
  std::string OldBytes() const {
    std::string bytes;
    ReadWholeFile(old, bytes);
    return bytes;
  }
  bool NoTemporaryLeft() const { return FilesMatching(folder.Path(), "*.tmp").empty(); }
};

TEST(ReplaceOldLauncher, RetriesWhileTheOldFileIsHeld) {
  TwoBuilds b;
  HeldFile held(b.old);
  ASSERT_TRUE(held.Held());
  held.ReleaseAfter(600);
  // The handle is released after 600 ms, so the call is expected to keep retrying until the copy
  // goes through.
  EXPECT_TRUE(ReplaceOldLauncher(b.own, b.old, SelfUpdateWaits{1000, 5000, 50}));
  EXPECT_EQ(b.OldBytes(), "new build");
  EXPECT_TRUE(b.NoTemporaryLeft());
}

TEST(ReplaceOldLauncher, FailureLeavesTheOldFileAsItWas) {
  TwoBuilds b;
  const SelfUpdateWaits shortWaits{1000, 300, 50};
  {
    // The inner scope closes the handle before the next two cases, so their failures come from the
    // missing source and the missing folder, not from the lock.
    HeldFile held(b.old);
    ASSERT_TRUE(held.Held());
    // The file stays held for the whole call, so it must give up and report failure.
    EXPECT_FALSE(ReplaceOldLauncher(b.own, b.old, shortWaits));
  }
  // The new build is missing: nothing to copy.
  EXPECT_FALSE(ReplaceOldLauncher(b.folder / "Missing.bin", b.old, shortWaits));
  // The old launcher's folder is gone: no place for the copy.
  EXPECT_FALSE(ReplaceOldLauncher(b.own, b.folder / "NoFolder\\Launcher.exe", shortWaits));
  // After three failed attempts the old file still holds its original bytes.
  EXPECT_EQ(b.OldBytes(), "old build");
  EXPECT_TRUE(b.NoTemporaryLeft());
}

}  // namespace
