/*
 * End-to-end tests that run a copy of the built launcher in a scratch game folder and look at it
 * from outside. They check its window style, the files it writes beside itself, and which close
 * paths ask first. They check that posted messages hide it, that its version label is painted
 * green, the resources in the built file, and which address the command line makes it request. The
 * fixture copies, starts and waits for the titled window before each test and kills the process
 * after. Tests needing other arguments or files build their folder with the same helpers.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "LauncherProcess_win.h"
#include "TestFiles_win.h"
#include "launcher/base/Messages.h"

namespace {

std::string ResourceOf(const std::string& exe, int id, const char* type) {
  std::string bytes;
  HMODULE image = ::LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (image == nullptr) return bytes;
  if (HRSRC info = ::FindResourceA(image, MAKEINTRESOURCEA(id), type)) {
    // The bytes are copied out before FreeLibrary, because the resource memory belongs to the
    // mapped image. The file is loaded as data, so none of its code runs.
    bytes.assign(static_cast<const char*>(::LockResource(::LoadResource(image, info))), ::SizeofResource(image, info));
  }
  ::FreeLibrary(image);
  return bytes;
}

// Each test runs its own copy of the launcher inside a game directory, so the files it
// writes beside itself stay in the test's folder.
class LauncherWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeGameDirectory(folder_.Path());
    exe_ = folder_ / "LoginTarn.exe";
    // FALSE allows overwriting, so a copy left in the scratch folder is replaced.
    ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "LoginTarn.exe").c_str(), exe_.c_str(), FALSE));
    ASSERT_TRUE(launcher_.Start(exe_));
    // Every fixture test fails here, within 20 s, if the titled window never shows.
    window_ = WaitForTopLevelWindow(launcher_.Id(), L"Zorvath", 20000);
    ASSERT_NE(window_, nullptr) << "no visible window titled Zorvath";
  }
  void TearDown() override { launcher_.Kill(); }

  ScratchFolder folder_{"window"};
  std::string exe_;
  ProcessUnderTest launcher_;
  HWND window_ = nullptr;
};

TEST_F(LauncherWindowTest, BorderlessTopLevelWindowThatClosesOnWmCloseWithoutAsking) {
  LONG style = ::GetWindowLongW(window_, GWL_STYLE);
  EXPECT_TRUE(style & WS_VISIBLE);
  // Neither caption nor sizing frame, while WS_EX_APPWINDOW still gives it a taskbar button.
  EXPECT_FALSE(style & WS_CAPTION) << std::hex << style;
  EXPECT_FALSE(style & WS_THICKFRAME) << std::hex << style;
  EXPECT_EQ(::GetParent(window_), nullptr);
  EXPECT_TRUE(::GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_APPWINDOW);

  // The run marker is written beside the launcher.
  char run[4] = {};
  ::GetPrivateProfileStringA("App", "Run", "", run, sizeof run, (folder_ / "LoginTarn.ini").c_str());
  EXPECT_STREQ(run, "1");
  // The splash picture is written out for the game client, byte for byte.
  std::string logo;
  EXPECT_TRUE(ReadWholeFile(folder_ / "ExpData\\Logo.jpg", logo));
  EXPECT_FALSE(logo.empty());
  // The written file must equal resource 216 of type "DATA" of the same executable, byte for byte.
  EXPECT_EQ(logo, ResourceOf(exe_, 216, "DATA"));

  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(launcher_.WaitForExit(15000));
  EXPECT_EQ(launcher_.ExitCode(), 0u);  // a crash at shutdown would end it too
  // After exit one last search confirms that no confirmation box was shown on the way.
  EXPECT_EQ(WaitForMessageBox(launcher_.Id(), 0), nullptr);
}

TEST_F(LauncherWindowTest, SystemCloseAsksAndOnlyOkCloses) {
  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  HWND box = WaitForMessageBox(launcher_.Id(), 10000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(WindowTextOf(box), L"Zorvath");
  EXPECT_EQ(MessageBoxText(box), L"您真的要退出Zorvath吗?");
  EXPECT_EQ(::GetWindow(box, GW_OWNER), window_);
  AnswerMessageBox(box, IDCANCEL);
  // After Cancel the process must still be running 1.5 s later, with its window shown.
  EXPECT_FALSE(launcher_.WaitForExit(1500));
  EXPECT_TRUE(::IsWindowVisible(window_));

  ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  box = WaitForMessageBox(launcher_.Id(), 10000);
  ASSERT_NE(box, nullptr);
  AnswerMessageBox(box, IDOK);
  EXPECT_TRUE(launcher_.WaitForExit(15000));
  EXPECT_EQ(launcher_.ExitCode(), 0u);
}

TEST_F(LauncherWindowTest, AnotherProgramHidesItThroughItsMessages) {
  // The game client names itself with UM_CLIENT_PROCESS; this test program plays the client.
  ASSERT_TRUE(::PostMessageW(window_, UM_CLIENT_PROCESS, 0, static_cast<LPARAM>(::GetCurrentProcessId())));
  for (int i = 0; i < 100 && ::IsWindowVisible(window_); ++i) ::Sleep(50);
  EXPECT_FALSE(::IsWindowVisible(window_));
  EXPECT_TRUE(launcher_.Running());

  ::ShowWindow(window_, SW_SHOW);
  ASSERT_TRUE(::IsWindowVisible(window_));
  ASSERT_TRUE(::PostMessageW(window_, UM_LOGIN_PAGE, 0, kLoginPageHide));
  for (int i = 0; i < 100 && ::IsWindowVisible(window_); ++i) ::Sleep(50);
  EXPECT_FALSE(::IsWindowVisible(window_));
}

TEST_F(LauncherWindowTest, CloseButtonAsksBeforeClosing) {
  ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED), 0);
  HWND box = WaitForMessageBox(launcher_.Id(), 10000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), L"您真的要退出Zorvath吗?");
  AnswerMessageBox(box, IDOK);
  EXPECT_TRUE(launcher_.WaitForExit(15000));
}

TEST(NetworkTuning, ACommandProcessorInTheGameFolderIsNeverStarted) {
  ScratchFolder folder("tuning");
  MakeGameDirectory(folder.Path());
  std::string exe = folder / "LoginTarn.exe";
  ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "LoginTarn.exe").c_str(), exe.c_str(), FALSE));
  // It would report its start beside itself.
  ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "fake_command.exe").c_str(), (folder / "cmd.exe").c_str(), FALSE));
  ProcessUnderTest launcher;
  ASSERT_TRUE(launcher.Start(exe));
  HWND window = WaitForTopLevelWindow(launcher.Id(), L"Zorvath", 20000);
  ASSERT_NE(window, nullptr);

  // The tuning thread runs at once; give it time to have started whatever it starts.
  std::string report;
  // Polls up to 30 times 100 ms. If the report never appears, the string stays empty.
  for (int i = 0; i < 30 && !ReadWholeFile(folder / "command-report.txt", report); ++i) ::Sleep(100);
  EXPECT_TRUE(report.empty()) << "the launcher ran the cmd.exe of its own folder: " << report;
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(launcher.WaitForExit(15000));
}

TEST_F(LauncherWindowTest, AltF4AsksAndCancelKeepsItRunning) {
  // F4 with Alt held, as the keyboard delivers it (context bit 29 set), through the
  // launcher's own message loop and its filters; the foreground is not ours to give.
  ::PostMessageW(window_, WM_SYSKEYDOWN, VK_F4, 0x20000001);
  ::PostMessageW(window_, WM_SYSKEYUP, VK_F4, static_cast<LPARAM>(0xE0000001u));
  HWND box = WaitForMessageBox(launcher_.Id(), 10000);
  ASSERT_NE(box, nullptr) << "Alt+F4 closed without asking or did nothing";
  EXPECT_EQ(MessageBoxText(box), L"您真的要退出Zorvath吗?");
  AnswerMessageBox(box, IDCANCEL);
  EXPECT_FALSE(launcher_.WaitForExit(1500));
  EXPECT_TRUE(::IsWindowVisible(window_));
}

TEST_F(LauncherWindowTest, VersionLabelIsPaintedInGreen) {
  // Text is smoothed against the skin: count strongly green pixels, not only pure ones.
  const auto count = [this](int left, int& green) {
    HDC dc = ::GetDC(window_);
    if (dc == nullptr) return false;
    green = 0;
    for (int y = 172; y < 192; ++y) {
      for (int x = left; x < left + 72; ++x) {
        COLORREF c = ::GetPixel(dc, x, y);
        // A pixel counts when green is at least 160 and red and blue are both below 110. The band
        // is 72 px wide over rows 172 to 191, 1440 pixels.
        green += GetGValue(c) >= 160 && GetRValue(c) < 110 && GetBValue(c) < 110;
      }
    }
    ::ReleaseDC(window_, dc);
    return true;
  };
  // A loaded machine may paint late: the label is looked for until it shows or 5 s passed.
  int green = 0;
  // Repaints and recounts every 100 ms, up to 50 times, until more than 20 such pixels are found.
  for (int tries = 0; tries < 50 && green <= 20; ++tries) {
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::Sleep(100);
    ASSERT_TRUE(count(648, green));
  }
  // The same band left of the label holds no such green of the skin.
  int outside = 0;
  // The band starting at x 560 must hold none, so green found at 648 comes from the label and not
  // from the skin.
  ASSERT_TRUE(count(560, outside));
  EXPECT_GT(green, 20) << "no version label text in its rectangle";
  EXPECT_EQ(outside, 0);
}

// The Windows parts of the launcher's file as built: icon, manifest and version block.
TEST(BuiltLauncher, CarriesItsIconManifestAndVersionBlock) {
  const std::string exe = TestProgramDirectory() + "LoginTarn.exe";
  HMODULE image = ::LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  // Resource type 14 is a group icon.
  EXPECT_NE(::FindResourceA(image, MAKEINTRESOURCEA(128), MAKEINTRESOURCEA(14)), nullptr) << "icon group 128";
  ::FreeLibrary(image);

  // Type 24 is a manifest. The checks want its assembly name, the common-controls dependency and
  // the asInvoker level.
  std::string manifest = ResourceOf(exe, 1, MAKEINTRESOURCEA(24));
  EXPECT_NE(manifest.find("name=\"ZiraVovaz\""), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);

  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeW(std::wstring(exe.begin(), exe.end()).c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(::GetFileVersionInfoW(std::wstring(exe.begin(), exe.end()).c_str(), 0, size, &block[0]));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG puts its second argument in the high word, where the fixed block keeps the major
  // number. MAKELONG(6, 2) is 2.6, MAKELONG(550, 2) is 2.550, matching "2, 6, 2, 550".
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(6, 2));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(550, 2));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(6, 2));
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } strings[] = {
      {L"FileDescription", L"Zorvath 登录器"}, {L"InternalName", L"Zorvath登录器"},
      {L"OriginalFilename", L"LoginTarn.exe"}, {L"ProductName", L"Zorvath"},
      {L"FileVersion", L"2, 6, 2, 550"},       {L"ProductVersion", L"2, 6, 0, 0"},
  };
  for (const auto& entry : strings) {
    wchar_t* value = nullptr;
    // Strings are read from the one language and code-page table this key names, and each must
    // match exactly.
    std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + entry.key;
    ASSERT_TRUE(::VerQueryValueW(&block[0], path.c_str(), reinterpret_cast<void**>(&value), &length)) << entry.key;
    EXPECT_EQ(std::wstring(value), entry.value);
  }
}

TEST(CommandLine, UrlArgumentReplacesTheLoginAddressOnlyAsAPairWithUrlInAnyCase) {
  const struct {
    const char* name;
    const char* before;
    const char* after;
    bool followed;
  } cases[] = {
      {"-url", "-url ", "", true},
      {"-URL", "-URL ", "", true},
      {"three arguments", "-url ", " extra", false},
      {"another switch", "-address ", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("url");
    MakeGameDirectory(folder.Path());
    std::string exe = folder / "LoginTarn.exe";
    ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "LoginTarn.exe").c_str(), exe.c_str(), FALSE));
    RequestCatcher page;
    ProcessUnderTest launcher;
    ASSERT_TRUE(launcher.Start(exe, c.before + page.Base() + "/from-argument" + c.after));
    // A request is awaited for 20 s when it should come, and for only 4 s when its absence is what
    // is checked.
    std::string request = page.FirstRequestLine(c.followed ? 20000 : 4000);
    if (c.followed) {
      // The address is the catcher's base plus "/from-argument", so a request line beginning "GET
      // /from-argument" proves the argument was used.
      EXPECT_EQ(request.rfind("GET /from-argument", 0), 0u) << request;
    } else {
      EXPECT_EQ(request, "");
    }
    launcher.Kill();
  }
}

}  // namespace
