// The window's private messages and timers: who may change what, and when.
#include <windows.h>
#include <wininet.h>

#include "launcher/core/LauncherWindow_win.h"
#include "launcher/base/BoundedText_win.h"
#include "launcher/base/GameClientName.h"
#include "launcher/base/Messages.h"
#include "launcher/system/ProcessControl_win.h"
#include "launcher/update/flow/UpdateFlow_win.h"

namespace {

// Longer texts are refused rather than cut: nothing in the launcher sends this message.
constexpr std::size_t kStoredTextMaxLength = 65536;

}  // namespace

LRESULT LauncherWindow::OnStoreText(LPARAM text) {
  // Any program may send this with any pointer: an address that cannot be read leaves the
  // stored text as it was.
  if (text == 0) {
    StoredText.clear();
  } else {
    CopyTextAt(reinterpret_cast<const void*>(text), kStoredTextMaxLength, StoredText);
  }
  return 0;
}

LRESULT LauncherWindow::OnClientProcess(LPARAM processId) {
  ClientProcessId = static_cast<unsigned long>(processId);
  ::ShowWindow(Hwnd(), SW_HIDE);
  return 0;
}

LRESULT LauncherWindow::OnLaunchClient() {
  LaunchGameClient();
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
