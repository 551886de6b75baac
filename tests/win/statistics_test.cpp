/*
 * Tests the statistics sender against a local web service whose access log the tests tail. Each
 * test starts a StatisticsSender, reports or enqueues addresses, waits for the expected log lines
 * and stops the sender. Expected lines are whole lines built by Request, so a wrong order, an
 * extra report or a missing report each fails a comparison. SilentHost accepts a TCP connection
 * and never answers, which holds the sender inside a request while a test times Stop. Start must
 * succeed before anything is reported.
 */
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "UpdateTestSupport_win.h"
#include "launcher/update/statistics/StatisticsSender_win.h"

namespace {

constexpr char kStatisticsRequest[] = "GET /WebApi/svn_pay/LoginStatistics.aspx?";

// Builds an expected access-log line: Request("type=1&ver=2.6") gives the statistics prefix, then
// that query, then a blank and the status 200.
std::string Request(const std::string& query) { return kStatisticsRequest + query + " 200"; }

TEST(StatisticsSender, EachEventOnceWithItsExactQuery) {
  AccessLogTail log("statistics.log");
  StatisticsSender sender;
  ASSERT_TRUE(sender.Start());
  bool updateSent = false, clientStartSent = false;
  // Update, play, end the game, play again: one report of each kind.
  ReportStatisticsOnce(&sender, 1, updateSent, kStatisticsUpdateStarted, "s12");
  ReportStatisticsOnce(&sender, 1, clientStartSent, kStatisticsClientStarted, "s12");
  // The repeated calls find their flag already set, so they add no line and the log must hold just
  // the two reports.
  ReportStatisticsOnce(&sender, 1, updateSent, kStatisticsUpdateStarted, "s12");
  ReportStatisticsOnce(&sender, 1, clientStartSent, kStatisticsClientStarted, "s12");
  EXPECT_TRUE(updateSent);
  EXPECT_TRUE(clientStartSent);

  // Waits up to 10 s for two lines; the result is replaced below after the pause.
  std::vector<std::string> lines = log.WaitForLines(2, 10000);
  ::Sleep(300);  // anything sent by mistake would arrive by now
  // Reading again after the pause lets a third, unwanted report make the comparison fail.
  lines = log.Lines();
  // The update report appears as type=2 and the client start as type=1, in the order they were
  // made, each with ver=2.6 and the server id.
  EXPECT_EQ(lines,
            (std::vector<std::string>{Request("type=2&ver=2.6&serverid=s12"), Request("type=1&ver=2.6&serverid=s12")}));
  EXPECT_TRUE(sender.Stop());
}

TEST(StatisticsSender, AddressesAsTheServiceSeesThem) {
  AccessLogTail log("statistics.log");
  StatisticsSender sender;
  ASSERT_TRUE(sender.Start());
  // An empty server id leaves serverid out of the query altogether, as the first expected line
  // shows.
  ReportStatistics(sender, kStatisticsClientStarted, "");
  ReportStatistics(sender, kStatisticsUpdateStarted, "s1 &x=#%+\xB7\xFE");
  std::vector<std::string> lines = log.WaitForLines(2, 10000);
  // Each reserved or non-ASCII byte of the id is escaped as %XX: blank to %20, & to %26, = to %3D,
  // # to %23, % to %25, + to %2B, and the bytes \xB7 and \xFE to %B7 and %FE.
  EXPECT_EQ(lines, (std::vector<std::string>{Request("type=1&ver=2.6"),
                                             Request("type=2&ver=2.6&serverid=s1%20%26x%3D%23%25%2B%B7%FE")}));
}

TEST(StatisticsSender, SecureAddressesGoOverTlsWithATrustedCertificateOnly) {
  AccessLogTail trusted("tls.log");
  AccessLogTail untrusted("untrusted-tls.log");
  StatisticsSender sender;
  ASSERT_TRUE(sender.Start());
  const std::string path = "/WebApi/svn_pay/LoginStatistics.aspx?type=1&ver=2.6";
  // Whole addresses can be enqueued directly; both go to the same path and differ only in their
  // base and their serverid value.
  ASSERT_TRUE(sender.Enqueue(SecureDownloads(false) + path + "&serverid=untrusted"));
  ASSERT_TRUE(sender.Enqueue(SecureDownloads(true) + path + "&serverid=trusted"));
  // The trusted server's log must hold exactly its one request.
  EXPECT_EQ(trusted.WaitForLines(1, 10000), (std::vector<std::string>{Request("type=1&ver=2.6&serverid=trusted")}));
  // The untrusted server never got a request: the handshake failed before it.
  EXPECT_TRUE(untrusted.Lines().empty());
  EXPECT_TRUE(sender.Stop());
}

TEST(StatisticsSender, NothingWhenTheSettingsSayNo) {
  AccessLogTail log("statistics.log");
  StatisticsSender sender;
  ASSERT_TRUE(sender.Start());
  bool sent = false;
  // A setting of 0 and a null sender each keep the report from going out: the flag stays false and
  // nothing is queued.
  ReportStatisticsOnce(&sender, 0, sent, kStatisticsClientStarted, "s12");
  ReportStatisticsOnce(nullptr, 1, sent, kStatisticsClientStarted, "s12");
  EXPECT_FALSE(sent);
  EXPECT_EQ(sender.Pending(), 0u);
  ::Sleep(300);
  EXPECT_TRUE(log.Lines().empty());
}

// A host that takes the connection and never answers.
class SilentHost {
 public:
  // Listens on loopback with sin_port left 0, so the system picks a free port, which getsockname
  // then reads back. On any failure port_ stays 0, and the test checks for that before using it.
  // WSAStartup here is paired with WSACleanup in the destructor.
  SilentHost() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentHost() {
    // The accepted socket stays open until destruction, so the sender's connection is held without
    // an answer for the whole test.
    if (accepted_ != INVALID_SOCKET) ::closesocket(accepted_);
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    ::WSACleanup();
  }
  int Port() const { return port_; }
  // True once a client connected (within `timeoutMs`).
  bool AcceptWithin(DWORD timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener_, &set);
    // Splits milliseconds into seconds and microseconds: 5000 gives {5, 0} and 1500 gives {1,
    // 500000}.
    timeval wait{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    // select ignores its first argument on Windows. A result of 1 means the listener is readable,
    // that is, a connection is waiting to be accepted.
    if (::select(0, &set, nullptr, nullptr, &wait) != 1) return false;
    accepted_ = ::accept(listener_, nullptr, nullptr);
    return accepted_ != INVALID_SOCKET;
  }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET accepted_ = INVALID_SOCKET;
  int port_ = 0;
};

TEST(StatisticsSender, StopIsBoundedWhileTheHostIsSilent) {
  SilentHost host;
  ASSERT_NE(host.Port(), 0);
  StatisticsSender sender;
  ASSERT_TRUE(sender.Start());
  char url[128];
  std::snprintf(url, sizeof url, "http://127.0.0.1:%d/WebApi/svn_pay/LoginStatistics.aspx?type=1&ver=2.6", host.Port());
  ASSERT_TRUE(sender.Enqueue(url));
  // Once the connection is accepted, the first request is in flight against a host that will not
  // answer.
  ASSERT_TRUE(host.AcceptWithin(5000));
  ::Sleep(100);  // the request is now waiting for an answer that never comes
  // A second address waits behind the stuck one, so Stop also faces pending work.
  sender.Enqueue(url);

  ULONGLONG before = ::GetTickCount64();
  // Stop is timed with the tick counter; it must return within 1500 ms and leave the thread ended.
  sender.Stop();
  ULONGLONG took = ::GetTickCount64() - before;
  std::printf("stop while the host is silent: %llu ms\n", took);
  // Without the bound, the sender would wait for the service's time-outs (minutes).
  EXPECT_LT(took, 1500u);
  EXPECT_TRUE(sender.HasEnded());
}

TEST(StatisticsSender, IdleStopEndsTheThreadByItself) {
  StatisticsSender sender;
  ASSERT_TRUE(sender.Start());
  ::Sleep(50);
  EXPECT_TRUE(sender.Stop());
  EXPECT_TRUE(sender.HasEnded());
  // Stop on an idle sender returns true, and returns true again once the thread has already ended.
  EXPECT_TRUE(sender.Stop());  // a second stop is harmless
}

}  // namespace
