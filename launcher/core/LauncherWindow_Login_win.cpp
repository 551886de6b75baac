// The road from the login page to the running game and back: page openings (and the
// connection poll before the first), the page's login call, the update checks and what they
// show, the client start, and the watch that brings the window back when the client ends.
#include <windows.h>
#include <wininet.h>

#include <cstdlib>

#include "launcher/base/GameClientName.h"
#include "launcher/base/Messages.h"
#include "launcher/core/LauncherWindow_win.h"
#include "launcher/core/LoginAddress.h"
#include "launcher/core/LoginPageObserver_win.h"
#include "launcher/core/PageExternal_win.h"
#include "launcher/core/PageHost_win.h"
#include "launcher/core/PageUIHandler_win.h"
#include "launcher/system/ClientLaunchBlock_win.h"
#include "launcher/system/GameClientLaunch_win.h"
#include "launcher/system/MachineCode_win.h"
#include "launcher/system/ProcessControl_win.h"
#include "launcher/update/flow/UpdateFlow_win.h"
#include "launcher/update/statistics/StatisticsSender_win.h"

LRESULT LauncherWindow::OnLoginPage(LPARAM what) {
  // Sent from another program while the queue is being stopped: it would start a batch
  // inside the stop. It comes again once the stop is over.
  if (Updates && Updates->StoppingQueue()) {
    ::PostMessageA(Hwnd(), UM_LOGIN_PAGE, 0, what);
    return 0;
  }
  if (what == kLoginPageHide) {
    ::ShowWindow(Hwnd(), SW_HIDE);
    return 0;
  }
  std::string address = settings_.LoginUrl;
  if (what == kLoginPageOpen) {
    address = LoginAddress();
  } else if (what == kLoginPageClientEnded) {
    ClientProcessId = 0;
    ServerId.clear();
    SetLayoutMode(kLoginLayout);
    ::KillTimer(Hwnd(), kClientWatchTimer);
    ::ShowWindow(Hwnd(), SW_SHOW);
  }
  NavigatePage(address);
  if (PageObserver != nullptr) PageObserver->LoginPageOpened(Hwnd(), UIHandler.Get());
  DownloadUpdateList();
  return 0;
}

LRESULT LauncherWindow::OnPageLogin(LPARAM loginArguments) {
  // Only the page's own call, while it runs, hands out a pointer worth reading.
  const auto* arguments = reinterpret_cast<const LoginArguments*>(loginArguments);
  if (arguments == nullptr || arguments != PageExternal::CallInProgress()) return 0;
  FillLaunchBlock(arguments);
  if (Updates) Updates->PageLoggedIn();
  return 0;
}

LRESULT LauncherWindow::OnRunUpdate(WPARAM which) {
  if (!Updates) return 0;
  if (Updates->StoppingQueue()) {
    ::PostMessageA(Hwnd(), UM_RUN_UPDATE, which, 0);
    return 0;
  }
  using Check = UpdateFlowRunner::Check;
  std::string stage1SectionName = Updates->RunUpdate(which != 0 ? Check::Client : Check::Launcher, ServerId);
  if (!stage1SectionName.empty()) LaunchBlock.WriteStage1SectionName(stage1SectionName);
  return 0;
}

void LauncherWindow::DownloadUpdateList() {
  if (Updates) Updates->DownloadUpdateList(settings_.UpdateListUrl);
}

void LauncherWindow::ShowUpdateLayout(bool update) {
  // A new batch measures its own speed; the last one's figure must not linger.
  TotalBar.SetDetail(std::string());
  SetLayoutMode(update ? kUpdateLayout : kLoginLayout);
}

void LauncherWindow::ShowFileBar(int percent) { SetBarPosition(IDC_FILE_BAR, percent); }

void LauncherWindow::ShowTotalBar(int percent) { SetBarPosition(IDC_TOTAL_BAR, percent); }

void LauncherWindow::ShowBatchSpeed(const std::string& text) { TotalBar.SetDetail(text); }

void LauncherWindow::ReportUpdateStarted() {
  ReportStatisticsOnce(Statistics.get(), settings_.OpenStatistics, settings_.UpdateStatSent, kStatisticsUpdateStarted,
                       ServerId);
}

LRESULT LauncherWindow::OnLaunchClient() {
  LaunchGameClient();
  return 0;
}

bool LauncherWindow::FillLaunchBlock(const LoginArguments* loginArguments) {
  return FillClientLaunchBlock(LaunchBlock.View(), loginArguments,
                               {settings_.PayUrl1, settings_.HomeUrl, settings_.AntiAddictionUrl, settings_.ServiceUrl},
                               ExecutablePath, Hwnd(), ServerId);
}

bool LauncherWindow::LaunchGameClient() {
  // Unfinished downloads of a batch left behind must not take the room the game needs.
  if (Updates) Updates->ClientStarting();
  if (!StartGameClient(LauncherDirectory, ClientProcessId)) return false;
  ReportStatisticsOnce(Statistics.get(), settings_.OpenStatistics, settings_.ClientStartStatSent,
                       kStatisticsClientStarted, ServerId);
  ::ShowWindow(Hwnd(), SW_HIDE);
  ::SetTimer(Hwnd(), kClientWatchTimer, kClientWatchPeriodMs, nullptr);
  return true;
}

LRESULT LauncherWindow::OnClientProcess(LPARAM processId) {
  ClientProcessId = static_cast<unsigned long>(processId);
  ::ShowWindow(Hwnd(), SW_HIDE);
  return 0;
}

LRESULT LauncherWindow::OnTimer(WPARAM timerId) {
  if (timerId == kClientWatchTimer) {
    if (!IsClientRunning()) ::PostMessageA(Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageClientEnded);
    return 0;
  }
  if (timerId == kConnectionPollTimer) {
    DWORD flags = 0;
    if (::InternetGetConnectedState(&flags, 0)) {
      ::PostMessageA(Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
      ::KillTimer(Hwnd(), kConnectionPollTimer);
    }
    return 0;
  }
  if (Updates && Updates->HandleMessage(WM_TIMER, timerId, 0)) return 0;
  return DefaultHandling(WM_TIMER, timerId, 0);
}

bool LauncherWindow::IsClientRunning() const { return IsProcessRunning(kGameClientProgram, ClientProcessId); }

void LauncherWindow::AttachPageHost() {
  BrowserHost = CreateBrowserHost(Hwnd());
  if (BrowserHost == nullptr) return;
  Browser = HostedBrowser(BrowserHost);
  UIHandler = PageUIHandler::Create(Hwnd());
  AttachPageUIHandler(BrowserHost, UIHandler.Get());
}

std::string LauncherWindow::LoginAddress() {
  std::string machineCode;
  if (!settings_.MachineCodeParam.empty()) GetMachineCode(machineCode);
  return BuildLoginAddress(settings_, NameParts, std::rand() & 0x7FFF, machineCode);
}

void LauncherWindow::NavigatePage(const std::string& address) {
  if (Browser) NavigateBrowser(Browser.Get(), address);
}

void LauncherWindow::ShowOfflineNotice() {
  if (Browser) ::ShowOfflineNotice(Browser.Get());
}
