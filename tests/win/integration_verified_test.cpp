// The update road acts only on bytes it could trust: secure downloads with certificates the
// system trusts, with the real window, queue, apply thread and site.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "LauncherUnderTest_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/Messages.h"
#include "launcher/update/flow/StuckDownload.h"

namespace {

std::string Utf8(const std::wstring& text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size : 1, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
  return bytes.c_str();
}

class VerifiedRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EndStandIns(5000));
    ::DeleteFileA(launcher_.LocalRecordPath().c_str());
    for (const char* name : {"Data\\a.txt", "Data\\b.txt", "client-a.7z", "client-b.7z"}) {
      ::DeleteFileA(Path(name).c_str());
    }
  }
  void TearDown() override {
    EndStandIns(5000);
    probe_.Updates().SetStuckDownloadPeriod(kStuckDownloadPeriodMs);
    launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded);
  }

  std::string Path(const std::string& relative) const { return launcher_.Directory() + relative; }
  bool Exists(const std::string& relative) const {
    return ::GetFileAttributesA(Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Logs in with a list naming one package at `url`; the package keeps failing, so the
  // player is asked, and Cancel goes back to the login page. The box's text.
  std::wstring RefusedPackage(const std::string& url, const std::string& size) {
    probe_.Updates().SetStuckDownloadPeriod(2500);
    if (!launcher_.PublishList("[Stage0_All]\r\n0=r|" + url + "|" + size + "\r\n")) return L"(list not fetched)";
    MessageBoxAnswerer answerer(IDCANCEL);
    if (launcher_.Login() != S_OK) return L"(login refused)";
    if (!launcher_.Loop().PumpUntil([&] { return answerer.Answered(0); }, 20000)) return L"(no box)";
    launcher_.WaitForListFetched(10000);
    return answerer.Text();
  }

  LauncherUnderTest& launcher_ = LauncherUnderTest::Get();
  LauncherWindowProbe& probe_ = launcher_.Probe();
};

TEST_F(VerifiedRoad, PackagesOverHttpsInstallOnlyFromATrustedServer) {
  AccessLogTail trusted("tls.log");
  AccessLogTail untrusted("untrusted-tls.log");
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=s0|" + SecureDownloads(true) + "/packages/client-a.7z|" +
                                    ListedSize("client-a.7z") + "\r\n"));
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  EXPECT_TRUE(Exists("Data\\a.txt"));
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "s0");
  EXPECT_EQ(trusted.WaitForLines(1, 5000), (std::vector<std::string>{"GET /packages/client-a.7z 200"}));
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));

  // A certificate of an authority the system does not trust: never fetched, never installed,
  // and the player is told why.
  std::wstring box = RefusedPackage(SecureDownloads(false) + "/packages/client-b.7z", ListedSize("client-b.7z"));
  EXPECT_NE(box.find(L"无法与更新服务器建立可信的安全连接,更新包client-b.7z"), std::wstring::npos) << Utf8(box);
  EXPECT_TRUE(untrusted.Lines().empty());
  EXPECT_FALSE(Exists("Data\\b.txt"));
  EXPECT_FALSE(Exists("client-b.7z"));
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "s0");
  EXPECT_EQ(probe_.LayoutMode(), kLoginLayout);

  // A trusted server that redirects to plain HTTP: the bytes would not be the ones TLS vouched for.
  AccessLogTail plain("downloads.log");
  box = RefusedPackage(SecureDownloads(true) + "/to-plain/packages/client-b.7z", ListedSize("client-b.7z"));
  EXPECT_NE(box.find(L"可信的安全连接"), std::wstring::npos) << Utf8(box);
  EXPECT_FALSE(Exists("Data\\b.txt"));
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "s0");
}

}  // namespace
