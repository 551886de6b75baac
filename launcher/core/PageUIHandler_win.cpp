/*
 * Gives the browser host its login-page behaviour: frame flags in GetHostInfo, and pass-through
 * answers for menus, keys, URLs and drops. GetExternal creates a new PageExternal bound to the
 * main window on each call. The IDispatch side resolves no names and invokes nothing, so script
 * sees no methods on this object. All the answers are fixed, and the only state kept is the last
 * external object.
 */
#include "launcher/core/PageUIHandler_win.h"

#include <mshtmhst.h>

winlib::ComPtr<PageUIHandler> PageUIHandler::Create(HWND mainWindow) {
  return winlib::ComPtr<PageUIHandler>(new PageUIHandler(mainWindow));
}

HRESULT PageUIHandler::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  if (ids != nullptr) {
    // Every requested id is marked unknown, so the caller cannot take any name as resolved.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT PageUIHandler::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT PageUIHandler::ShowContextMenu(DWORD, DWORD, DWORD, IUnknown*, IDispatch*, HRESULT* result) {
  if (result != nullptr) *result = S_FALSE;  // the browser's own menu
  return S_OK;
}

HRESULT PageUIHandler::GetHostInfo(DWORD* flags, DWORD* doubleClick) {
  // The flags are ORed in, so bits the caller already set stay set.
  if (flags != nullptr) *flags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
  if (doubleClick != nullptr) *doubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

HRESULT PageUIHandler::ShowUI(DWORD, IUnknown*, IUnknown*, IUnknown*, IUnknown*, HRESULT*) { return S_OK; }
HRESULT PageUIHandler::HideUI() { return S_OK; }
HRESULT PageUIHandler::UpdateUI() { return S_OK; }
HRESULT PageUIHandler::EnableModeless(VARIANT_BOOL) { return S_OK; }
HRESULT PageUIHandler::OnDocWindowActivate(VARIANT_BOOL) { return S_OK; }
HRESULT PageUIHandler::OnFrameWindowActivate(VARIANT_BOOL) { return S_OK; }
HRESULT PageUIHandler::ResizeBorder(long, long, long, long, IUnknown*, VARIANT_BOOL) { return S_OK; }

HRESULT PageUIHandler::TranslateAccelerator(DWORD_PTR, DWORD, DWORD_PTR, DWORD_PTR, BSTR, DWORD, HRESULT*) {
  return S_FALSE;  // keys go to the browser
}

// These four return S_FALSE and leave their output pointers untouched.
HRESULT PageUIHandler::GetOptionKeyPath(BSTR*, DWORD) { return S_FALSE; }
HRESULT PageUIHandler::GetDropTarget(IUnknown*, IUnknown**) { return S_FALSE; }
HRESULT PageUIHandler::TranslateUrl(DWORD, BSTR, BSTR*) { return S_FALSE; }
HRESULT PageUIHandler::FilterDataObject(IUnknown*, IUnknown**) { return S_FALSE; }

HRESULT PageUIHandler::GetExternal(IDispatch** external) {
  if (external == nullptr) return E_POINTER;
  // Each call replaces `external_`, so LastExternal always gives the newest object.
  external_ = PageExternal::Create(mainWindow_);
  *external = external_.AddRefGet();
  return S_OK;
}
