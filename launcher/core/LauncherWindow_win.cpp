// The window's life and dispatch: construction, the start-up decisions and creation
// sequence, closing, and the one message map that hands each message to its handler.
#include "launcher/core/LauncherWindow_win.h"

#include <exdisp.h>
#include <shellapi.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "launcher/base/LauncherVersion.h"
#include "launcher/base/Messages.h"
#include "launcher/base/ResourceIds.h"
#include "launcher/base/StartupRole.h"
#include "launcher/core/LauncherSettings_win.h"
#include "launcher/core/NameParts.h"
#include "launcher/core/NetworkTuningThread_win.h"
#include "launcher/core/PageUIHandler_win.h"
#include "launcher/system/InstallLocation_win.h"
#include "launcher/system/Paths_win.h"
#include "launcher/system/ProcessStart_win.h"
#include "launcher/system/Shortcuts_win.h"
#include "launcher/system/ZoneIdentifier_win.h"
#include "launcher/ui/SplashPicture_win.h"
#include "launcher/update/apply/SelfUpdate_win.h"
#include "launcher/update/flow/UpdateFlow_win.h"
#include "launcher/update/statistics/StatisticsSender_win.h"
#include "winlib/AxHost_win.h"
#include "winlib/Module_win.h"

namespace {

// "版本号:%s" in code page 936.
constexpr char kVersionLabelFormat[] = "\xB0\xE6\xB1\xBE\xBA\xC5:%s";

// The first call fills the static buffer with a prefix and the buffer's own address. Later calls
// see a non-empty first byte and return the same text, so registration and creation use one name.
const char* FrameClassName() {
  static char name[32] = {};
  if (name[0] == '\0') std::snprintf(name, sizeof name, "Zv:Frame:%p", static_cast<void*>(name));
  return name;
}

}  // namespace

// shellExecute_ starts as the system ShellExecuteA; SetShellExecute can replace it before any link
// opens.
LauncherWindow::LauncherWindow() : shellExecute_(&::ShellExecuteA) {
  // Seeds std::rand, whose value LoginAddress masks to 0..32767 and puts into each login address.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // Must run before LoadLauncherSettings, which reads the distribution values from this path.
  GetSettingsFilePath(settings_.SettingsFilePath);
  LoadLauncherSettings(settings_);
  // The label is code page 936 text; snprintf keeps at most 19 bytes plus the terminator, the size
  // OnPaint converts.
  std::snprintf(VersionLabel, sizeof VersionLabel, kVersionLabelFormat, kLauncherVersion);
  LabelFont.Reset(::CreateFontW(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体"));
  // BaseName must be filled here before SplitNameParts reads it below.
  GetModuleDirectory(LauncherDirectory, &BaseName, false);
  ExecutablePath = GetExecutablePath();
  NameParts = SplitNameParts(BaseName);
  LaunchBlock.Map();
}

LauncherWindow::~LauncherWindow() {
  LaunchBlock.Unmap();
  LabelFont.Reset();
  Arguments.clear();
  Updates.reset();
  // A thread that did not end still uses its object: it is left to the process's end.
  if (NetworkTuning && !NetworkTuning->StopWithin(100)) (void)NetworkTuning.release();
  NetworkTuning.reset();
  // The statistics sender follows the same rule: when Stop reports failure, the object is released
  // and never deleted under its running thread.
  if (Statistics && !Statistics->Stop()) (void)Statistics.release();
  Statistics.reset();
}

// Returns false only when class registration or Create fails; WM_CREATE runs inside Create.
bool LauncherWindow::CreateLauncherWindow() {
  HINSTANCE instance = winlib::AppModule::Instance();
  HICON icon = ::LoadIconA(instance, MAKEINTRESOURCEA(IDI_LAUNCHER));
  HICON smallIcon =
      static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(IDI_LAUNCHER), IMAGE_ICON,
                                      ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
  if (!RegisterWindowClass(FrameClassName(), CS_DBLCLKS, icon, smallIcon,
                           ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)),
                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1))) {
    return false;
  }
  char title[64] = {};
  ::LoadStringA(instance, IDS_TITLE, title, sizeof title);
  // Created with the full overlapped style; RunStartupDecisions strips the caption and thick frame
  // while WM_CREATE runs.
  HWND hwnd =
      Create(FrameClassName(), nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, title,
             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, nullptr);
  return hwnd != nullptr;
}

// Each launcher message and the handled standard messages go to their own handler; everything else
// is offered to the update flow and otherwise gets default handling.
LRESULT LauncherWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate();
    case WM_CLOSE:
      return OnClose();
    case WM_DESTROY:
      return OnDestroy(wParam, lParam);
    case WM_PAINT:
      return OnPaint();
    case WM_LBUTTONDOWN:
      return OnLButtonDown();
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(wParam);
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam, lParam);
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_TIMER:
      return OnTimer(wParam);
    case UM_STORE_TEXT:
      return OnStoreText(lParam);
    case UM_CLIENT_PROCESS:
      return OnClientProcess(lParam);
    case UM_LAUNCH_CLIENT:
      return OnLaunchClient();
    case UM_LOGIN_PAGE:
      return OnLoginPage(lParam);
    case UM_PAGE_LOGIN:
      return OnPageLogin(lParam);
    case UM_RUN_UPDATE:
      return OnRunUpdate(wParam);
    default:
      // Updates is null until OnCreate builds it, so earlier messages go straight to default
      // handling.
      if (Updates && Updates->HandleMessage(msg, wParam, lParam)) return 0;
      return DefaultHandling(msg, wParam, lParam);
  }
}

// Returns 1 when the start-up decisions end this process's role; none of the helpers, controls or
// the update flow are built then.
LRESULT LauncherWindow::OnCreate() {
  if (!RunStartupDecisions()) return 1;
  AcceptClientMessagesFromAnySender();
  NetworkTuning.reset(new NetworkTuningThread);
  NetworkTuning->Begin();
  Statistics.reset(new StatisticsSender);
  Statistics->Start();
  CreateGameDirectories(LauncherDirectory);
  WriteRunMarker(settings_.SettingsFilePath);
  DeleteOldDesktopShortcut();
  CreateDesktopShortcut(ExecutablePath, settings_.Shortcut);
  RemoveZoneIdentifier(ExecutablePath);
  WriteLogoFile(LauncherDirectory);
  // The temporary directory feeds the update paths built below.
  std::string temp;
  GetTempDirectory(temp);
  // The drawing context, the page host and the controls must exist before SetLayoutMode hands them
  // all to the skin.
  Skin.CreateDrawingContext();
  AttachPageHost();
  CreateControls();
  Skin.LoadSplash(Hwnd());
  // The flow reports progress back through this window as its UpdateDisplay.
  Updates.reset(new UpdateFlowRunner(Hwnd(), *this, UpdatePathsOf(LauncherDirectory, temp, ExecutablePath)));
  SetLayoutMode(kLoginLayout);
  DWORD flags = 0;
  // When connected, the first login page opens through the posted message. Otherwise an offline
  // notice shows, and the poll timer in OnTimer posts that same message once a connection appears.
  if (::InternetGetConnectedState(&flags, 0)) {
    ::PostMessageA(Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
  } else {
    ShowOfflineNotice();
    ::SetTimer(Hwnd(), kConnectionPollTimer, kConnectionPollPeriodMs, nullptr);
  }
  return 0;
}

void LauncherWindow::AcceptClientMessagesFromAnySender() {
  // The game client may run at another integrity level (it is started through "runas");
  // the system filter would drop its message otherwise. Absent before Windows 7.
  using FilterFn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  // Looked up at run time, so the launcher still loads where the function is absent; the message
  // then simply stays filtered.
  HMODULE user32 = ::GetModuleHandleA("user32.dll");
  auto filter =
      reinterpret_cast<FilterFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "ChangeWindowMessageFilterEx")));
  if (filter != nullptr) filter(Hwnd(), UM_CLIENT_PROCESS, 1 /* MSGFLT_ALLOW */, nullptr);
}

bool LauncherWindow::RunStartupDecisions() {
  // Registered before any early return; OnDestroy removes both, and it also runs when start-up
  // ends the process through the posted WM_CLOSE.
  if (winlib::MessageLoop* loop = winlib::AppModule::GetMessageLoop()) {
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }
  // Leaves a borderless window; SWP_FRAMECHANGED makes the system apply the changed style.
  LONG_PTR style = ::GetWindowLongPtrA(Hwnd(), GWL_STYLE);
  ::SetWindowLongPtrA(Hwnd(), GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME));
  ::SetWindowPos(Hwnd(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

  GetCommandLineArguments(Arguments);
  // With exactly one argument and a completed self-update, the program named by Arguments[0] is
  // started, and this process hides and closes.
  if (Arguments.size() == 1 && CompleteSelfUpdate()) {
    StartProcess(Arguments[0], {}, SW_SHOW, nullptr);
    endsAfterStartup_ = true;
    ::ShowWindow(Hwnd(), SW_HIDE);
    ::PostMessageA(Hwnd(), WM_CLOSE, 0, 0);
    return false;
  }
  // When HasUrlOverride accepts the arguments, the second argument replaces the configured login
  // address.
  if (HasUrlOverride(Arguments)) settings_.LoginUrl = Arguments[1];

  std::string copyPath;
  // RunHere continues the normal start; CopyStarted starts the copy and clears its zone
  // identifier; InstalledRuns only closes this process.
  Relocation relocation = RelocateLauncher(copyPath);
  if (relocation == Relocation::RunHere) return true;
  if (relocation == Relocation::CopyStarted) {
    StartProcess(copyPath, {}, SW_SHOW, nullptr);
    RemoveZoneIdentifier(copyPath);
  }
  // Tells Run never to show the window while the posted WM_CLOSE ends the process.
  endsAfterStartup_ = true;
  ::PostMessageA(Hwnd(), WM_CLOSE, 0, 0);
  return false;
}

// The exit question lives in OnSysCommand, so a posted WM_CLOSE destroys the window without
// asking.
LRESULT LauncherWindow::OnClose() {
  ::DestroyWindow(Hwnd());
  return 0;
}

LRESULT LauncherWindow::OnDestroy(WPARAM wParam, LPARAM lParam) {
  // The flow stops its queue, so no worker goes on unseen, then its apply thread, which stops
  // an unpacking between two files or pieces. The next start unpacks it again.
  if (Updates) Updates->Shutdown();
  ::PostQuitMessage(0);
  // PostQuitMessage only queues WM_QUIT, so the filter and idle handler are removed before the
  // loop ends.
  if (winlib::MessageLoop* loop = winlib::AppModule::GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
  return DefaultHandling(WM_DESTROY, wParam, lParam);
}

// Null before OnCreate has built the update flow.
DownloadQueue* LauncherWindow::Queue() const { return Updates ? Updates->Queue() : nullptr; }

bool LauncherWindow::PreTranslateMessage(MSG* msg) {
  // Keys and mouse messages go first to the page host holding the focus, so keyboard
  // navigation inside the page works.
  return winlib::ForwardToFocusedChild(Hwnd(), msg);
}

bool LauncherWindow::OnIdle() { return false; }

void LauncherWindow::CreateControls() {
  // Buttons[i] is made from kSkinButtons[i], the same index order Children reports them in.
  for (int i = 0; i < kSkinButtonCount; ++i) CreateSkinButton(Buttons[i], Hwnd(), kSkinButtons[i]);
  FileBar.CreateBar(Hwnd(), IDC_FILE_BAR);
  TotalBar.CreateBar(Hwnd(), IDC_TOTAL_BAR);
}

// Gathers the children the skin places for each layout; pageHost is null when the browser host
// could not be created.
LayoutChildren LauncherWindow::Children() {
  LayoutChildren children;
  children.pageHost = BrowserHost;
  for (int i = 0; i < kSkinButtonCount; ++i) children.buttons[i] = Buttons[i].Hwnd();
  children.fileBar = &FileBar;
  children.totalBar = &TotalBar;
  return children;
}

void LauncherWindow::SetLayoutMode(::LayoutMode mode) {
  // Stored first so OnPaint, which draws the version label only in the login layout, sees the new
  // mode.
  LayoutMode = mode;
  Skin.SetLayoutMode(Hwnd(), mode, Children());
}

// Any id other than IDC_FILE_BAR moves the total bar.
void LauncherWindow::SetBarPosition(int barId, int value) {
  (barId == IDC_FILE_BAR ? FileBar : TotalBar).SetPosition(value);
}
