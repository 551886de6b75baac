/*
 * Drives one launcher window that all tests of the program share: Get creates it on first use and
 * a gtest environment destroys it at the end. Tests post it messages and pump its loop until a
 * condition holds, and they check its requests through access-log tails opened before each action.
 * Clients it starts are found by their message-only windows and closed with WM_CLOSE; each writes
 * a report to the path held in an environment variable. MessageBoxAnswerer answers a message box
 * of this process from its own thread.
 */
#include "LauncherUnderTest_win.h"

#include <commctrl.h>
#include <algorithm>
#include <utility>
#include <gtest/gtest.h>
#include <objbase.h>

#include "UpdateTestSupport_win.h"
#include "launcher/base/Messages.h"
#include "tests/support/WindowFinder_win.h"
#include "winlib/OleOwners_win.h"

namespace {

constexpr char kStandInClass[] = "ZorvathClientStandIn";
constexpr char kReportVariable[] = "CLIENT_STAND_IN_REPORT";
constexpr char kQuietList[] = "[LoginUp]\r\nVer=2.6\r\n";

// The one shared instance; it is null before Get and after Destroy.
LauncherUnderTest* instance = nullptr;

// Ends the shared window with the test program.
class LauncherEnvironment : public ::testing::Environment {
 public:
  // Runs after every test has finished, so the window outlives each single test.
  void TearDown() override { LauncherUnderTest::Destroy(); }
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new LauncherEnvironment);

// A list fetch is taken to be UM_RUN_UPDATE with wParam 0, and a null message never matches.
bool IsListFetch(const MSG* msg) { return msg != nullptr && msg->message == UM_RUN_UPDATE && msg->wParam == 0; }

// The server logs a request after it answered, so the launcher can be done with the list
// before its line is there. Waiting for it keeps the line out of the next test's log tail.
bool LoggedListRequest(const AccessLogTail& downloads) {
  const std::string line = "GET /UpdataAll/Updata_Brannock/list.txt 200";
  // Waits up to 5 s for at least one new line, then requires the exact list line among those read.
  std::vector<std::string> lines = downloads.WaitForLines(1, 5000);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// Sets up COM and the bar common controls for the window; the destructor ends COM.
LauncherUnderTest::EntryPointSetup::EntryPointSetup() {
  ::CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);
}

LauncherUnderTest::EntryPointSetup::~EntryPointSetup() { ::CoUninitialize(); }

LauncherUnderTest& LauncherUnderTest::Get() {
  // Created on the first call; after Destroy, the next call makes a new instance.
  if (instance == nullptr) instance = new LauncherUnderTest;
  return *instance;
}

void LauncherUnderTest::Destroy() {
  delete instance;
  instance = nullptr;
}

LauncherUnderTest::LauncherUnderTest()
    : directory_(TestProgramDirectory()), reportPath_(scratch_ / "client-report.txt"), window_(new LauncherWindow) {
  // Leftovers of an earlier run would change what the launcher decides.
  EndStandIns(5000);
  // Makes Data, Map and Wav under the program's folder; existing ones are left as they are.
  for (const char* sub : {"Data", "Map", "Wav"}) ::CreateDirectoryA((directory_ + sub).c_str(), nullptr);
  ::DeleteFileA(LocalRecordPath().c_str());
  ::SetEnvironmentVariableA(kReportVariable, reportPath_.c_str());
  // The list is in place before the window exists, because creating the window leads to its first
  // fetch.
  WriteSiteUpdateList(kQuietList);
  // If the window cannot be made, the constructor returns without waiting for a fetch.
  if (!window_->CreateLauncherWindow()) return;
  ::ShowWindow(Hwnd(), SW_SHOW);
  // An online start opens the login page, which fetches the list.
  WaitForListFetched(20000);
}

LauncherUnderTest::~LauncherUnderTest() {
  EndStandIns(5000);
  // The window may already be gone, so it is destroyed only while IsWindow holds.
  if (::IsWindow(window_->Hwnd())) ::DestroyWindow(window_->Hwnd());
  window_.reset();
  ::SetEnvironmentVariableA(kReportVariable, nullptr);
}

bool LauncherUnderTest::WaitForListFetched(DWORD timeoutMs) { return Loop().PumpUntil(IsListFetch, timeoutMs); }

bool LauncherUnderTest::PublishList(const std::string& listText, LPARAM reopen) {
  if (!WriteSiteUpdateList(listText)) return false;
  // The tail starts before the message is posted, so the fetch's log line falls within it.
  AccessLogTail downloads("downloads.log");
  ::PostMessageA(Hwnd(), UM_LOGIN_PAGE, 0, reopen);
  if (!WaitForListFetched(20000) || !LoggedListRequest(downloads)) return false;
  std::string fetched;
  // Success also needs the launcher's saved list to equal the text exactly.
  return ReadWholeFile(window_->UpdateRunner()->Paths().updateListPath, fetched) && fetched == listText;
}

HRESULT LauncherUnderTest::Login(const std::vector<std::wstring>& arguments) {
  return CallLoginGameClient(window_->PageHandler(), arguments);
}

HRESULT LauncherUnderTest::Login(const std::wstring& serverId) {
  // Passes seven arguments: fixed values, with the server id last.
  return Login({L"player01", L"127.0.0.1", L"8000", L"42", L"five", L"token-six", serverId});
}

bool LauncherUnderTest::WaitForClientStart(std::string& report, DWORD timeoutMs) {
  // A start counts once the window is hidden and the report file can be read.
  bool started =
      Loop().PumpUntil([&] { return !::IsWindowVisible(Hwnd()) && ReadWholeFile(reportPath_, report); }, timeoutMs);
  ::DeleteFileA(reportPath_.c_str());
  return started;
}

bool LauncherUnderTest::EndClientAndReturn(DWORD timeoutMs) {
  AccessLogTail downloads("downloads.log");
  if (!EndStandIns(timeoutMs)) return false;
  bool shown = false;
  // shown latches once the window is seen visible, and only a list fetch seen after that ends the
  // wait.
  return Loop().PumpUntil(
             [&](const MSG* msg) {
               if (::IsWindowVisible(Hwnd())) shown = true;
               return shown && IsListFetch(msg);
             },
             timeoutMs) &&
         LoggedListRequest(downloads);
}

void LauncherRoadTest::SetUp() {
  // ASSERT stops the test if a client left from before does not close within 5 s.
  ASSERT_TRUE(EndStandIns(5000));
  ::DeleteFileA(launcher_.LocalRecordPath().c_str());
  // Files the fixture lists as leftovers are removed before each test.
  for (const std::string& name : leftovers_) ::DeleteFileA(Path(name).c_str());
}

void LauncherRoadTest::TearDown() { EndStandIns(5000); }

// A leading "\n" lets the first line match too, and the "=" keeps "bb=" from matching the key "b".
// For "a=1\nb=2" and the key "b", the key is found at 4, the value starts at 7, and the result is
// "2". A missing key gives "(absent)".
std::string ReportValue(const std::string& report, const std::string& key) {
  std::string lines = "\n" + report;
  std::size_t at = lines.find("\n" + key + "=");
  if (at == std::string::npos) return "(absent)";
  std::size_t start = at + key.size() + 2;
  return lines.substr(start, lines.find('\n', start) - start);
}

std::string LauncherUnderTest::Recorded(const char* section, const char* key) const {
  char value[256] = {};
  ::GetPrivateProfileStringA(section, key, "", value, sizeof value, LocalRecordPath().c_str());
  return value;
}

namespace {

// The stand-ins' windows, found in one pass before anything is done to them: a window that
// goes away while FindWindowEx steps past it ends the walk there, so closing each as it was
// found left the ones after it running (seen under load, the client that started first).
std::vector<HWND> StandInWindows() {
  std::vector<HWND> windows;
  for (HWND w = nullptr; (w = ::FindWindowExA(HWND_MESSAGE, w, kStandInClass, nullptr)) != nullptr;) {
    windows.push_back(w);
  }
  return windows;
}

}  // namespace

int CountStandIns() { return static_cast<int>(StandInWindows().size()); }

// Checks at least once, so a timeout of 0 returns true when no client is running.
bool EndStandIns(DWORD timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    const std::vector<HWND> left = StandInWindows();
    if (left.empty()) return true;
    if (::GetTickCount64() >= deadline) return false;
    // Asked again while it stays: a walk cut short by another window's end may miss one.
    for (HWND w : left) ::PostMessageA(w, WM_CLOSE, 0, 0);
    ::Sleep(100);
  }
}

std::unique_ptr<StartedProcess> StartOtherClient(const std::string& reportPath, std::string& report) {
  // The variable is set only around the start, so the new process inherits this report path. It is
  // then put back; an empty earlier value counts as unset and is removed.
  char previous[MAX_PATH] = {};
  ::GetEnvironmentVariableA(kReportVariable, previous, sizeof previous);
  ::SetEnvironmentVariableA(kReportVariable, reportPath.c_str());
  std::unique_ptr<StartedProcess> client(new StartedProcess(TestProgramDirectory() + "Client.exe", {}));
  ::SetEnvironmentVariableA(kReportVariable, previous[0] != '\0' ? previous : nullptr);
  // Polls every 20 ms, up to 250 times (about 5 s), for the report. The client is returned even if
  // no report came, and the caller checks the report.
  for (int i = 0; client->Started() && i < 250 && !ReadWholeFile(reportPath, report); ++i) ::Sleep(20);
  return client;
}

std::unique_ptr<OtherClientLogin> LogInBesideOtherClient(LauncherUnderTest& launcher, int button) {
  // Each failure records a non-fatal test failure and returns the object with ok still false.
  std::unique_ptr<OtherClientLogin> login(new OtherClientLogin());
  std::string otherReport;
  login->other = StartOtherClient(login->scratch / "other.txt", otherReport);
  if (otherReport.empty()) {
    ADD_FAILURE() << "the other client did not start";
    return login;
  }
  // The answerer starts looking before the login, so a box shown during the login is caught.
  MessageBoxAnswerer answerer(button);
  if (launcher.Login() != S_OK) {
    ADD_FAILURE() << "the login was refused";
    return login;
  }
  std::string report;
  if (!launcher.WaitForClientStart(report, 20000)) {
    ADD_FAILURE() << "no client started";
    return login;
  }
  if (!answerer.Answered(5000)) {
    ADD_FAILURE() << "no question was asked";
    return login;
  }
  login->caption = answerer.Caption();
  login->text = answerer.Text();
  login->ok = true;
  return login;
}

MessageBoxAnswerer::MessageBoxAnswerer(int button, std::function<void()> beforeAnswer)
    : button_(button), beforeAnswer_(std::move(beforeAnswer)), stop_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  // stop_ is made in the initializer list, before the thread that waits on it starts.
  thread_.Reset(::CreateThread(nullptr, 0, &MessageBoxAnswerer::Run, this, 0, nullptr));
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
  ::SetEvent(stop_.Get());
  // Waits at most 5 s for the thread to see the stop event.
  if (thread_) ::WaitForSingleObject(thread_.Get(), 5000);
}

bool MessageBoxAnswerer::Answered(DWORD timeoutMs) {
  // answered_ is read only after the thread has ended, so its write is complete. A thread still
  // running at the timeout gives false, and so does one that ended through stop_.
  if (!thread_ || ::WaitForSingleObject(thread_.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
  return answered_;
}

DWORD WINAPI MessageBoxAnswerer::Run(void* self) {
  auto* answerer = static_cast<MessageBoxAnswerer*>(self);
  for (;;) {
    HWND box = FindMessageBox(::GetCurrentProcessId());
    if (box != nullptr) {
      answerer->caption_ = WindowTextOf(box);
      HWND text = ::GetDlgItem(box, 0xFFFF);  // the box's text control
      answerer->text_ = text != nullptr ? WindowTextOf(text) : std::wstring();
      // The callback runs before the click is posted, while the box is still open.
      if (answerer->beforeAnswer_) answerer->beforeAnswer_();
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answerer->button_, BN_CLICKED), 0);
      answerer->answered_ = true;
      return 0;
    }
    // Looks again every 20 ms until stop_ is set.
    if (::WaitForSingleObject(answerer->stop_.Get(), 20) == WAIT_OBJECT_0) return 0;
  }
}
