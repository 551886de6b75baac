/*
 * Tests the objects a browser page talks to in the launcher. A message-only receiver window stands
 * in for the main window and copies the values of each UM_PAGE_LOGIN into logins. ScriptCall
 * builds DISPPARAMS as a script engine would, so tests call PageExternal's Invoke as a page's
 * script does. PageUIHandler is tested for the host flags and default replies it gives, and for
 * making a new PageExternal on each GetExternal while keeping the last one. The last test creates
 * a browser host window, attaches the handler and plays the control's part through the host site.
 * SetUp starts COM and the module and creates the receiver, and TearDown undoes them in reverse.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <mshtmhst.h>

#include <string>
#include <vector>

#include "launcher/base/LoginArguments.h"
#include "launcher/base/Messages.h"
#include "launcher/core/PageExternal_win.h"
#include "launcher/core/PageHost_win.h"
#include "launcher/core/PageUIHandler_win.h"
#include "winlib/AxHost_win.h"
#include "winlib/Module_win.h"
#include "winlib/OleOwners_win.h"

namespace {

using winlib::ComPtr;
using Strings = std::vector<std::wstring>;

// Stands in for the main window: keeps a copy of every login it is sent.
std::vector<Strings> logins;

// lParam points to the LoginArguments sent. Its values are copied into owned strings at once, so
// the record stays valid after the send returns.
LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == UM_PAGE_LOGIN) {
    const auto* arguments = reinterpret_cast<const LoginArguments*>(lParam);
    Strings copy;
    for (const wchar_t* value : arguments->Values) copy.push_back(value);
    logins.push_back(copy);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The class is registered once per process, and a failed registration is tried again on the next
// call. Each test gets a new message-only window, which is never shown.
HWND CreateReceiver() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ReceiverProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"page.test.receiver";
    registered = ::RegisterClassW(&wc) != 0;
  }
  return ::CreateWindowExW(0, L"page.test.receiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

// Script arguments handed over in script order; the engine passes them last first.
class ScriptCall {
 public:
  // Stores the arguments reversed, so rgvarg[0] is the last script argument. raw_ owns the
  // VARIANTs and clears each one in the destructor, which is why copying is deleted. With no
  // arguments, rgvarg is null and cArgs is 0.
  explicit ScriptCall(const std::vector<VARIANT>& inScriptOrder) : raw_(inScriptOrder.rbegin(), inScriptOrder.rend()) {
    params_.rgvarg = raw_.empty() ? nullptr : raw_.data();
    params_.cArgs = static_cast<UINT>(raw_.size());
  }
  ~ScriptCall() {
    for (VARIANT& v : raw_) ::VariantClear(&v);
  }
  ScriptCall(const ScriptCall&) = delete;
  ScriptCall& operator=(const ScriptCall&) = delete;
  DISPPARAMS* Params() { return &params_; }

 private:
  std::vector<VARIANT> raw_;  // owned
  DISPPARAMS params_{};
};

// The BSTR belongs to the caller until a ScriptCall takes the VARIANT and frees it.
VARIANT Text(const wchar_t* s) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = ::SysAllocString(s);
  return v;
}

VARIANT Number(LONG n) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

std::vector<VARIANT> Texts(std::initializer_list<const wchar_t*> list) {
  std::vector<VARIANT> out;
  for (const wchar_t* s : list) out.push_back(Text(s));
  return out;
}

// DISPID 1 is the id GetIDsOfNames gives LoginGameClient. No result variant or exception info is
// asked for.
HRESULT CallMethod(IDispatch* external, ScriptCall& call, DISPID id = 1, WORD flags = DISPATCH_METHOD,
                   UINT* argumentError = nullptr) {
  return external->Invoke(id, IID_NULL, 0, flags, call.Params(), nullptr, nullptr, argumentError);
}

class PageHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::CoInitialize(nullptr);
    winlib::AppModule::Init(::GetModuleHandleA(nullptr));
    winlib::RegisterAxHostClass();
    logins.clear();
    receiver_ = CreateReceiver();
    ASSERT_NE(receiver_, nullptr);
  }
  void TearDown() override {
    if (::IsWindow(receiver_)) ::DestroyWindow(receiver_);
    winlib::AppModule::Term();
    ::CoUninitialize();
  }
  HWND receiver_ = nullptr;
};

TEST_F(PageHostTest, ExternalObjectKnowsOnlyTheExactMethodName) {
  ComPtr<PageExternal> external = PageExternal::Create(receiver_);
  struct Case {
    std::vector<const wchar_t*> names;
    HRESULT result;
    std::vector<DISPID> ids;  // 99 = left untouched
  } cases[] = {
      {{L"LoginGameClient"}, S_OK, {1}},
      {{L"logingameclient"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{L"Other", L"LoginGameClient", L"Third"}, S_OK, {DISPID_UNKNOWN, 1, 99}},
      {{L"LoginGameClient", L"Other"}, S_OK, {1, 99}},
      {{L"Other", L"LOGINGAMECLIENT"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
  };
  for (const Case& c : cases) {
    // Every id starts at 99, so an entry still 99 afterwards was never written by the object.
    std::vector<DISPID> ids(c.names.size(), 99);
    std::vector<LPOLESTR> names;
    for (const wchar_t* n : c.names) names.push_back(const_cast<LPOLESTR>(n));
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), 0, ids.data()), c.result)
        << c.names[0];
    EXPECT_EQ(ids, c.ids) << c.names[0];
  }
  DISPID none = 99;
  EXPECT_EQ(external->GetIDsOfNames(IID_NULL, nullptr, 0, 0, &none), S_FALSE);

  UINT count = 5;
  // A dummy non-null pointer, so the test can see GetTypeInfo set it to null.
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  // No type library: no type information, answered the same way by every page object.
  EXPECT_EQ(external->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(external->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(external.As(IID_IUnknown, unknown), S_OK);
  ComPtr<IDocHostUIHandler> notThat;
  EXPECT_EQ(external.As(IID_IDocHostUIHandler, notThat), E_NOINTERFACE);
}

TEST_F(PageHostTest, LoginCallSendsTheLastSevenTextsInScriptOrder) {
  ComPtr<PageExternal> external = PageExternal::Create(receiver_);
  {
    ScriptCall seven(Texts({L"a1", L"a2", L"a3", L"a4", L"a5", L"a6", L"s7"}));
    EXPECT_EQ(CallMethod(external.Get(), seven), S_OK);
  }
  {
    // Eight arguments: the first in script order is dropped and the last seven are sent.
    ScriptCall eight(Texts({L"dropped", L"b1", L"b2", L"b3", L"b4", L"b5", L"b6", L"s8"}));
    EXPECT_EQ(CallMethod(external.Get(), eight), S_OK);
  }
  {
    // Not strings: taken in their text form.
    std::vector<VARIANT> mixed = Texts({L"c1", L"127.0.0.1"});
    mixed.push_back(Number(8000));
    mixed.push_back(Number(-5));
    VARIANT empty;
    ::VariantInit(&empty);
    mixed.push_back(empty);
    mixed.push_back(Text(L"c6"));
    VARIANT nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    mixed.push_back(nullText);
    ScriptCall call(mixed);
    EXPECT_EQ(CallMethod(external.Get(), call), S_OK);
  }
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_EQ(logins[0], (Strings{L"a1", L"a2", L"a3", L"a4", L"a5", L"a6", L"s7"}));
  EXPECT_EQ(logins[1], (Strings{L"b1", L"b2", L"b3", L"b4", L"b5", L"b6", L"s8"}));
  EXPECT_EQ(logins[2], (Strings{L"c1", L"127.0.0.1", L"8000", L"-5", L"", L"c6", L""}));
}

TEST_F(PageHostTest, LoginCallsThatDoNothing) {
  ComPtr<PageExternal> external = PageExternal::Create(receiver_);
  // With no DISPPARAMS at all the call is refused; with fewer than seven arguments it returns
  // S_FALSE and sends nothing.
  EXPECT_EQ(external->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);

  ScriptCall six(Texts({L"1", L"2", L"3", L"4", L"5", L"6"}));
  EXPECT_EQ(CallMethod(external.Get(), six), S_FALSE);
  ScriptCall none(std::vector<VARIANT>{});
  EXPECT_EQ(CallMethod(external.Get(), none), S_FALSE);

  ScriptCall seven(Texts({L"1", L"2", L"3", L"4", L"5", L"6", L"7"}));
  // A property get alone, or DISPID 2, finds no member. Only the call with both flags reaches the
  // receiver, which is why exactly one login is counted.
  EXPECT_EQ(CallMethod(external.Get(), seven, 1, DISPATCH_PROPERTYGET), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(CallMethod(external.Get(), seven, 2), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(CallMethod(external.Get(), seven, 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);  // scripts do this
  ASSERT_EQ(logins.size(), 1u);
  logins.clear();

  // A value with no text form refuses the call and names the argument.
  std::vector<VARIANT> withNull = Texts({L"1", L"2", L"3", L"4", L"5", L"6"});
  VARIANT null;
  null.vt = VT_NULL;
  // Inserted at script position 2 of seven. After the reversal it sits at rgvarg index 7 - 1 - 2 =
  // 4, the index the error has to name.
  withNull.insert(withNull.begin() + 2, null);
  ScriptCall refused(withNull);
  UINT argumentError = 99;
  EXPECT_EQ(CallMethod(external.Get(), refused, 1, DISPATCH_METHOD, &argumentError), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argumentError, 4u);  // third in script order, fifth from the end
  EXPECT_TRUE(logins.empty());

  ::DestroyWindow(receiver_);
  // With the receiver gone, the call still reports S_OK, but no login is recorded.
  EXPECT_EQ(CallMethod(external.Get(), seven), S_OK);
  EXPECT_TRUE(logins.empty());
}

TEST_F(PageHostTest, UIHandlerShapesTheFrame) {
  ComPtr<PageUIHandler> handler = PageUIHandler::Create(receiver_);
  ComPtr<IDispatch> asDispatch;
  ComPtr<winlib::IBrowserUIHandler> asHandler;
  ComPtr<IDocHostUIHandler> native;
  // The handler is reached as IDispatch and as winlib's handler interface, but not as
  // IDocHostUIHandler, which the host site answers for, as the last test shows.
  EXPECT_EQ(handler.As(IID_IDispatch, asDispatch), S_OK);
  EXPECT_EQ(handler.As(winlib::IID_IBrowserUIHandler, asHandler), S_OK);
  EXPECT_EQ(handler.As(IID_IDocHostUIHandler, native), E_NOINTERFACE);
  // The handler's interface is the object itself, and it has no type information either.
  EXPECT_EQ(static_cast<IUnknown*>(asHandler.Get()), static_cast<IUnknown*>(asDispatch.Get()));
  UINT count = 5;
  EXPECT_EQ(handler->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);

  DWORD flags = DOCHOSTUIFLAG_DIALOG;
  DWORD doubleClick = DOCHOSTUIDBLCLK_SHOWCODE;
  EXPECT_EQ(handler->GetHostInfo(&flags, &doubleClick), S_OK);
  // The flags passed in are kept and bits 4 and 8 are added; the double-click action is set to 0.
  EXPECT_EQ(flags, static_cast<DWORD>(DOCHOSTUIFLAG_DIALOG | 4 | 8));
  EXPECT_EQ(doubleClick, 0u);

  HRESULT result = E_FAIL;
  // Gives S_OK with S_FALSE in its result, while ShowUI and TranslateAccelerator leave the result
  // as the caller set it.
  EXPECT_EQ(handler->ShowContextMenu(0, 1, 2, nullptr, nullptr, &result), S_OK);
  EXPECT_EQ(result, S_FALSE);
  result = E_FAIL;
  EXPECT_EQ(handler->ShowUI(0, nullptr, nullptr, nullptr, nullptr, &result), S_OK);
  EXPECT_EQ(result, E_FAIL) << "left as the host set it";
  EXPECT_EQ(handler->TranslateAccelerator(0, WM_KEYDOWN, VK_TAB, 0, nullptr, 0, &result), S_FALSE);
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(handler->HideUI(), S_OK);
  EXPECT_EQ(handler->UpdateUI(), S_OK);
  EXPECT_EQ(handler->EnableModeless(VARIANT_TRUE), S_OK);
  EXPECT_EQ(handler->OnDocWindowActivate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(handler->OnFrameWindowActivate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(handler->ResizeBorder(0, 0, 1, 1, nullptr, VARIANT_TRUE), S_OK);
  BSTR key = nullptr;
  IUnknown* replacement = nullptr;
  BSTR url = nullptr;
  // Each of these returns S_FALSE and leaves its out pointer null.
  EXPECT_EQ(handler->GetOptionKeyPath(&key, 0), S_FALSE);
  EXPECT_EQ(handler->GetDropTarget(nullptr, &replacement), S_FALSE);
  EXPECT_EQ(handler->TranslateUrl(0, nullptr, &url), S_FALSE);
  EXPECT_EQ(handler->FilterDataObject(nullptr, &replacement), S_FALSE);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(replacement, nullptr);
  EXPECT_EQ(url, nullptr);
}

TEST_F(PageHostTest, EachGetExternalMakesANewObjectAndTheHandlerKeepsTheLast) {
  ComPtr<PageUIHandler> handler = PageUIHandler::Create(receiver_);
  ComPtr<IDispatch> first;
  ComPtr<IDispatch> second;
  EXPECT_EQ(handler->GetExternal(first.Put()), S_OK);
  EXPECT_EQ(handler->GetExternal(second.Put()), S_OK);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(static_cast<IDispatch*>(handler->LastExternal()), second.Get());
  // first: ours only; second: ours and the handler's.
  EXPECT_EQ(first->AddRef(), 2u);
  first->Release();
  EXPECT_EQ(second->AddRef(), 3u);
  second->Release();
  // Dropping the handler releases its reference to the last external, leaving only ours.
  handler.Reset();
  EXPECT_EQ(second->AddRef(), 2u);
  second->Release();

  // The external object still sends to the receiver after the handler that made it is gone.
  ScriptCall seven(Texts({L"1", L"2", L"3", L"4", L"5", L"6", L"7"}));
  EXPECT_EQ(CallMethod(second.Get(), seven), S_OK);
  EXPECT_EQ(logins.size(), 1u) << "the external object is bound to the main window";
}

TEST_F(PageHostTest, PageHostOnTheBrowserControl) {
  // A STATIC popup window stands in for the main window.
  HWND main = ::CreateWindowExA(0, "STATIC", "main", WS_POPUP, 0, 0, 1024, 640, nullptr, nullptr,
                                ::GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(main, nullptr);
  // The host starts hidden, as a child of the main window.
  HWND host = CreateBrowserHost(main);
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(::IsWindowVisible(host));
  EXPECT_EQ(::GetParent(host), main);
  ComPtr<IWebBrowser2> browser = HostedBrowser(host);
  ASSERT_TRUE(browser);

  ComPtr<PageUIHandler> handler = PageUIHandler::Create(receiver_);
  EXPECT_TRUE(AttachPageUIHandler(host, handler.Get()));
  // Attaching to a window that is not a browser host fails.
  EXPECT_FALSE(AttachPageUIHandler(main, handler.Get()));

  // Wine's control never asks for these: play its part.
  ComPtr<winlib::IBrowserHostWindow> hostWindow;
  ASSERT_EQ(winlib::AxGetHost(host, hostWindow), S_OK);
  ComPtr<IDocHostUIHandler> site;
  ASSERT_EQ(hostWindow.As(IID_IDocHostUIHandler, site), S_OK);
  DOCHOSTUIINFO info{};
  info.cbSize = sizeof info;
  EXPECT_EQ(site->GetHostInfo(&info), S_OK);
  // The site's host info gives no 3D border and no scroll bars.
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO));
  EXPECT_EQ(site->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(site->ShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);
  ComPtr<IDispatch> external;
  // The site's external object comes from the attached handler, so a call through it reaches the
  // receiver.
  ASSERT_EQ(site->GetExternal(external.Put()), S_OK);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(L"LoginGameClient");
  EXPECT_EQ(external->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  ScriptCall seven(Texts({L"1", L"2", L"3", L"4", L"5", L"6", L"s9"}));
  EXPECT_EQ(CallMethod(external.Get(), seven, id), S_OK);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0][6], L"s9");

  EXPECT_TRUE(NavigateBrowser(browser.Get(), "about:blank"));
  // A null browser is refused.
  EXPECT_FALSE(NavigateBrowser(nullptr, "about:blank"));
  // No HTML engine here, so no document: the notice is skipped, quietly.
  EXPECT_FALSE(ShowOfflineNotice(browser.Get()));
  EXPECT_FALSE(ShowOfflineNotice(nullptr));

  // All our references go before the host window is destroyed, so the count below shows only what
  // the host still held.
  external.Reset();
  site.Reset();
  hostWindow.Reset();
  browser.Reset();
  ::DestroyWindow(host);
  // The host let go of the handler with its window.
  EXPECT_EQ(handler->AddRef(), 2u);
  handler->Release();
  ::DestroyWindow(main);
}

}  // namespace
