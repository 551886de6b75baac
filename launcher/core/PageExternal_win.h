#pragma once

#include <windows.h>
#include <oaidl.h>

#include "winlib/ComPtr_win.h"
#include "winlib/DispatchSink_win.h"

struct LoginArguments;

// The login page's external object: one method, "LoginGameClient" (id 1), whose seven texts
// go to the main window with UM_PAGE_LOGIN.
class PageExternal final : public winlib::DispatchSink {
 public:
  static constexpr DISPID kLoginGameClientId = 1;

  static winlib::ComPtr<PageExternal> Create(HWND mainWindow);
  // The arguments of the page's login call while it is being handed to the window (null at
  // any other time): UM_PAGE_LOGIN carries a pointer, and only this one may be read.
  static const LoginArguments* CallInProgress();

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argumentError) override;

 private:
  explicit PageExternal(HWND mainWindow) : mainWindow_(mainWindow) {}
  ~PageExternal() override = default;

  HWND mainWindow_;
};
