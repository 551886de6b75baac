#pragma once

#include <windows.h>
#include <exdisp.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/core/LauncherWindow_win.h"
#include "launcher/core/PageUIHandler_win.h"
#include "launcher/update/flow/UpdateFlow_win.h"
#include "launcher/update/list/ListFetch_win.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/DownloadQueue_win.h"
#include "winlib/AxHost_win.h"
#include "winlib/MessageLoop_win.h"
#include "winlib/Module_win.h"
#include "winlib/OleOwners_win.h"

// Opens the window's state to tests that drive it with real messages.
class LauncherWindowProbe {
 public:
  explicit LauncherWindowProbe(LauncherWindow& w) : w_(w) {}
  UpdateFlow& Flow() { return w_.Updates->flow_; }
  UpdateFlowRunner& Updates() { return *w_.Updates; }
  // Makes the window a launcher built with `key` (lists must then come signed with it).
  // It has accepted no list yet.
  void UseListKey(const ListKey& key) {
    UpdateFlowRunner& runner = *w_.Updates;
    runner.listFetch_ = ListFetch(runner.paths_.updateListPath, runner.paths_.localRecordPath, key);
    runner.list_.reset();
    runner.flow_ = UpdateFlow();
  }
  // The list this run accepted, as the update acts on it; null before any.
  const UpdateListText* AcceptedList() { return w_.Updates->list_.get(); }
  // Where packages are unpacked (the launcher's folder unless a test moves it).
  std::string& UnpackDirectory() { return w_.Updates->paths_.gameDirectory; }
  DownloadQueue& Downloads() { return *w_.Downloads; }
  unsigned long& ClientProcessId() { return w_.ClientProcessId; }
  std::string& ServerId() { return w_.ServerId; }
  std::string& StoredText() { return w_.StoredText; }
  ::LayoutMode& LayoutMode() { return w_.LayoutMode; }
  LauncherSettings& Settings() { return w_.settings_; }
  std::string& UpdateListPath() { return w_.UpdateListPath; }
  std::string& LocalRecordPath() { return w_.LocalRecordPath; }
  std::string& LauncherDirectory() { return w_.LauncherDirectory; }
  std::string Stage1SectionName() {
    return ReadLengthPrefixed(w_.LaunchBlock.View() + kStage1SectionField.offset,
                              static_cast<int>(kStage1SectionField.capacity));
  }
  PageUIHandler* UIHandler() { return w_.UIHandler.Get(); }
  IWebBrowser2* Browser() { return w_.Browser.Get(); }
  SkinProgressBar& FileBar() { return w_.FileBar; }
  SkinProgressBar& TotalBar() { return w_.TotalBar; }
  void SetShellExecute(LauncherWindow::ShellExecuteFunction f) { w_.shellExecute_ = f; }

 private:
  LauncherWindow& w_;
};

// Plays the login page's call: the page host's handler hands out the external object, whose
// "LoginGameClient" is called with these texts (argument 1 first).
inline HRESULT CallLoginGameClient(PageUIHandler* handler, const std::vector<std::wstring>& arguments) {
  if (handler == nullptr) return E_POINTER;
  winlib::ComPtr<IDispatch> external;
  HRESULT hr = handler->GetExternal(external.Put());
  if (FAILED(hr)) return hr;
  wchar_t name[] = L"LoginGameClient";
  LPOLESTR names[] = {name};
  DISPID id = DISPID_UNKNOWN;
  hr = external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // Script arguments arrive last first.
  std::vector<winlib::UniqueVariant> values(arguments.size());
  std::vector<VARIANT> rgvarg(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    VARIANT* v = values[i].Get();
    v->vt = VT_BSTR;
    v->bstrVal = ::SysAllocString(arguments[i].c_str());
    rgvarg[arguments.size() - 1 - i] = *v;
  }
  DISPPARAMS params{rgvarg.data(), nullptr, static_cast<UINT>(rgvarg.size()), 0};
  return external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// The launcher's message loop (its filters included), pumped by a test until a condition
// holds instead of until WM_QUIT.
class TestMessageLoop : public winlib::MessageLoop {
 public:
  // Dispatches this thread's messages until `done` holds; `done` is asked after every
  // message, with that message, and with null while the queue is empty. False when
  // `timeoutMs` passed first.
  bool PumpUntil(const std::function<bool(const MSG*)>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
      MSG msg;
      while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return done(nullptr);
        if (!PreTranslateMessage(&msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageA(&msg);
        }
        if (done(&msg)) return true;
      }
      if (done(nullptr)) return true;
      ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) return false;
      DWORD wait = static_cast<DWORD>(deadline - now < 20 ? deadline - now : 20);
      ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }
  bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    return PumpUntil([&](const MSG*) { return done(); }, timeoutMs);
  }
  // Dispatches whatever arrives for `ms`.
  void PumpFor(DWORD ms) {
    PumpUntil([](const MSG*) { return false; }, ms);
  }
};

// The process frame a test needs around a real launcher window.
class LauncherWindowFixture {
 public:
  LauncherWindowFixture() {
    winlib::AppModule::Init(::GetModuleHandleA(nullptr));
    winlib::RegisterAxHostClass();
    winlib::AppModule::AddMessageLoop(&loop_);
  }
  ~LauncherWindowFixture() {
    winlib::AppModule::RemoveMessageLoop();
    winlib::AppModule::Term();
  }
  TestMessageLoop& Loop() { return loop_; }

 private:
  TestMessageLoop loop_;
};

struct PostedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Takes every message posted to `hwnd` off the queue, in order.
inline std::vector<PostedMessage> TakePosted(HWND hwnd) {
  std::vector<PostedMessage> taken;
  MSG msg;
  while (::PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PAINT) {
      ::DispatchMessageA(&msg);  // validates; a paint would otherwise come back for ever
      continue;
    }
    if (msg.message == WM_TIMER) continue;
    taken.push_back({msg.message, msg.wParam, msg.lParam});
  }
  return taken;
}
