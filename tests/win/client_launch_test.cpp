#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/LauncherSettings.h"
#include "launcher/base/LoginArguments.h"
#include "launcher/system/ClientLaunchBlock_win.h"
#include "launcher/system/ClientLaunchLayout.h"
#include "launcher/system/GameClientLaunch_win.h"
#include "TestFiles_win.h"
#include "winlib/Handles_win.h"

namespace {

constexpr char kStandInClass[] = "ZorvathClientStandIn";

// Used both for filling and in Expected, so the URL fields match on both sides.
PortalAddresses Settings() {
  PortalAddresses s;
  s.PayUrl1 = "http://127.0.0.1:18601/pay1";
  s.HomeUrl = "http://127.0.0.1:18601/";
  s.AntiAddictionUrl = "http://127.0.0.1:18601/aa";
  s.ServiceUrl = "http://127.0.0.1:18601/service";
  return s;
}

// Seven login fields in order; only the host varies, and the last, "s12", is what the fill hands
// back as the server id.
LoginArguments Arguments(const wchar_t* host) {
  return LoginArguments{{L"player01", host, L"8000", L"42", L"five", L"token-six", L"s12"}};
}

// Only the number of this handle is used: Expected puts the same value in WindowHandle, and the
// report gives it back as decimal text.
const HWND kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x0001022A));

// The host is passed as it should come out of resolution; an empty string is what a host that did
// not resolve leaves.
ClientLaunchFields Expected(const char* resolved) {
  ClientLaunchFields f;
  f.Argument1 = "player01";
  f.HostAddress = resolved;
  f.Argument3 = "8000";
  f.Argument4 = "42";
  f.Argument5 = "five";
  f.Argument6 = "token-six";
  f.ServerId = "s12";
  f.ExecutablePath = "C:\\Zorvath\\LoginTarn.exe";
  f.Version = "2.6";
  f.WindowHandle = 0x0001022A;
  PortalAddresses s = Settings();
  f.PayUrl1 = s.PayUrl1;
  f.HomeUrl = s.HomeUrl;
  f.AntiAddictionUrl = s.AntiAddictionUrl;
  f.ServiceUrl = s.ServiceUrl;
  return f;
}

// Two lowercase hex digits per byte, so a failed comparison shows every differing byte; the
// three-char buffer holds both digits and the terminator.
std::string Hex(const unsigned char* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// Keeps the trailing backslash; with no backslash in the path, find_last_of gives npos, npos + 1
// wraps to 0, and the result is empty.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\') + 1);
}

// The value runs to the next newline, or to the end when none follows, since substr clamps the
// oversized count.
std::string ReportValue(const std::string& report, const std::string& key) {
  size_t at = report.find(key + "=");
  if (at == std::string::npos) return "(absent)";
  size_t start = at + key.size() + 1;
  return report.substr(start, report.find('\n', start) - start);
}

// Polls up to 200 × 50 ms, about ten seconds, until the report can be read.
bool WaitForReport(const std::string& path, std::string& report) {
  for (int i = 0; i < 200; ++i) {
    if (ReadWholeFile(path, report)) return true;
    ::Sleep(50);
  }
  return false;
}

// Ends the running stand-in through its window; true once it is gone.
bool EndStandIn() {
  HWND window = ::FindWindowExA(HWND_MESSAGE, nullptr, kStandInClass, nullptr);
  if (window == nullptr) return false;
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < 200; ++i) {
    if (::FindWindowExA(HWND_MESSAGE, nullptr, kStandInClass, nullptr) == nullptr) return true;
    ::Sleep(50);
  }
  return false;
}

class ClientLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(block_.Map());
    view_ = block_.View();
    ASSERT_NE(view_, nullptr);
    // Bytes the code under test leaves alone stay 0xCC, which NoViewOrNoArgumentsWritesNothing
    // checks.
    std::memset(view_, 0xCC, kClientLaunchBlockSize);
  }
  ClientLaunchBlock block_;
  unsigned char* view_ = nullptr;
};

TEST_F(ClientLaunchTest, FillWritesTheExactBytes) {
  LoginArguments arguments = Arguments(L"127.0.0.1");
  std::string serverId = "old";
  // serverId starts as "old" to show that the fill overwrites it with the arguments' last field.
  ASSERT_TRUE(FillClientLaunchBlock(view_, &arguments, Settings(), "C:\\Zorvath\\LoginTarn.exe", kWindow, serverId));
  EXPECT_EQ(serverId, "s12");

  unsigned char expected[kClientLaunchBlockSize];
  EncodeClientLaunchBlock(Expected("127.0.0.1"), expected);
  EXPECT_EQ(Hex(view_, kClientLaunchBlockSize), Hex(expected, sizeof expected));
  // A few bytes spelled out, independent of the encoder.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(view_), 4), std::string("\x03s12", 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(view_ + 31), 10), std::string("\x09"
                                                                              "127.0.0.1",
                                                                              10));
  // 8000 is 0x1F40, stored low byte first: 0x40 at 48, 0x1F at 49.
  EXPECT_EQ(view_[48] | view_[49] << 8, 8000);
  EXPECT_EQ(view_[51], 1);
  // Bytes 488 to 490 hold 0x0001022A low byte first: 0x2A, 0x02, 0x01.
  EXPECT_EQ(view_[488], 0x2A);
  EXPECT_EQ(view_[489], 0x02);
  EXPECT_EQ(view_[490], 0x01);
}

TEST_F(ClientLaunchTest, AddressThatDoesNotResolveLeavesItsFieldEmpty) {
  // An empty host and a name under the reserved .invalid domain both fail to resolve; the fill
  // still succeeds, with an empty host field.
  for (const wchar_t* host : {L"", L"no-such-host.invalid"}) {
    LoginArguments arguments = Arguments(host);
    std::string serverId;
    ASSERT_TRUE(FillClientLaunchBlock(view_, &arguments, Settings(), "C:\\Zorvath\\LoginTarn.exe", kWindow, serverId));
    unsigned char expected[kClientLaunchBlockSize];
    EncodeClientLaunchBlock(Expected(""), expected);
    EXPECT_EQ(Hex(view_, kClientLaunchBlockSize), Hex(expected, sizeof expected));
  }
  char buffer[20] = "untouched";
  EXPECT_FALSE(ResolveHostAddress("no-such-host.invalid", buffer));
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_TRUE(ResolveHostAddress("127.0.0.1", buffer));
  EXPECT_STREQ(buffer, "127.0.0.1");
}

TEST_F(ClientLaunchTest, NoViewOrNoArgumentsWritesNothing) {
  LoginArguments arguments = Arguments(L"127.0.0.1");
  std::string serverId;
  EXPECT_FALSE(FillClientLaunchBlock(nullptr, &arguments, Settings(), "x", kWindow, serverId));
  EXPECT_EQ(serverId, "s12") << "the update check still learns the chosen server";
  serverId = "kept";
  // Without arguments nothing is written: serverId keeps its value and byte 0 is still 0xCC.
  EXPECT_FALSE(FillClientLaunchBlock(view_, nullptr, Settings(), "x", kWindow, serverId));
  EXPECT_EQ(serverId, "kept");
  EXPECT_EQ(view_[0], 0xCC);
}

TEST_F(ClientLaunchTest, StandInClientReadsBackWhatTheLauncherWrote) {
  ScratchFolder scratch("client-launch");
  std::string reportPath = scratch / "report.txt";
  ::SetEnvironmentVariableA("CLIENT_STAND_IN_REPORT", reportPath.c_str());
  LoginArguments arguments = Arguments(L"127.0.0.1");
  std::string serverId;
  ASSERT_TRUE(FillClientLaunchBlock(view_, &arguments, Settings(), "C:\\Zorvath\\LoginTarn.exe", kWindow, serverId));
  std::string written = Hex(view_, kClientLaunchBlockSize);

  // From Vista on (Wine reports 6.1): through "runas", the process id stays unknown.
  unsigned long processId = 0;
  ASSERT_TRUE(StartGameClient(ProgramFolder(), true, processId));
  EXPECT_EQ(processId, 0u);
  std::string report;
  ASSERT_TRUE(WaitForReport(reportPath, report));
  EXPECT_EQ(ReportValue(report, "bytes"), written);
  EXPECT_EQ(ReportValue(report, "ServerId"), "s12");
  EXPECT_EQ(ReportValue(report, "HostAddress"), "127.0.0.1");
  EXPECT_EQ(ReportValue(report, "Port"), "8000");
  EXPECT_EQ(ReportValue(report, "Argument4"), "42");
  EXPECT_EQ(ReportValue(report, "WindowHandle"), std::to_string(0x0001022A));
  EXPECT_EQ(ReportValue(report, "ServiceUrl"), "http://127.0.0.1:18601/service");
  EXPECT_TRUE(EndStandIn());

  // Before Vista: a direct start whose process id is kept.
  ::DeleteFileA(reportPath.c_str());
  // The first run's report was deleted just before, so the wait cannot pick up the old one.
  ASSERT_TRUE(StartGameClient(ProgramFolder(), false, processId));
  EXPECT_NE(processId, 0u);
  ASSERT_TRUE(WaitForReport(reportPath, report));
  EXPECT_EQ(ReportValue(report, "pid"), std::to_string(processId));
  EXPECT_EQ(ReportValue(report, "bytes"), written);
  winlib::UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
  ASSERT_TRUE(process.Valid());
  EXPECT_TRUE(EndStandIn());
  EXPECT_EQ(::WaitForSingleObject(process.Get(), 5000), WAIT_OBJECT_0);
  ::SetEnvironmentVariableA("CLIENT_STAND_IN_REPORT", nullptr);
}

TEST(GameClientStart, MissingClientIsNotStarted) {
  ScratchFolder empty("no-client");
  // 77 shows that a failed start, in either mode, leaves processId unchanged.
  unsigned long processId = 77;
  EXPECT_FALSE(StartGameClient(empty.Path(), false, processId));
  EXPECT_FALSE(StartGameClient(empty.Path(), true, processId));
  EXPECT_EQ(processId, 77u);
}

TEST(ClientLaunchBlockOwner, SharesTheNamedBlockAndReleasesMappingAndViewTogether) {
  {
    ClientLaunchBlock block;
    ASSERT_TRUE(block.Map());
    // Written through the owner's view, read back through a separate mapping opened by the block's
    // name.
    block.View()[kClientLaunchBlockSize - 1] = 0x5A;
    winlib::UniqueKernelHandle other(::OpenFileMappingA(FILE_MAP_READ, FALSE, kClientLaunchBlockName));
    ASSERT_TRUE(other);
    winlib::UniqueMappedView view(::MapViewOfFile(other.Get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_TRUE(view);
    EXPECT_EQ(static_cast<const unsigned char*>(view.Get())[kClientLaunchBlockSize - 1], 0x5A);
  }
  // Nothing of the block is left once its owner is gone.
  winlib::UniqueKernelHandle left(::OpenFileMappingA(FILE_MAP_READ, FALSE, kClientLaunchBlockName));
  // Every handle and view, the owner's and the test's, was closed at the end of the scope, so the
  // name no longer opens.
  EXPECT_FALSE(left);

  ClientLaunchBlock twice;
  ASSERT_TRUE(twice.Map());
  // Mapping an already mapped block succeeds again; a single Unmap then clears both the view and
  // the name.
  ASSERT_TRUE(twice.Map());
  twice.Unmap();
  EXPECT_EQ(twice.View(), nullptr);
  winlib::UniqueKernelHandle after(::OpenFileMappingA(FILE_MAP_READ, FALSE, kClientLaunchBlockName));
  EXPECT_FALSE(after);
}

}  // namespace
