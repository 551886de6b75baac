/*
 * Drives the launcher window through its custom messages, timers and button commands, then checks
 * the update flow's state, the two progress bars, the follow-up messages the window posts and the
 * shell calls it makes. One LauncherWindow is created per suite, after the files an interrupted
 * run would leave are written, and every test shares it. SetUp drains posted messages, swaps in a
 * recording ShellExecute, stops the download queue and installs a fresh flow, so each test starts
 * from a known state. Tests read follow-ups with TakePosted, which SetUp and TearDown also call to
 * discard what earlier messages left.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "LauncherWindowFixture_win.h"
#include "TestFiles_win.h"
#include "launcher/base/Messages.h"

namespace {

// Returns the executable's folder with its trailing backslash, so file names can be appended
// directly.
std::string TestDirectory() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  // If the path has no backslash, rfind gives npos, npos + 1 wraps to 0, and the result is an
  // empty string.
  return s.substr(0, s.rfind('\\') + 1);
}

// One intercepted ShellExecute call; the window and directory arguments are not kept.
struct ShellCall {
  std::string verb, file, parameters;
  INT show;
};
// Shared by the recorder and the tests; SetUp clears it.
std::vector<ShellCall> shellCalls;

// GetTempPathA returns the folder with a trailing backslash, so the list file name is appended
// directly.
std::string TempDirectory() {
  char temp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, temp);
  return temp;
}

// Three partial files a killed run leaves behind: a download in the game folder, a half-unpacked
// file under ~ltunpack, and a partial update list in the temp folder.
std::vector<std::string> Leftovers() {
  return {TestDirectory() + "client-a.7z.ltpart", TestDirectory() + "~ltunpack\\Data\\half.bin",
          TempDirectory() + "tarnUpdateList.ini.ltpart"};
}

void WriteText(const std::string& path) {
  // CREATE_ALWAYS truncates any file from an earlier run, so each run writes the same four bytes.
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT returns only from WriteText; the suite set-up continues.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ::WriteFile(file, "left", 4, &written, nullptr);
  ::CloseHandle(file);
}

// Null strings are recorded as empty. The return value 33 is above 32, which ShellExecute callers
// treat as success.
HINSTANCE WINAPI RecordShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT show) {
  shellCalls.push_back({verb ? verb : "", file ? file : "", parameters ? parameters : "", show});
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}

// Each match adds 1, since the bool converts to 0 or 1.
int Count(const std::vector<PostedMessage>& posted, UINT message) {
  int n = 0;
  for (const PostedMessage& m : posted) n += m.message == message;
  return n;
}

// One window for the whole suite (destroying a top-level window takes seconds under
// Xvfb); every test sets the state it needs first.
class LauncherMessagesTest : public ::testing::Test {
 protected:
  // The folders and leftovers must exist before the fixture and window are built, so the start-up
  // cleanup checked by StartRemovesWhatAKilledRunLeft has something to remove.
  static void SetUpTestSuite() {
    // A game directory: the window runs in place instead of installing itself elsewhere.
    for (const char* sub : {"Data", "Map", "Wav"}) ::CreateDirectoryA((TestDirectory() + sub).c_str(), nullptr);
    // What a killed run left behind, and a game file that only looks alike.
    for (const std::string& folder : {TestDirectory() + "~ltunpack", TestDirectory() + "~ltunpack\\Data"}) {
      ::CreateDirectoryA(folder.c_str(), nullptr);
    }
    for (const std::string& file : Leftovers()) WriteText(file);
    // The name contains ".ltpart" but does not end with it, so the cleanup must leave it in place.
    WriteText(TestDirectory() + "keep.ltpart.txt");
    // The fixture is created before the window and deleted after it.
    frame_ = new LauncherWindowFixture;
    window_ = new LauncherWindow;
    ASSERT_TRUE(window_->CreateLauncherWindow());
  }
  static void TearDownTestSuite() {
    delete window_;
    delete frame_;
  }
  void SetUp() override {
    hwnd_ = window_->Hwnd();
    ASSERT_NE(hwnd_, nullptr);
    ::ShowWindow(hwnd_, SW_SHOW);
    // Discards whatever the previous test or ShowWindow queued, so counts start at zero.
    TakePosted(hwnd_);
    window_->SetShellExecute(&RecordShellExecute);
    // With the queue stopped, no real download posts progress between the test's own messages.
    window_->Queue()->Stop();
    // A default-constructed flow is phase 0, outside any download.
    Runner().ResetFlow(UpdateFlow());
    shellCalls.clear();
  }
  void TearDown() override { TakePosted(hwnd_); }

  // A client batch of `slots` packages downloading (the queue itself stays idle).
  void EnterDownloadPhase(int slots) {
    // The calls follow the flow's order: list fetch started, list fetched successfully, client
    // batch planned with items 0..slots-1, batch started. For slots = 2 the items are {0, 1}.
    UpdateFlow flow;
    flow.ListFetchStarted();
    flow.ListFetched(true);
    std::vector<int> items;
    for (int i = 0; i < slots; ++i) items.push_back(i);
    flow.ClientBatchPlanned(items);
    flow.ClientBatchStarted();
    Runner().ResetFlow(flow);
  }
  static UpdateFlowRunner& Runner() { return *window_->UpdateRunner(); }
  // SendMessage is synchronous, so the text only needs to live until the call returns.
  void StoreText(const char* text) { ::SendMessageA(hwnd_, UM_STORE_TEXT, 0, reinterpret_cast<LPARAM>(text)); }

  static LauncherWindowFixture* frame_;
  static LauncherWindow* window_;
  HWND hwnd_ = nullptr;
};

LauncherWindowFixture* LauncherMessagesTest::frame_ = nullptr;
LauncherWindow* LauncherMessagesTest::window_ = nullptr;

TEST_F(LauncherMessagesTest, MessageNumbersAreTheWindowsInterface) {
  // These values are fixed; the test fails if any message constant is renumbered.
  const unsigned expected[] = {1126, 1143, 1160, 1177, 1194, 1211, 1228, 1245, 1262, 1279};
  const unsigned actual[] = {UM_STORE_TEXT, UM_CLIENT_PROCESS, UM_LAUNCH_CLIENT, UM_LOGIN_PAGE,     UM_PAGE_LOGIN,
                             UM_RUN_UPDATE, UM_ITEM_PROGRESS,  UM_ITEM_DONE,     UM_TOTAL_PROGRESS, UM_QUEUE_DONE};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(actual[k], expected[k]) << k;
}

TEST_F(LauncherMessagesTest, ProgressAndBatchMessagesOutsideClientDownloadChangeNothing) {
  // Phase 0 is a fresh flow, 1 is after a list fetch starts, and 2 is after a launcher package is
  // queued.
  for (int phase : {0, 1, 2}) {
    UpdateFlow start;
    if (phase >= 1) start.ListFetchStarted();
    if (phase == 2) start.LauncherPackageQueued();
    Runner().ResetFlow(start);
    const UpdateFlow& flow = Runner().Flow();
    ASSERT_EQ(static_cast<int>(flow.Phase()), phase);
    ::SendMessageA(hwnd_, UM_ITEM_PROGRESS, 0, 50);
    ::SendMessageA(hwnd_, UM_TOTAL_PROGRESS, 50, 100);
    ::SendMessageA(hwnd_, UM_QUEUE_DONE, 0, 1);
    EXPECT_EQ(flow.FileBarPercent(), 0) << phase;
    EXPECT_EQ(flow.TotalBarPercent(), 0) << phase;
    EXPECT_EQ(Count(TakePosted(hwnd_), UM_LAUNCH_CLIENT), 0) << phase;
  }
}

// Slot 1 stores its percent, but the upper bar follows slot 0 only.
TEST_F(LauncherMessagesTest, ItemProgressMovesTheUpperBarOnlyForTheShownSlot) {
  EnterDownloadPhase(2);
  const UpdateFlow& flow = Runner().Flow();
  ::SendMessageA(hwnd_, UM_ITEM_PROGRESS, 1, 70);
  EXPECT_EQ(flow.Slots().PercentAt(1), 70);
  EXPECT_EQ(flow.FileBarPercent(), 0);
  ::SendMessageA(hwnd_, UM_ITEM_PROGRESS, 0, 45);
  EXPECT_EQ(flow.FileBarPercent(), 45);
  EXPECT_EQ(window_->FileProgress().Position(), 45);
  ::SendMessageA(hwnd_, UM_ITEM_PROGRESS, 7, 99);  // an item without a slot
  EXPECT_EQ(flow.FileBarPercent(), 45);

  // The window's bar keeps 45, because swapping in a flow with no slots does not reset the
  // control.
  EnterDownloadPhase(0);  // no slots at all: ignored
  ::SendMessageA(hwnd_, UM_ITEM_PROGRESS, 0, 10);
  EXPECT_EQ(window_->FileProgress().Position(), 45);
}

// The wParam is the bytes received and the lParam the total; a zero total yields 0 instead of
// dividing.
TEST_F(LauncherMessagesTest, TotalProgressNeverDividesByZero) {
  EnterDownloadPhase(2);
  ::SendMessageA(hwnd_, UM_TOTAL_PROGRESS, 200, 0);
  EXPECT_EQ(Runner().Flow().TotalBarPercent(), 0);
  ::SendMessageA(hwnd_, UM_TOTAL_PROGRESS, 200, 400);  // sizes 100 and 300, 200 bytes received
  EXPECT_EQ(Runner().Flow().TotalBarPercent(), 50);
  EXPECT_EQ(window_->TotalProgress().Position(), 50);
  ::SendMessageA(hwnd_, UM_TOTAL_PROGRESS, 29, 100);
  EXPECT_EQ(Runner().Flow().TotalBarPercent(), 28);
}

TEST_F(LauncherMessagesTest, BatchEndAloneNeverStartsTheClient) {
  // Whatever the queue reports, a package that was not unpacked keeps the client from starting.
  EnterDownloadPhase(1);
  ::SendMessageA(hwnd_, UM_QUEUE_DONE, 0, 0);
  ::SendMessageA(hwnd_, UM_QUEUE_DONE, 0, 1);
  EXPECT_EQ(Count(TakePosted(hwnd_), UM_LAUNCH_CLIENT), 0);
}

// Before the list is fetched, login posts UM_LAUNCH_CLIENT with wParam 0. After a successful fetch
// it posts UM_RUN_UPDATE with wParam 1. In both cases it posts exactly one message, with lParam 0.
TEST_F(LauncherMessagesTest, LoginPostsExactlyOneFollowUp) {
  for (bool ready : {false, true}) {
    UpdateFlow start;
    if (ready) {
      start.ListFetchStarted();
      start.ListFetched(true);
    }
    Runner().ResetFlow(start);
    // The last argument becomes LoginServerId, as the next test checks with "s12".
    ASSERT_EQ(CallLoginGameClient(window_->PageHandler(), {L"a1", L"127.0.0.1", L"8000", L"4", L"a5", L"a6", L"s12"}),
              S_OK);
    std::vector<PostedMessage> posted = TakePosted(hwnd_);
    ASSERT_EQ(posted.size(), 1u) << ready;
    if (ready) {
      EXPECT_EQ(posted[0].message, UM_RUN_UPDATE);
      EXPECT_EQ(posted[0].wParam, 1u);
    } else {
      EXPECT_EQ(posted[0].message, UM_LAUNCH_CLIENT);
      EXPECT_EQ(posted[0].wParam, 0u);
    }
    EXPECT_EQ(posted[0].lParam, 0);
  }
}

// A client process id hides the window. Opening the login page does not show it again; only
// kLoginPageClientEnded does, and that also clears the watched process, the server id and the
// update layout.
TEST_F(LauncherMessagesTest, ClientProcessHidesAndOnlyClientEndShowsAgain) {
  ::SendMessageA(hwnd_, UM_CLIENT_PROCESS, 0, 4242);
  EXPECT_EQ(window_->WatchedClient(), 4242u);
  EXPECT_FALSE(::IsWindowVisible(hwnd_));
  ::SendMessageA(hwnd_, UM_LOGIN_PAGE, 0, kLoginPageOpen);
  EXPECT_FALSE(::IsWindowVisible(hwnd_));

  // A login chose a server, and an update took the update look.
  ASSERT_EQ(CallLoginGameClient(window_->PageHandler(), {L"a1", L"127.0.0.1", L"8000", L"4", L"a5", L"a6", L"s12"}),
            S_OK);
  // Drops the follow-up the login posted so it cannot reach the next test.
  TakePosted(hwnd_);
  // ShowUpdateLayout is reached through the UpdateDisplay interface.
  static_cast<UpdateDisplay&>(*window_).ShowUpdateLayout(true);
  ASSERT_EQ(window_->LoginServerId(), "s12");
  ASSERT_EQ(window_->CurrentLayout(), kUpdateLayout);
  ::SendMessageA(hwnd_, UM_LOGIN_PAGE, 0, kLoginPageClientEnded);
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  EXPECT_EQ(window_->WatchedClient(), 0u);
  EXPECT_EQ(window_->LoginServerId(), "");
  EXPECT_EQ(window_->CurrentLayout(), kLoginLayout);

  ::SendMessageA(hwnd_, UM_LOGIN_PAGE, 0, kLoginPageHide);
  EXPECT_FALSE(::IsWindowVisible(hwnd_));
}

// Changing the caller's buffer after the send must not change the stored copy; an lParam of 0
// stores an empty text.
TEST_F(LauncherMessagesTest, StoredTextIsCopied) {
  char text[] = "hello";
  ::SendMessageA(hwnd_, UM_STORE_TEXT, 0, reinterpret_cast<LPARAM>(text));
  text[0] = 'j';
  EXPECT_EQ(window_->LastStoredText(), "hello");
  ::SendMessageA(hwnd_, UM_STORE_TEXT, 0, 0);
  EXPECT_EQ(window_->LastStoredText(), "");
}

// The first page stays readable while the second is made inaccessible. "tail" plus its terminator
// fills offsets 4090 to 4094.
TEST_F(LauncherMessagesTest, StoredTextReadsNoFurtherThanItsPage) {
  // A text that runs up to the end of a readable page, then an unreadable one.
  char* pages = static_cast<char*>(::VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old = 0;
  ASSERT_TRUE(::VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old));
  std::memcpy(pages + 4090, "tail", 5);
  ::SendMessageA(hwnd_, UM_STORE_TEXT, 0, reinterpret_cast<LPARAM>(pages + 4090));
  EXPECT_EQ(window_->LastStoredText(), "tail");
  // Six 'x' bytes fill 4090 to 4095, the last readable byte, so the text has no terminator; the
  // handler must refuse it and keep "tail".
  std::memset(pages + 4090, 'x', 6);  // no terminator before the unreadable page
  ::SendMessageA(hwnd_, UM_STORE_TEXT, 0, reinterpret_cast<LPARAM>(pages + 4090));
  EXPECT_EQ(window_->LastStoredText(), "tail");
  ::VirtualFree(pages, 0, MEM_RELEASE);
}

// Each bogus pointer is both sent and posted. The pump then delivers the posted copies, and the
// checks confirm nothing changed.
TEST_F(LauncherMessagesTest, MadeUpPointersAreNeverRead) {
  // Addresses nobody handed out: the null page, freed memory, a live object of another kind.
  void* freed = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(freed, nullptr);
  ::VirtualFree(freed, 0, MEM_RELEASE);
  char other[64] = "not a download item";
  struct Case {
    UINT message;
    LPARAM pointer;
  } cases[] = {{UM_STORE_TEXT, 0x10},
               {UM_STORE_TEXT, reinterpret_cast<LPARAM>(freed)},
               {UM_PAGE_LOGIN, 0x10},
               {UM_PAGE_LOGIN, reinterpret_cast<LPARAM>(freed)},
               {UM_PAGE_LOGIN, reinterpret_cast<LPARAM>(other)},
               {UM_ITEM_DONE, 0x10},
               {UM_ITEM_DONE, reinterpret_cast<LPARAM>(freed)},
               {UM_ITEM_DONE, reinterpret_cast<LPARAM>(other)}};
  // A running one-item batch gives UM_ITEM_DONE a batch it could wrongly finish.
  EnterDownloadPhase(1);
  StoreText("kept");
  for (const Case& c : cases) {
    ::SendMessageA(hwnd_, c.message, 0, c.pointer);
    ::PostMessageA(hwnd_, c.message, 0, c.pointer);
  }
  // Delivers the posted copies of the bogus messages.
  frame_->Loop().PumpFor(100);
  EXPECT_EQ(window_->LastStoredText(), "kept");
  EXPECT_EQ(Runner().Flow().Outcome(), BatchOutcome::Running);
  EXPECT_FALSE(Runner().Flow().Applying());
  std::vector<PostedMessage> posted = TakePosted(hwnd_);
  EXPECT_EQ(Count(posted, UM_RUN_UPDATE) + Count(posted, UM_LAUNCH_CLIENT), 0);
}

// Process id 0x7FFFFFF0 does not exist, so the first watch tick finds the client gone.
TEST_F(LauncherMessagesTest, ClientWatchTickWithoutClientReopensTheLoginPage) {
  ::SendMessageA(hwnd_, UM_CLIENT_PROCESS, 0, 0x7FFFFFF0);  // no such process
  ::SendMessageA(hwnd_, WM_TIMER, kClientWatchTimer, 0);
  std::vector<PostedMessage> posted = TakePosted(hwnd_);
  ASSERT_EQ(Count(posted, UM_LOGIN_PAGE), 1);
  // Assumes the login-page message is the only follow-up, so it sits at index 0.
  EXPECT_EQ(posted[0].lParam, static_cast<LPARAM>(kLoginPageClientEnded));
}

// The long interval keeps the timer from firing on its own; KillTimer returning false shows the
// handler already removed it.
TEST_F(LauncherMessagesTest, ConnectionPollOpensThePageOnceOnline) {
  ::SetTimer(hwnd_, kConnectionPollTimer, 100000, nullptr);
  ::SendMessageA(hwnd_, WM_TIMER, kConnectionPollTimer, 0);
  std::vector<PostedMessage> posted = TakePosted(hwnd_);
  ASSERT_EQ(Count(posted, UM_LOGIN_PAGE), 1);  // Wine reports a connection
  EXPECT_EQ(posted[0].lParam, static_cast<LPARAM>(kLoginPageOpen));
  EXPECT_FALSE(::KillTimer(hwnd_, kConnectionPollTimer));  // already gone
}

// The minimise command is handled even with notification code 1 rather than BN_CLICKED.
TEST_F(LauncherMessagesTest, CloseAndMinimiseButtonsGoThroughSystemCommands) {
  ::SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED), 0);
  ::SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(IDC_MINIMISE, 1), 0);
  std::vector<PostedMessage> posted = TakePosted(hwnd_);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_SYSCOMMAND));
  EXPECT_EQ(posted[0].wParam, static_cast<WPARAM>(SC_CLOSE));
  EXPECT_EQ(posted[1].wParam, static_cast<WPARAM>(SC_MINIMIZE));
}

// With ForceUseIE set, the address is passed as the parameters of iexplore.exe. Otherwise the
// address itself is the file to open. An empty address makes no call, so three calls are expected.
TEST_F(LauncherMessagesTest, LinkButtonsOpenTheirAddress) {
  LauncherSettings& s = window_->Settings();
  s.HomeUrl = "http://h/";
  s.ForumUrl = "http://f/";
  s.ServiceUrl = "http://s/";
  s.PayUrl0 = "";
  s.ForceUseIE = 1;
  ::SendMessageA(hwnd_, WM_COMMAND, IDC_HOME, 0);
  ::SendMessageA(hwnd_, WM_COMMAND, IDC_PAY, 0);  // empty address: nothing
  s.ForceUseIE = 0;
  ::SendMessageA(hwnd_, WM_COMMAND, IDC_FORUM, 0);
  ::SendMessageA(hwnd_, WM_COMMAND, IDC_SERVICE, 0);
  ASSERT_EQ(shellCalls.size(), 3u);
  EXPECT_EQ(shellCalls[0].verb, "open");
  EXPECT_EQ(shellCalls[0].file, "iexplore.exe");
  EXPECT_EQ(shellCalls[0].parameters, "http://h/");
  EXPECT_EQ(shellCalls[0].show, SW_SHOWNORMAL);
  EXPECT_EQ(shellCalls[1].file, "http://f/");
  EXPECT_EQ(shellCalls[1].parameters, "");
  EXPECT_EQ(shellCalls[2].file, "http://s/");
}

// Relies on the cleanup done during suite set-up, then deletes the kept file itself.
TEST_F(LauncherMessagesTest, StartRemovesWhatAKilledRunLeft) {
  for (const std::string& file : Leftovers()) EXPECT_FALSE(PathExists(file)) << file;
  EXPECT_FALSE(PathExists(TestDirectory() + "~ltunpack"));
  EXPECT_TRUE(PathExists(TestDirectory() + "keep.ltpart.txt"));
  ::DeleteFileA((TestDirectory() + "keep.ltpart.txt").c_str());
}

// The update list lives in the temp folder; the local record lives under ExpData in the game
// folder.
TEST_F(LauncherMessagesTest, PathsOfTheUpdateFiles) {
  char temp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, temp);
  EXPECT_EQ(Runner().Paths().updateListPath, std::string(temp) + "tarnUpdateList.ini");
  EXPECT_EQ(Runner().Paths().localRecordPath, TestDirectory() + "ExpData\\Updata.ini");
}

}  // namespace
