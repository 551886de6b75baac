/*
 * Helpers that host the login page's browser control in a child window. CreateBrowserHost makes
 * the host window, HostedBrowser and AttachPageUIHandler reach the control inside it, and
 * NavigateBrowser or ShowOfflineNotice then fill it. Each helper reports failure by its return
 * value, and most also trace the failing call. The browser helpers accept a null browser and
 * return false, so a failed HostedBrowser can be passed on unchecked.
 */
#include "launcher/core/PageHost_win.h"

#include <mshtml.h>

#include "launcher/base/Trace_win.h"
#include "winlib/AxHost_win.h"
#include "winlib/Module_win.h"
#include "winlib/OleOwners_win.h"

// The text ShowOfflineNotice writes into the current document. It is wide, so it reaches the page
// without passing through the ANSI code page.
const wchar_t kOfflineNotice[] = L"网络不通,请确定网络连通!网络连通后将自动跳转到登录页";

HWND CreateBrowserHost(HWND mainWindow) {
  // The window has no WS_VISIBLE and a zero size, so it shows nothing until it is given a size and
  // made visible.
  HWND host = ::CreateWindowExA(0, winlib::kAxHostClassName, "about:blank", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                mainWindow, nullptr, winlib::AppModule::Instance(), nullptr);
  if (host == nullptr) TraceFailure("CreateWindowExA", winlib::kAxHostClassName);
  return host;
}

winlib::ComPtr<IWebBrowser2> HostedBrowser(HWND browserHost) {
  winlib::ComPtr<IWebBrowser2> browser;
  // A null control leaves `browser` empty, which callers and the helpers below treat as "no
  // browser".
  winlib::ComPtr<IUnknown> control = winlib::AxGetControl(browserHost);
  if (!control) {
    TraceFailureCode("AxGetControl", "about:blank", static_cast<unsigned long>(E_FAIL));
    return browser;
  }
  HRESULT hr = control.As(IID_IWebBrowser2, browser);
  if (FAILED(hr)) TraceFailureCode("QueryInterface", "IWebBrowser2", static_cast<unsigned long>(hr));
  return browser;
}

bool AttachPageUIHandler(HWND browserHost, PageUIHandler* handler) {
  winlib::ComPtr<winlib::IBrowserHostWindow> host;
  HRESULT hr = winlib::AxGetHost(browserHost, host);
  // The handler is set only when the host was found. Either failure leads to the single trace
  // below, with the code of whichever step failed.
  if (SUCCEEDED(hr)) hr = host->SetExternalUIHandler(handler);
  if (FAILED(hr)) TraceFailureCode("SetExternalUIHandler", "page host", static_cast<unsigned long>(hr));
  return SUCCEEDED(hr);
}

bool NavigateBrowser(IWebBrowser2* browser, const std::string& address) {
  if (browser == nullptr) return false;
  // The address is converted from the ANSI code page. A failed conversion returns false without a
  // trace.
  winlib::UniqueBstr url = winlib::BstrFromAnsi(address.c_str());
  if (url.Get() == nullptr) return false;
  // One variant, left as constructed, fills all four optional Navigate arguments: flags, target
  // frame, post data and headers.
  winlib::UniqueVariant none;
  HRESULT hr = browser->Navigate(url.Get(), none.Get(), none.Get(), none.Get(), none.Get());
  if (FAILED(hr)) TraceFailureCode("IWebBrowser2::Navigate", address.c_str(), static_cast<unsigned long>(hr));
  return SUCCEEDED(hr);
}

bool ShowOfflineNotice(IWebBrowser2* browser) {
  if (browser == nullptr) return false;
  winlib::ComPtr<IDispatch> document;
  // Only S_OK with a document counts. S_FALSE, or no document yet, gives up without writing.
  if (browser->get_Document(document.Put()) != S_OK || !document) return false;
  winlib::ComPtr<IHTMLDocument2> html;
  if (FAILED(document.As(IID_IHTMLDocument2, html))) return false;
  // IHTMLDocument2::write takes a SAFEARRAY of VARIANTs. Here it is a one-element vector with
  // lower bound 0, holding the notice as its only BSTR.
  winlib::UniqueSafeArray lines(::SafeArrayCreateVector(VT_VARIANT, 0, 1));
  if (lines.Get() == nullptr) return false;
  winlib::UniqueBstr text(kOfflineNotice);
  if (text.Get() == nullptr) return false;
  VARIANT* items = nullptr;
  // Texts that fail here are still owned by `text` and freed on return. Only after Release below
  // does the array own the string.
  if (FAILED(::SafeArrayAccessData(lines.Get(), reinterpret_cast<void**>(&items)))) return false;
  items[0].vt = VT_BSTR;
  items[0].bstrVal = text.Release();  // freed with the array
  ::SafeArrayUnaccessData(lines.Get());
  // Not closed: the text stays as the page's content.
  HRESULT hr = html->write(lines.Get());
  if (FAILED(hr)) TraceFailureCode("IHTMLDocument2::write", "offline notice", static_cast<unsigned long>(hr));
  return SUCCEEDED(hr);
}
