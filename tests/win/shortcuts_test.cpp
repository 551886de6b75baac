#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "ImportStandIn_win.h"
#include "TestFiles_win.h"
#include "launcher/system/Directories_win.h"
#include "launcher/system/Paths_win.h"
#include "launcher/system/ProcessControl_win.h"
#include "launcher/system/Shortcuts_win.h"
#include "winlib/ComPtr_win.h"

namespace {

struct LinkContent {
  bool loaded = false;
  std::string target, workingDirectory;
  int showCommand = -1;
};

// Reads a shortcut back through the shell's own link object.
LinkContent ReadLink(const std::string& linkPath) {
  LinkContent content;
  winlib::ComPtr<IShellLinkA> link;
  winlib::ComPtr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid())) ||
      FAILED(link.As(IID_IPersistFile, file))) {
    return content;
  }
  // IPersistFile::Load takes a wide path, so the ANSI path is converted with the same code page
  // the A-suffixed APIs use.
  wchar_t wide[MAX_PATH] = {};
  ::MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH);
  if (FAILED(file->Load(wide, STGM_READ))) return content;
  char buffer[MAX_PATH] = {};
  // SLGP_RAWPATH returns the path as stored, without expanding environment variables.
  link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
  content.target = buffer;
  // The buffer is cleared so a working-directory query that writes nothing cannot carry over the
  // target text.
  buffer[0] = '\0';
  link->GetWorkingDirectory(buffer, MAX_PATH);
  content.workingDirectory = buffer;
  // showCommand starts at -1, so a value never written stays distinguishable from a real show
  // command.
  link->GetShowCmd(&content.showCommand);
  content.loaded = true;
  return content;
}

class Shortcuts : public ::testing::Test {
 protected:
  // COM has to be started on this thread before ReadLink or the shortcut code create shell
  // objects.
  void SetUp() override {
    ::CoInitialize(nullptr);
    ASSERT_TRUE(GetDesktopDirectory(desktop_));
    // The launcher the shortcuts point to: a real file in a folder of its own.
    ASSERT_TRUE(WriteWholeFile(target_, "MZ"));
  }
  void TearDown() override {
    // Every recorded name is deleted, including names whose creation failed; deleting a missing
    // file just fails.
    for (const std::string& name : made_) ::DeleteFileA(LinkPath(name).c_str());
    ::CoUninitialize();
  }
  std::string LinkPath(const std::string& name) const { return desktop_ + "\\" + name + ".lnk"; }
  // The name is recorded before the attempt, so a partly made link is still removed in TearDown.
  bool Create(const std::string& target, const std::string& name) {
    made_.push_back(name);
    return CreateDesktopShortcut(target, name);
  }

  ScratchFolder folder_{"shortcut"};
  std::string target_ = folder_ / "LoginTarn.exe";
  std::string desktop_;
  std::vector<std::string> made_;
};

TEST_F(Shortcuts, DesktopFolderHasNoTrailingSeparator) {
  EXPECT_FALSE(desktop_.empty());
  EXPECT_NE(desktop_.back(), '\\');
  EXPECT_TRUE(DirectoryExists(desktop_));
}

TEST_F(Shortcuts, ReadBackThroughTheShell) {
  ASSERT_TRUE(Create(target_, "Brannock-Zorvath"));
  LinkContent link = ReadLink(LinkPath("Brannock-Zorvath"));
  ASSERT_TRUE(link.loaded);
  EXPECT_STREQ(link.target.c_str(), target_.c_str());
  std::string folder = folder_.Path();
  // Path() ends with a separator, but the stored working directory has none, so the last character
  // is dropped before comparing.
  folder.pop_back();
  EXPECT_EQ(link.workingDirectory, folder);
  EXPECT_EQ(link.showCommand, SW_SHOWNORMAL);
}

// A copy of the idle program is the target, so if creating or pinning the shortcut launched it, a
// running PinProbe.exe would show up after the 1.5 s wait. The probe is ended before the
// assertion, so a failure leaves nothing running.
TEST_F(Shortcuts, PinningDoesNotStartTheTarget) {
  std::string dir, probe = folder_ / "PinProbe.exe";
  GetModuleDirectory(dir, nullptr, false);
  ASSERT_TRUE(::CopyFileA((dir + "win_idle_process.exe").c_str(), probe.c_str(), FALSE));
  ASSERT_TRUE(Create(probe, "PinProbe"));
  ::Sleep(1500);
  bool started = IsProcessRunning("PinProbe.exe", 0);
  TerminateOtherProcesses("PinProbe.exe");
  EXPECT_FALSE(started);
}

// What the shell was asked to do with a path, in place of doing it.
std::vector<std::string> shellVerbs;
// The return value 33 is above 32, which ShellExecute callers treat as success.
HINSTANCE WINAPI RecordShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, INT) {
  shellVerbs.push_back(std::string(verb != nullptr ? verb : "") + " " + (file != nullptr ? file : ""));
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}

TEST_F(Shortcuts, OnlyASavedShortcutIsPinned) {
  ImportStandIn standIn("shell32.dll", "ShellExecuteA", reinterpret_cast<void*>(&RecordShellExecute));
  ASSERT_TRUE(standIn.Active());
  shellVerbs.clear();
  ASSERT_TRUE(Create(target_, "Pinned"));
  // Wine reports Windows 7: the saved shortcut is pinned.
  EXPECT_EQ(shellVerbs, std::vector<std::string>{"taskbarpin " + LinkPath("Pinned")});

  // A folder where the shortcut would go: nothing saved, and nothing of that name is pinned
  // (the shell would open the folder on the player's desktop).
  const std::string blocked = LinkPath("Blocked");
  ::RemoveDirectoryA(blocked.c_str());
  // A folder sitting at the .lnk path makes the save fail.
  ASSERT_TRUE(::CreateDirectoryA(blocked.c_str(), nullptr));
  shellVerbs.clear();
  EXPECT_FALSE(CreateDesktopShortcut(target_, "Blocked"));
  ::RemoveDirectoryA(blocked.c_str());
  EXPECT_EQ(shellVerbs, std::vector<std::string>());
}

// The second save must replace the link that points to Other.exe, not keep it.
TEST_F(Shortcuts, SavedAgainOverAnEditedOne) {
  std::string other = folder_ / "Other.exe";
  ASSERT_TRUE(WriteWholeFile(other, "MZ"));
  ASSERT_TRUE(Create(other, "Brannock-Zorvath"));
  ASSERT_TRUE(Create(target_, "Brannock-Zorvath"));
  EXPECT_EQ(ReadLink(LinkPath("Brannock-Zorvath")).target, target_);
}

// An empty name still produces a file, named just ".lnk".
TEST_F(Shortcuts, EmptyNameMakesDotLnk) {
  ASSERT_TRUE(Create(target_, ""));
  EXPECT_TRUE(FileExists(desktop_ + "\\.lnk"));
}

// These links are written as plain files rather than through Create, so their names are added to
// made_ by hand for cleanup.
TEST_F(Shortcuts, OldNameRemovedOthersKept) {
  ASSERT_TRUE(WriteWholeFile(LinkPath("Zorvath"), "old shortcut"));
  ASSERT_TRUE(WriteWholeFile(LinkPath("Zorvath-notes"), "not ours"));
  made_.push_back("Zorvath");
  made_.push_back("Zorvath-notes");
  DeleteOldDesktopShortcut();
  EXPECT_FALSE(FileExists(LinkPath("Zorvath")));
  EXPECT_TRUE(FileExists(LinkPath("Zorvath-notes")));
  // Calling it again with no old link present must cause no error.
  DeleteOldDesktopShortcut();  // nothing left to delete: no harm

  // A shortcut configured under the old name is deleted and made again at each start.
  ASSERT_TRUE(WriteWholeFile(LinkPath("Zorvath"), "old shortcut"));
  DeleteOldDesktopShortcut();
  ASSERT_TRUE(Create(target_, "Zorvath"));
  EXPECT_EQ(ReadLink(LinkPath("Zorvath")).target, target_);
}

}  // namespace
