// Runs inside a Wine prefix of its own (see relocation.sh): C: is the system drive,
// D: and E: are two more fixed drives with the same free space, and there is no Z:.
// The launcher to try lies beside this program as LoginTarn.exe.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "DebugOutput_win.h"
#include "LauncherProcess_win.h"
#include "TestFiles_win.h"
#include "launcher/system/Directories_win.h"
#include "launcher/system/Shortcuts_win.h"
#include "winlib/ComPtr_win.h"
#include "winlib/Handles_win.h"

namespace {

// D: and E: are folders of one file system: their free space is equal only while nothing else
// writes to it, and the tests running beside this one do. So either may be chosen; which one
// wins a tie is the host tests' to check. The system drive C: never is.
const char* const kInstallDirs[] = {"D:\\BrannockZorvath\\", "E:\\BrannockZorvath\\"};
// The copy starts the installed launcher as a new Wine process: on a loaded machine that
// takes seconds, so it is looked for as long as a window is waited for (30 s).
constexpr int kRestartPolls = 300;

std::string SourceLauncher() { return TestProgramDirectory() + "LoginTarn.exe"; }

HWND WaitForLauncherWindow(DWORD processId, DWORD ms) { return WaitForTopLevelWindow(processId, L"Zorvath", ms); }

// Rewrites the embedded default text of a launcher file.
BOOL CALLBACK TakeFirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD lang, LONG_PTR out) {
  *reinterpret_cast<WORD*>(out) = lang;
  return FALSE;
}

bool PatchDefaults(const std::string& exe, std::string (*edit)(const std::string&)) {
  std::string text;
  WORD language = 0;
  {
    HMODULE image = ::LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (image == nullptr) return false;
    HRSRC info = ::FindResourceA(image, MAKEINTRESOURCEA(224), "DATA");
    if (info != nullptr) {
      text.assign(static_cast<const char*>(::LockResource(::LoadResource(image, info))), ::SizeofResource(image, info));
      ::EnumResourceLanguagesA(image, "DATA", MAKEINTRESOURCEA(224), TakeFirstLanguage,
                               reinterpret_cast<LONG_PTR>(&language));
    }
    ::FreeLibrary(image);
    if (text.empty()) return false;
  }
  text = edit(text);
  HANDLE update = ::BeginUpdateResourceA(exe.c_str(), FALSE);
  if (update == nullptr) return false;
  if (!::UpdateResourceA(update, "DATA", MAKEINTRESOURCEA(224), language, &text[0], static_cast<DWORD>(text.size()))) {
    ::EndUpdateResourceA(update, TRUE);
    return false;
  }
  return ::EndUpdateResourceA(update, FALSE) != FALSE;
}

// Closes a running launcher the way the start-up does it and waits for its end: its exit
// code, 0 for a clean end, STILL_ACTIVE when it did not end.
DWORD CloseLauncher(unsigned long processId, HWND window) {
  winlib::UniqueKernelHandle p(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  DWORD code = STILL_ACTIVE;
  if (!p || !::PostMessageA(window, WM_CLOSE, 0, 0)) return code;
  if (::WaitForSingleObject(p.Get(), 20000) == WAIT_OBJECT_0) ::GetExitCodeProcess(p.Get(), &code);
  return code;
}

std::string LinkTarget(const std::string& linkPath) {
  winlib::ComPtr<IShellLinkA> link;
  winlib::ComPtr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid())) ||
      FAILED(link.As(IID_IPersistFile, file))) {
    return std::string();
  }
  wchar_t wide[MAX_PATH] = {};
  ::MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH);
  if (FAILED(file->Load(wide, STGM_READ))) return std::string();
  char target[MAX_PATH] = {};
  link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
  return target;
}

class Relocation : public ::testing::Test {
 protected:
  void SetUp() override {
    ::CoInitialize(nullptr);
    for (const char* dir : kInstallDirs) RemoveTree(dir);
    RemoveTree(download_);
    ASSERT_TRUE(CreateDirectoryPath(download_));
    ASSERT_TRUE(GetDesktopDirectory(desktop_));
  }
  void TearDown() override {
    // A failed test may leave the installed launcher running, and its folder; the next test
    // needs both gone.
    for (const char* dir : kInstallDirs) {
      for (unsigned long id : ProcessesOf(std::string(dir) + "LoginTarn.exe")) {
        winlib::UniqueKernelHandle p(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (p && ::TerminateProcess(p.Get(), 1)) ::WaitForSingleObject(p.Get(), 5000);
      }
      RemoveTree(dir);
    }
    ::CoUninitialize();
  }

  // The game directory the launcher installed itself into: the one of D: and E: that exists.
  // Empty (and the test failed) when neither or both do.
  std::string InstallDirectoryMade() {
    std::string made;
    for (const char* dir : kInstallDirs) {
      if (!DirectoryExists(dir)) continue;
      EXPECT_TRUE(made.empty()) << "installed into both " << made << " and " << dir;
      made = dir;
    }
    EXPECT_FALSE(made.empty()) << "installed nowhere";
    return made;
  }

  // A launcher named LoginTarn_77.exe in a download folder (not a game directory).
  std::string Downloaded(std::string (*edit)(const std::string&)) {
    std::string exe = download_ + "LoginTarn_77.exe";
    if (!::CopyFileA(SourceLauncher().c_str(), exe.c_str(), FALSE)) return std::string();
    if (edit != nullptr && !PatchDefaults(exe, edit)) return std::string();
    return exe;
  }

  // Starts a launcher that must not move and checks that it runs where it is.
  void ExpectStaysWhereStarted(const std::string& exe) {
    ProcessUnderTest launcher;
    ASSERT_TRUE(launcher.Start(exe));
    HWND window = WaitForLauncherWindow(launcher.Id(), 30000);
    ASSERT_NE(window, nullptr) << "the launcher did not stay to show its window";
    for (const char* f : {"Data", "ExpData", "Map", "Wav"}) EXPECT_TRUE(DirectoryExists(download_ + f)) << f;
    for (const char* dir : kInstallDirs) EXPECT_FALSE(DirectoryExists(dir)) << dir;
    EXPECT_EQ(CloseLauncher(launcher.Id(), window), 0u);
  }

  std::string download_ = "C:\\Download\\";
  std::string desktop_;
};

TEST_F(Relocation, InstallsIntoTheGameDirectoryAndRestartsThere) {
  std::string exe = Downloaded(nullptr);
  ASSERT_FALSE(exe.empty());
  ASSERT_TRUE(WriteWholeFile(desktop_ + "\\Zorvath.lnk", "shortcut of the former name"));

  ProcessUnderTest downloaded;
  ASSERT_TRUE(downloaded.Start(exe));
  ASSERT_TRUE(downloaded.WaitForExit(30000)) << "the downloaded launcher kept running";
  EXPECT_EQ(downloaded.ExitCode(), 0u);

  const std::string installDir = InstallDirectoryMade();
  ASSERT_FALSE(installDir.empty());
  const std::string installedExe = installDir + "LoginTarn.exe";
  for (const char* f : {"Data", "ExpData", "Map", "Wav"}) EXPECT_TRUE(DirectoryExists(installDir + f)) << f;
  EXPECT_TRUE(FileExists(installedExe));
  EXPECT_FALSE(DirectoryExists("C:\\BrannockZorvath"));
  char pos[16] = {};
  ::GetPrivateProfileStringA("App", "pos", "", pos, sizeof pos, (installDir + "LoginTarn.ini").c_str());
  EXPECT_STREQ(pos, "77");

  // The copy runs from the game directory and does not move again.
  std::vector<unsigned long> copies;
  for (int i = 0; i < kRestartPolls && copies.empty(); ++i, ::Sleep(100)) copies = ProcessesOf(installedExe);
  ASSERT_EQ(copies.size(), 1u);
  HWND window = WaitForLauncherWindow(copies[0], 30000);
  ASSERT_NE(window, nullptr);
  ::Sleep(1000);
  EXPECT_EQ(ProcessesOf(installedExe), copies);
  EXPECT_FALSE(DirectoryExists("C:\\BrannockZorvath"));

  // The copy's own start keeps the shortcut, pointing to the copy.
  EXPECT_FALSE(FileExists(desktop_ + "\\Zorvath.lnk"));
  EXPECT_EQ(LinkTarget(desktop_ + "\\Brannock-Zorvath.lnk"), installedExe);
  char run[8] = {};
  ::GetPrivateProfileStringA("App", "Run", "", run, sizeof run, (installDir + "LoginTarn.ini").c_str());
  EXPECT_STREQ(run, "1");

  EXPECT_EQ(CloseLauncher(copies[0], window), 0u);
  ::DeleteFileA((desktop_ + "\\Brannock-Zorvath.lnk").c_str());
}

TEST_F(Relocation, SecondStartWhileTheInstalledLauncherRunsBringsItToTheFront) {
  std::string exe = Downloaded(nullptr);
  ASSERT_FALSE(exe.empty());
  ProcessUnderTest first;
  ASSERT_TRUE(first.Start(exe));
  ASSERT_TRUE(first.WaitForExit(30000));
  const std::string installDir = InstallDirectoryMade();
  ASSERT_FALSE(installDir.empty());
  const std::string installedExe = installDir + "LoginTarn.exe";
  std::vector<unsigned long> installed;
  for (int i = 0; i < kRestartPolls && installed.empty(); ++i, ::Sleep(100)) installed = ProcessesOf(installedExe);
  ASSERT_EQ(installed.size(), 1u);
  HWND window = WaitForLauncherWindow(installed[0], 30000);
  ASSERT_NE(window, nullptr);
  ::PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  for (int i = 0; i < 100 && !::IsIconic(window); ++i) ::Sleep(50);
  ASSERT_TRUE(::IsIconic(window));

  // The player starts the downloaded launcher again, from another folder this time.
  const std::string again = "C:\\Download2\\";
  RemoveTree(again);
  ASSERT_TRUE(CreateDirectoryPath(again));
  ASSERT_TRUE(::CopyFileA(exe.c_str(), (again + "LoginTarn_77.exe").c_str(), FALSE));
  ProcessUnderTest second;
  ASSERT_TRUE(second.Start(again + "LoginTarn_77.exe"));
  ASSERT_TRUE(second.WaitForExit(30000)) << "the second launcher kept running";
  EXPECT_EQ(second.ExitCode(), 0u);

  for (const char* f : {"Data", "ExpData", "Map", "Wav", "LoginTarn_77.ini"}) {
    EXPECT_EQ(::GetFileAttributesA((again + f).c_str()), INVALID_FILE_ATTRIBUTES) << f;
  }
  EXPECT_EQ(ProcessesOf(installedExe), installed);
  // Wine carries the restore to the window's own thread and the X server; a loaded machine
  // may take a moment.
  for (int i = 0; i < 40 && ::IsIconic(window); ++i) ::Sleep(50);
  EXPECT_FALSE(::IsIconic(window));
  EXPECT_EQ(::GetForegroundWindow(), window);

  EXPECT_EQ(CloseLauncher(installed[0], window), 0u);
  RemoveTree(again);
  ::DeleteFileA((desktop_ + "\\Brannock-Zorvath.lnk").c_str());
}

TEST_F(Relocation, CopyThatFailsIsTracedAndTheLauncherRunsWhereItIs) {
  std::string exe = Downloaded(nullptr);
  ASSERT_FALSE(exe.empty());
  // A folder where the installed launcher would go, on either drive: the copy cannot be made.
  for (const char* dir : kInstallDirs) ASSERT_TRUE(CreateDirectoryPath(std::string(dir) + "LoginTarn.exe\\"));

  DebuggedProcess downloaded;
  ASSERT_TRUE(downloaded.Start(exe));
  const std::string traced = "LoginTarn.exe\", error 5";
  EXPECT_TRUE(downloaded.WaitForText(traced, 30000)) << "no trace of the refused copy";
  bool named = false;
  for (const std::string& text : downloaded.Texts()) {
    for (const char* dir : kInstallDirs) {
      named = named || text.find("LoginTarn: CopyFileA failed on \"" + std::string(dir) + traced) != std::string::npos;
    }
  }
  EXPECT_TRUE(named) << "the trace does not name the copy it tried";
  HWND window = WaitForLauncherWindow(downloaded.Id(), 30000);
  EXPECT_NE(window, nullptr) << "the launcher did not go on where it was started";
  if (window == nullptr || CloseLauncher(downloaded.Id(), window) != 0) {
    winlib::UniqueKernelHandle p(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, downloaded.Id()));
    if (p && ::TerminateProcess(p.Get(), 1)) ::WaitForSingleObject(p.Get(), 5000);
  }
  ::DeleteFileA((desktop_ + "\\Brannock-Zorvath.lnk").c_str());
}

TEST_F(Relocation, RunAtCurrentKeepsTheLauncherWhereItIs) {
  std::string exe = Downloaded([](const std::string& text) { return text + "\r\nRunAtCurrent=1"; });
  ASSERT_FALSE(exe.empty());
  ExpectStaysWhereStarted(exe);
}

TEST_F(Relocation, EmptyRunDirKeepsTheLauncherWhereItIs) {
  std::string exe = Downloaded([](const std::string& text) {
    std::string edited = text;
    std::size_t at = edited.find("RunDir=BrannockZorvath");
    if (at != std::string::npos) edited.replace(at, 22, "RunDir=");
    return edited;
  });
  ASSERT_FALSE(exe.empty());
  ExpectStaysWhereStarted(exe);
}

}  // namespace
