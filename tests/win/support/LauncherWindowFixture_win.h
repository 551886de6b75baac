#pragma once

#include <windows.h>
#include <exdisp.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/core/LauncherWindow_win.h"
#include "launcher/core/PageUIHandler_win.h"
#include "launcher/system/ClientLaunchLayout.h"
#include "launcher/update/flow/UpdateFlow_win.h"
#include "launcher/update/flow/ListFetch_win.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/DownloadQueue_win.h"
#include "winlib/AxHost_win.h"
#include "winlib/Handles_win.h"
#include "winlib/MessageLoop_win.h"
#include "winlib/Module_win.h"
#include "winlib/OleOwners_win.h"

// A text field of the launch block "A4965LOV" as the game client would read it now.
inline std::string LaunchBlockText(BlockField field) {
  winlib::UniqueKernelHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, kClientLaunchBlockName));
  if (!mapping) return "(no block)";
  winlib::UniqueMappedView view(::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, kClientLaunchBlockSize));
  if (!view) return "(no block)";
  const auto* block = static_cast<const unsigned char*>(view.Get());
  return ReadLengthPrefixed(block + field.offset, static_cast<int>(field.capacity));
}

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
