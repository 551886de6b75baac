/*
 * Checks the winlib pieces that window code rests on: handle and BSTR owners, ANSI/UTF-16
 * conversion under code page 936, a Window attached to its HWND from WM_CREATE until its final
 * message, superclassing a system class, and the MessageLoop's filter order, swallowing and idle
 * handlers. RecordingWindow records the two private WM_APP messages it handles itself and passes
 * all others on. Tests that create windows or loops initialise AppModule first and terminate it
 * afterwards, either through the WinlibTest fixture or by hand.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "winlib/AnsiText_win.h"
#include "winlib/Handles_win.h"
#include "winlib/MessageLoop_win.h"
#include "winlib/Module_win.h"
#include "winlib/OleOwners_win.h"
#include "winlib/Window_win.h"

namespace {

constexpr UINT kPing = WM_APP + 1;
constexpr UINT kSwallowed = WM_APP + 2;

class RecordingWindow : public winlib::Window {
 public:
  std::vector<UINT> seen;
  HWND hwndAtCreate = nullptr;
  // Set by OnFinalMessage, which is how the tests see that the last message reached the object.
  bool finalCalled = false;

  bool CreatePopup() {
    RegisterWindowClass("winlib.test.window", 0, nullptr, nullptr, nullptr, nullptr);
    return Create("winlib.test.window", nullptr, 0, 0, 100, 100, "t", WS_POPUP, 0, nullptr) != nullptr;
  }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Recording the handle here proves it is already attached while WM_CREATE is handled.
    if (msg == WM_CREATE) hwndAtCreate = Hwnd();
    if (msg == kPing || msg == kSwallowed) {
      seen.push_back(msg);
      // Answering 0 without DefaultHandling keeps these private messages away from the default
      // procedure.
      return 0;
    }
    return DefaultHandling(msg, wParam, lParam);
  }
  void OnFinalMessage(HWND) override { finalCalled = true; }
};

class WinlibTest : public ::testing::Test {
 protected:
  void SetUp() override { winlib::AppModule::Init(::GetModuleHandleA(nullptr)); }
  void TearDown() override { winlib::AppModule::Term(); }
};

TEST_F(WinlibTest, OwnerTypesReleaseOnce) {
  HANDLE raw = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD flags = 0;
  {
    winlib::UniqueKernelHandle event(raw);
    winlib::UniqueKernelHandle moved(std::move(event));
    EXPECT_FALSE(event.Valid());
    EXPECT_EQ(moved.Get(), raw);
    EXPECT_TRUE(::GetHandleInformation(raw, &flags));
  }
  // GetHandleInformation fails on a closed handle, so this shows that the move left exactly one
  // owner and that it closed the event at scope end.
  EXPECT_FALSE(::GetHandleInformation(raw, &flags));

  winlib::UniqueKernelHandle released(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  // Release gives ownership back, so the test closes the handle itself.
  HANDLE kept = released.Release();
  EXPECT_FALSE(released.Valid());
  EXPECT_TRUE(::GetHandleInformation(kept, &flags));
  ::CloseHandle(kept);

  winlib::UniqueFileHandle file;
  EXPECT_FALSE(file.Valid());  // INVALID_HANDLE_VALUE is "none" for files
}

// The BSTR's own length must cover the whole text: a shorter buffer written past its end
// corrupted the heap of the launcher that navigated its page to a long address.
TEST(OwnerTypes, BstrFromAnsiHoldsTheWholeText) {
  ASSERT_EQ(::GetACP(), 936u) << "the tests run with the Chinese system code page";
  struct Case {
    const char* text;
    std::wstring expected;
  };
  const Case cases[] = {
      {"", L""},
      {"about:blank", L"about:blank"},
      {"http://127.0.0.1:18601/client/index/gid/42?pos=77&rnd=12345&code=ABCDEF0123456789",
       L"http://127.0.0.1:18601/client/index/gid/42?pos=77&rnd=12345&code=ABCDEF0123456789"},
      {"\xD6\xD0\xCE\xC4/a b", L"\u4E2D\u6587/a b"},
  };
  for (const Case& c : cases) {
    winlib::UniqueBstr text = winlib::BstrFromAnsi(c.text);
    ASSERT_NE(text.Get(), nullptr) << c.text;
    // SysStringLen counts UTF-16 units, not ANSI bytes: the last case has 8 bytes but expects 6
    // units.
    EXPECT_EQ(::SysStringLen(text.Get()), c.expected.size()) << c.text;
    EXPECT_EQ(std::wstring(text.Get(), ::SysStringLen(text.Get())), c.expected) << c.text;
  }
  // A null text gives no BSTR at all rather than an empty one.
  EXPECT_EQ(winlib::BstrFromAnsi(nullptr).Get(), nullptr);
}

TEST(AnsiText, BothWaysInTheSystemCodePage) {
  ASSERT_EQ(::GetACP(), 936u) << "the tests run with the Chinese system code page";
  struct Case {
    const char* ansi;
    const wchar_t* wide;
  } cases[] = {
      {"", L""},
      {"D:\\BrannockZorvath\\", L"D:\\BrannockZorvath\\"},
      {"\xD6\xD0\xCE\xC4/a b", L"\u4E2D\u6587/a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(winlib::WideFromAnsi(c.ansi), c.wide) << c.ansi;
    EXPECT_EQ(winlib::AnsiFromWide(c.wide), c.ansi) << c.ansi;
  }
  // The cast selects the pointer overload for the null case.
  EXPECT_EQ(winlib::WideFromAnsi(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(winlib::AnsiFromWide(nullptr), "");
}

TEST_F(WinlibTest, WindowAttachedFromCreationToFinalMessage) {
  RecordingWindow window;
  ASSERT_TRUE(window.CreatePopup());
  HWND hwnd = window.Hwnd();
  EXPECT_EQ(window.hwndAtCreate, hwnd);
  ::SendMessageA(hwnd, kPing, 0, 0);
  EXPECT_EQ(window.seen, std::vector<UINT>{kPing});
  ::DestroyWindow(hwnd);
  // DestroyWindow sends the destroy messages before it returns, so by now the object must be
  // detached and its final hook must have run.
  EXPECT_EQ(window.Hwnd(), nullptr);
  EXPECT_TRUE(window.finalCalled);
}

TEST_F(WinlibTest, SuperclassReachesTheSystemProcedure) {
  ASSERT_NE(winlib::Window::RegisterSuperclass("STATIC", "winlib.test.static"), 0);
  RecordingWindow window;
  ASSERT_NE(window.Create("winlib.test.static", nullptr, 0, 0, 50, 20, "label", WS_POPUP, 0, nullptr), nullptr);
  char text[16] = {};
  ::GetWindowTextA(window.Hwnd(), text, sizeof text);
  // The text comes back only if the messages the object passes to DefaultHandling reach STATIC's
  // own procedure, which stores the window text.
  EXPECT_STREQ(text, "label");
  ::SendMessageA(window.Hwnd(), kPing, 0, 0);
  EXPECT_EQ(window.seen.size(), 1u);
}

struct OrderFilter : winlib::MessageFilter {
  std::vector<int>* order;
  int id;
  bool swallow;
  bool PreTranslateMessage(MSG* msg) override {
    if (msg->message != kPing && msg->message != kSwallowed) return false;
    order->push_back(id);
    // Only a filter built with swallow set consumes a message, and only kSwallowed; returning true
    // stops the message there.
    return swallow && msg->message == kSwallowed;
  }
};

struct CountingIdle : winlib::IdleHandler {
  int calls = 0;
  HWND target = nullptr;
  bool OnIdle() override {
    ++calls;
    // Each idle pass posts the next step: first the ping, then the swallowed message, then a quit
    // with code 42 that ends Run.
    if (calls == 1) ::PostMessageA(target, kPing, 0, 0);
    if (calls == 2) ::PostMessageA(target, kSwallowed, 0, 0);
    if (calls == 3) ::PostQuitMessage(42);
    return false;
  }
};

TEST_F(WinlibTest, LoopRunsFiltersLastFirstAndIdleHandlers) {
  RecordingWindow window;
  ASSERT_TRUE(window.CreatePopup());
  winlib::MessageLoop loop;
  ASSERT_TRUE(winlib::AppModule::AddMessageLoop(&loop));
  EXPECT_EQ(winlib::AppModule::GetMessageLoop(), &loop);

  std::vector<int> order;
  // The {} value-initialises the fields, which have no initialisers of their own.
  OrderFilter first{};
  first.order = &order;
  first.id = 1;
  first.swallow = false;
  OrderFilter second{};
  second.order = &order;
  second.id = 2;
  second.swallow = true;
  CountingIdle idle;
  idle.target = window.Hwnd();
  EXPECT_TRUE(loop.AddMessageFilter(&first));
  EXPECT_TRUE(loop.AddMessageFilter(&second));
  // Adding a filter that is already present is refused.
  EXPECT_FALSE(loop.AddMessageFilter(&second));
  EXPECT_TRUE(loop.AddIdleHandler(&idle));

  EXPECT_EQ(loop.Run(), 42);
  // Ping went through both filters (last registered first) and was dispatched;
  // the swallowed message stopped at the second filter and never reached the window.
  EXPECT_EQ(order, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(window.seen, std::vector<UINT>{kPing});
  EXPECT_EQ(idle.calls, 3);

  EXPECT_TRUE(loop.RemoveMessageFilter(&first));
  EXPECT_FALSE(loop.RemoveMessageFilter(&first));
  EXPECT_TRUE(winlib::AppModule::RemoveMessageLoop());
  EXPECT_EQ(winlib::AppModule::GetMessageLoop(), nullptr);
}

TEST(MessageLoopRules, IdleMessages) {
  MSG msg{};
  for (UINT m :
       {static_cast<UINT>(WM_MOUSEMOVE), static_cast<UINT>(WM_NCMOUSEMOVE), static_cast<UINT>(WM_PAINT), 0x0118u}) {
    msg.message = m;
    EXPECT_FALSE(winlib::MessageLoop::IsIdleMessage(msg)) << m;
  }
  msg.message = WM_KEYDOWN;
  EXPECT_TRUE(winlib::MessageLoop::IsIdleMessage(msg));
}

TEST(ModuleState, TermDestroysWindowsStillAlive) {
  winlib::AppModule::Init(::GetModuleHandleA(nullptr));
  RecordingWindow window;
  ASSERT_TRUE(window.CreatePopup());
  HWND hwnd = window.Hwnd();
  // This test has no fixture: Term runs while the window is still alive, and it must destroy the
  // window and deliver its final message.
  winlib::AppModule::Term();
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_TRUE(window.finalCalled);
}

}  // namespace
