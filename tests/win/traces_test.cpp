// The launcher's failures that nobody sees leave one debugger line each, naming the call
// that failed, on what, and the system's error: one case per kind of silent failure.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "DebugOutput_win.h"
#include "ImportStandIn_win.h"
#include "TestFiles_win.h"
#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/core/PageHost_win.h"
#include "launcher/system/ClientLaunchBlock_win.h"
#include "launcher/system/Directories_win.h"
#include "launcher/system/InstallLocation_win.h"
#include "launcher/system/ProcessStart_win.h"
#include "launcher/system/Shortcuts_win.h"
#include "winlib/Handles_win.h"

namespace {

// The trace of one failed call, as the launcher writes it.
std::string Trace(const std::string& call, const std::string& object, unsigned long error) {
  return "LoginTarn: " + call + " failed on \"" + object + "\", error " + std::to_string(error);
}

// Whether one of the captured lines is exactly one of `traces`; the captured lines otherwise.
::testing::AssertionResult Traced(const DebugOutputCapture& capture, const std::vector<std::string>& traces) {
  std::string seen;
  for (const std::string& text : capture.Texts()) {
    for (const std::string& trace : traces) {
      if (text == trace) return ::testing::AssertionSuccess();
    }
    seen += "\n  " + text;
  }
  return ::testing::AssertionFailure() << "no line \"" << traces[0] << "\"; the lines were:" << seen;
}
::testing::AssertionResult Traced(const DebugOutputCapture& capture, const std::string& trace) {
  return Traced(capture, std::vector<std::string>{trace});
}

TEST(SilentFailureTraces, ExtractionOfAMissingPackage) {
  ScratchFolder folder("trace");
  std::string archive = folder / "gone.7z";
  DebugOutputCapture capture;
  EXPECT_FALSE(ExtractArchive(archive.c_str(), (folder / "game").c_str()));
  EXPECT_TRUE(Traced(capture, Trace("InFile_Open", archive, ERROR_FILE_NOT_FOUND)));
}

TEST(SilentFailureTraces, FolderWhereAFileIs) {
  ScratchFolder folder("trace");
  ASSERT_TRUE(WriteWholeFile(folder / "Data", "a file, not a folder"));
  DebugOutputCapture capture;
  EXPECT_FALSE(CreateDirectoryPath(folder / "Data\\Sub\\"));
  EXPECT_TRUE(Traced(capture, Trace("CreateDirectoryA", folder / "Data", ERROR_ALREADY_EXISTS)));
}

TEST(SilentFailureTraces, ProcessStartOfAMissingProgram) {
  ScratchFolder folder("trace");
  std::string program = folder / "Client.exe";
  DebugOutputCapture capture;
  EXPECT_FALSE(StartProcess(program, {}, SW_SHOW, nullptr));
  EXPECT_TRUE(Traced(capture, Trace("CreateProcessA", program, ERROR_FILE_NOT_FOUND)));
}

TEST(SilentFailureTraces, ShortcutWhereAFolderIs) {
  ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
  std::string desktop;
  ASSERT_TRUE(GetDesktopDirectory(desktop));
  std::string link = desktop + "\\Trace-Test.lnk";
  ::RemoveDirectoryA(link.c_str());
  ASSERT_TRUE(::CreateDirectoryA(link.c_str(), nullptr));
  ScratchFolder folder("trace");
  ASSERT_TRUE(WriteWholeFile(folder / "LoginTarn.exe", "MZ"));
  {
    DebugOutputCapture capture;
    EXPECT_FALSE(CreateDesktopShortcut(folder / "LoginTarn.exe", "Trace-Test"));
    EXPECT_TRUE(Traced(capture, Trace("IPersistFile::Save", link,
                                      static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)))));
  }
  ::RemoveDirectoryA(link.c_str());
  ::CoUninitialize();
}

TEST(SilentFailureTraces, PageHostWithoutItsWindowClass) {
  // This program never registers the browser-control host class.
  HWND main = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  DebugOutputCapture capture;
  EXPECT_EQ(CreateBrowserHost(main), nullptr);
  // Windows says it cannot find the class, Wine that the class does not exist.
  EXPECT_TRUE(Traced(capture, {Trace("CreateWindowExA", "AtlAxWin", ERROR_CANNOT_FIND_WND_CLASS),
                               Trace("CreateWindowExA", "AtlAxWin", ERROR_CLASS_DOES_NOT_EXIST)}));
  ::DestroyWindow(main);
}

TEST(SilentFailureTraces, SharedBlockNameTakenByAnotherKind) {
  // Another program holds the block's name for an event: no mapping can have it.
  winlib::UniqueKernelHandle squatter(::CreateEventA(nullptr, TRUE, FALSE, kClientLaunchBlockName));
  ASSERT_TRUE(squatter);
  DebugOutputCapture capture;
  ClientLaunchBlock block;
  EXPECT_FALSE(block.Map());
  EXPECT_TRUE(Traced(capture, Trace("CreateFileMappingA", kClientLaunchBlockName, ERROR_INVALID_HANDLE)));
}

DWORD WINAPI NoDriveList(DWORD, LPSTR) {
  ::SetLastError(ERROR_NOT_READY);
  return 0;
}

TEST(SilentFailureTraces, DriveListTheSystemCannotGive) {
  ImportStandIn standIn("kernel32.dll", "GetLogicalDriveStringsA", reinterpret_cast<void*>(&NoDriveList));
  ASSERT_TRUE(standIn.Active());
  DebugOutputCapture capture;
  EXPECT_TRUE(ListDrives().empty());
  EXPECT_TRUE(Traced(capture, Trace("GetLogicalDriveStringsA", "", ERROR_NOT_READY)));
}

}  // namespace
