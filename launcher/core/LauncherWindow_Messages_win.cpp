// The window's own messages off the login road: painting, the mouse, the buttons' commands
// and links, the close question, and the stored text any program may send.
#include <windows.h>

#include "launcher/base/BoundedText_win.h"
#include "launcher/base/ResourceIds.h"
#include "launcher/core/LauncherWindow_win.h"

namespace {

constexpr RECT kVersionLabelRect = {648, 172, 720, 192};

// Longer texts are refused rather than cut: nothing in the launcher sends this message.
constexpr std::size_t kStoredTextMaxLength = 65536;

const std::string& LinkAddress(const LauncherSettings& settings, ButtonLink link) {
  static const std::string none;
  switch (link) {
    case ButtonLink::Home:
      return settings.HomeUrl;
    case ButtonLink::Pay:
      return settings.PayUrl0;
    case ButtonLink::Service:
      return settings.ServiceUrl;
    case ButtonLink::Forum:
      return settings.ForumUrl;
    case ButtonLink::None:
      break;
  }
  return none;
}

}  // namespace

LRESULT LauncherWindow::OnPaint() {
  winlib::PaintScope paint(Hwnd());
  Skin.Paint(paint.Dc());
  if (LayoutMode != kLoginLayout) return 0;
  // The label is GBK text; drawing it through code page 936 keeps it right on any system.
  wchar_t label[20] = {};
  ::MultiByteToWideChar(936, 0, VersionLabel, -1, label, 20);
  RECT rect = kVersionLabelRect;
  ::SetBkMode(paint.Dc(), TRANSPARENT);
  ::SetTextColor(paint.Dc(), RGB(0, 255, 0));
  winlib::SelectScope font(paint.Dc(), LabelFont.Get());
  ::DrawTextW(paint.Dc(), label, -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  return 0;
}

LRESULT LauncherWindow::OnCtlColorStatic(WPARAM wParam) {
  ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
  return reinterpret_cast<LRESULT>(::GetStockObject(HOLLOW_BRUSH));
}

LRESULT LauncherWindow::OnLButtonDown() {
  if (Skin.AllowsWindowMove()) {
    ::ReleaseCapture();
    ::SendMessageA(Hwnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
  }
  return 0;
}

LRESULT LauncherWindow::OnSysCommand(WPARAM wParam, LPARAM lParam) {
  if (wParam == SC_CLOSE) {
    int answer = ::MessageBoxW(Hwnd(), L"您真的要退出Zorvath吗?", L"Zorvath", MB_OKCANCEL | MB_ICONQUESTION);
    if (answer != IDOK) return 0;
  }
  return DefaultHandling(WM_SYSCOMMAND, wParam, lParam);
}

LRESULT LauncherWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (id == IDC_CLOSE) {
    ::PostMessageA(Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (id == IDC_MINIMISE) {
    ::PostMessageA(Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return 0;
  }
  const SkinButtonEntry* button = FindSkinButton(id);
  if (button == nullptr || button->link == ButtonLink::None) return DefaultHandling(WM_COMMAND, wParam, lParam);
  OpenLink(LinkAddress(settings_, button->link));
  return 0;
}

void LauncherWindow::OpenLink(const std::string& address) {
  if (address.empty()) return;
  if (settings_.ForceUseIE != 0) {
    shellExecute_(Hwnd(), "open", "iexplore.exe", address.c_str(), nullptr, SW_SHOWNORMAL);
  } else {
    shellExecute_(Hwnd(), "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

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
