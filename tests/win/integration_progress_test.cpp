// What an update keeps and what it tells the player: every verified byte is kept, a link
// that keeps losing what it got is reported in time, and the speed line says what really
// moves. The real window, queue, apply thread, operator site and test server.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "DownloadRecorder_win.h"
#include "Endpoints.h"
#include "LauncherUnderTest_win.h"
#include "RootFixture_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/Messages.h"
#include "launcher/update/flow/StuckDownload.h"
#include "winlib/MessageLoop_win.h"

namespace {

// Base address of the operator site's downloads, ending in "/"; tests append "packages/..." to it
// to list an address directly instead of through ServedAs.
const std::string kSite = std::string(LOGINTARN_DOWNLOADS) + "/";

std::string Utf8(const std::wstring& text) {
  // The buffer is zeroed and its last byte is held back from the conversion, so the returned
  // string always ends within it.
  char bytes[1024] = {};
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes, sizeof bytes - 1, nullptr, nullptr);
  return bytes;
}

class KeptProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EndStandIns(5000));
    ::DeleteFileA(launcher_.LocalRecordPath().c_str());
    for (const char* name :
         {"Data\\a.txt", "Data\\b.txt", "Data\\patch-1.txt", "Data\\patch-2.txt", "Data\\pad-patch.bin"}) {
      ::DeleteFileA(Path(name).c_str());
    }
  }
  void TearDown() override {
    EndStandIns(5000);
    // Tests that shorten the stuck-download period, to 4000 or 2500 ms, get the standard one back
    // here so the next test is not judged by it.
    window_.UpdateRunner()->SetStuckDownloadPeriod(kStuckDownloadPeriodMs);
    launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded);
  }

  std::string Path(const std::string& relative) const { return launcher_.Directory() + relative; }
  // Returns the tag the local record holds for entry `key` of section Stage0, e.g. "1.0.1" for
  // entry 0 of the same-name test.
  std::string Recorded(const char* key) const { return launcher_.Recorded("Stage0", key); }
  std::string Read(const std::string& path) const {
    std::string bytes;
    // The result of ReadWholeFile is not checked, so a missing file shows up as a failed
    // comparison in the test, not here.
    ReadWholeFile(path, bytes);
    return bytes;
  }
  // Logs in and waits for the client; false (with the box's text) when a box came first.
  bool LogInAndPlay(std::wstring& box, DWORD timeoutMs = 30000) {
    // The answerer presses Cancel on any box; Answered(0) only reports, without waiting, whether
    // one was answered.
    MessageBoxAnswerer answerer(IDCANCEL);
    if (launcher_.Login() != S_OK) return false;
    std::string report;
    // The wait ends at the first of two events: a box answered, or the launcher window hidden with
    // the report at ReportPath readable.
    bool started = launcher_.Loop().PumpUntil(
        [&] {
          return answerer.Answered(0) ||
                 (!::IsWindowVisible(launcher_.Hwnd()) && ReadWholeFile(launcher_.ReportPath(), report));
        },
        timeoutMs);
    ::DeleteFileA(launcher_.ReportPath().c_str());
    // A box outranks a started client: its text goes to `box` and the result is false even if the
    // client also started.
    if (answerer.Answered(0)) {
      box = answerer.Text();
      return false;
    }
    return started;
  }

  LauncherUnderTest& launcher_ = LauncherUnderTest::Get();
  LauncherWindow& window_ = launcher_.Window();
};

// Both entries end in "patch.7z" and their downloads overlap; each Data file holding its own text
// shows neither package was installed from the other's bytes.
TEST_F(KeptProgress, TwoEntriesOfOneFileNameEachInstallTheirOwn) {
  // Entry 0 comes slowly, entry 1 at once; both are ".../patch.7z".
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=1.0.1|" + ServedAs("slow/1.0.1/patch.7z") + "\r\n1=1.0.2|" +
                                    ServedAs("packages/1.0.2/patch.7z") + "\r\n"));
  AccessLogTail bytes("bytes.log");
  std::wstring box;
  bool played = LogInAndPlay(box);
  // Printed only; no assertion rests on how many bytes were sent.
  long long sent = BytesOf(Served(bytes, "/slow/1.0.1/patch.7z")) + BytesOf(Served(bytes, "/packages/1.0.2/patch.7z"));
  std::cout << "FIGURE same-name: client started " << played << ", box \"" << Utf8(box) << "\", server sent " << sent
            << " bytes, patch-1 \"" << Read(Path("Data\\patch-1.txt")) << "\", patch-2 \""
            << Read(Path("Data\\patch-2.txt")) << "\"\n";
  ASSERT_TRUE(played) << Utf8(box);
  EXPECT_EQ(Read(Path("Data\\patch-1.txt")), "first patch\r\n");
  EXPECT_EQ(Read(Path("Data\\patch-2.txt")), "second patch\r\n");
  EXPECT_EQ(Recorded("0"), "1.0.1");
  EXPECT_EQ(Recorded("1"), "1.0.2");
}

TEST_F(KeptProgress, ServerIgnoringRangeBehindALinkThatDropsIsReportedInTime) {
  TestServer server;
  ASSERT_TRUE(server.Ready());
  // With a 4000 ms period the box is expected no sooner than 4000 ms and no later than 12000 ms
  // (period + 8000) after login.
  const ULONGLONG period = 4000;
  window_.UpdateRunner()->SetStuckDownloadPeriod(period);
  // The tick count makes the tag unique to this run, so Requests(tag) and BytesSent(tag) count
  // only its requests.
  const std::string tag = "norange-" + std::to_string(::GetTickCount64());
  // 12 << 20 is 12582912 bytes, the size given in the list entry; the path also carries 5 << 20,
  // 5242880.
  const std::string size = std::to_string(12 << 20);
  ASSERT_TRUE(
      launcher_.PublishList("[Stage0_All]\r\n0=r|" +
                            server.Url("/dropnorange/" + std::to_string(5 << 20) + "/" + size + "/" + tag + "/big.7z") +
                            "|" + size + "\r\n"));
  MessageBoxAnswerer answerer(IDCANCEL);
  ULONGLONG start = ::GetTickCount64();
  ASSERT_EQ(launcher_.Login(), S_OK);
  bool asked = launcher_.Loop().PumpUntil([&] { return answerer.Answered(0); }, static_cast<DWORD>(period + 8000));
  ULONGLONG took = ::GetTickCount64() - start;
  std::cout << "FIGURE no-range: asked " << asked << " after " << took << " ms, " << server.Requests(tag).size()
            << " requests, server sent " << server.BytesSent(tag) << " bytes, box \"" << Utf8(answerer.Text())
            << "\"\n";
  ASSERT_TRUE(asked) << "no box within " << period + 8000 << " ms";
  EXPECT_GE(took, period);
  EXPECT_NE(answerer.Text().find(L"big.7z"), std::wstring::npos) << Utf8(answerer.Text());
  // Cancel on the box leads back to a list fetch; the test ends only once that fetch has happened.
  ASSERT_TRUE(launcher_.WaitForListFetched(10000));
}

TEST_F(KeptProgress, GameWhoseDataFolderIsOnAnotherDriveIsUpdated) {
  REQUIRE_ROOT_FIXTURE(ReadRootFixture(OTHER_DRIVE_DIR ".state"));
  const std::string game = LinuxPathInWine(OTHER_DRIVE_GAME) + "\\";
  ASSERT_NE(::GetDriveTypeA("O:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "the fixture mapped no drive O:";
  ASSERT_TRUE(WriteWholeFile(game + "Data\\a.txt", "the old a"));
  const std::string saved = window_.UpdateRunner()->Paths().gameDirectory;
  // The game directory is switched to the other drive only for this login.
  window_.UpdateRunner()->SetGameDirectory(game);
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=j|" + ServedAs("packages/client-a.7z") + "\r\n"));
  std::wstring box;
  bool played = LogInAndPlay(box);
  // Restored before any ASSERT, since a failing ASSERT returns from the test and would leave the
  // runner on the other drive.
  window_.UpdateRunner()->SetGameDirectory(saved);
  std::string a = Read(game + "Data\\a.txt");
  std::cout << "FIGURE other-drive: client started " << played << ", box \"" << Utf8(box) << "\", Data\\a.txt \"" << a
            << "\"\n";
  ASSERT_TRUE(played) << Utf8(box);
  EXPECT_EQ(a, "client package a\r\n");
  // The same file read through drive O: shows the update wrote into the folder mapped there.
  EXPECT_EQ(Read("O:\\Data\\a.txt"), a);
  EXPECT_EQ(Recorded("0"), "j");
  // No staging folder is left on either drive, and nothing of the download.
  EXPECT_TRUE(FilesMatching(game, "~ltunpack").empty());
  EXPECT_TRUE(FilesMatching(game + "Data\\", "~ltunpack").empty());
  EXPECT_TRUE(FilesMatching(game + "~ltdownload\\", "entry*").empty());
}

TEST_F(KeptProgress, PackageWhoseAddressEndsInALongNameIsInstalled) {
  // The site's copy of client-a.7z under that name; its path is too long to be measured here.
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=long|" + kSite + "packages/" + std::string(217, 'n') + ".7z|" +
                                    ListedSize("client-a.7z") + "\r\n"));
  AccessLogTail bytes("bytes.log");
  std::wstring box;
  bool played = LogInAndPlay(box);
  std::cout << "FIGURE long-name: client started " << played << ", box \"" << Utf8(box) << "\", record 0 \""
            << Recorded("0") << "\", requests " << Served(bytes, "/packages/" + std::string(217, 'n') + ".7z").size()
            << "\n";
  ASSERT_TRUE(played) << Utf8(box);
  EXPECT_EQ(Read(Path("Data\\a.txt")), "client package a\r\n");
  EXPECT_EQ(Recorded("0"), "long");
}

// A damaged package is fetched again after Retry; the whole one behind it is not.
TEST_F(KeptProgress, RetryAfterADamagedPackageKeepsTheWholeOnes) {
  const std::string good = OperatorSitePath("downloads/packages/client-b.7z");
  const std::string served = OperatorSitePath("downloads/packages/mended.7z");
  std::string bytesOfGood;
  ASSERT_TRUE(ReadWholeFile(good, bytesOfGood));
  // As long as the good one, but not an archive.
  ASSERT_TRUE(WriteWholeFile(served, std::string(bytesOfGood.size(), 'x')));
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=m|" + kSite + "packages/mended.7z|" +
                                    std::to_string(bytesOfGood.size()) + "\r\n1=a|" + ServedAs("packages/client-a.7z") +
                                    "\r\n"));
  AccessLogTail bytes("bytes.log");
  // The operator mends the package before the player answers Retry.
  MessageBoxAnswerer answerer(IDRETRY, [&] { WriteWholeFile(served, bytesOfGood); });
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  bool played = launcher_.WaitForClientStart(report, 30000);
  std::vector<ServedRequest> whole = Served(bytes, "/packages/client-a.7z");
  std::cout << "FIGURE retry: asked " << answerer.Answered(0) << ", client started " << played << ", client-a.7z asked "
            << whole.size() << " times, " << BytesOf(whole) << " bytes; mended.7z "
            << BytesOf(Served(bytes, "/packages/mended.7z")) << " bytes\n";
  // Answered(1000) waits up to one second for the box to have been answered.
  ASSERT_TRUE(answerer.Answered(1000));
  EXPECT_NE(answerer.Text().find(L"mended.7z"), std::wstring::npos) << Utf8(answerer.Text());
  ASSERT_TRUE(played);
  // client-a.7z is fetched once even though the update ran again after Retry.
  EXPECT_EQ(whole.size(), 1u);
  // Two requests: the damaged copy, then the mended one.
  EXPECT_EQ(Served(bytes, "/packages/mended.7z").size(), 2u);
  EXPECT_EQ(Recorded("0"), "m");
  EXPECT_EQ(Recorded("1"), "a");
  ::DeleteFileA(served.c_str());
}

// A package that never came, and a whole one beside it: Cancel, then a new login.
TEST_F(KeptProgress, CancelAndANewLoginKeepTheWholeOnes) {
  const std::string later = OperatorSitePath("downloads/packages/later.7z");
  ::DeleteFileA(later.c_str());
  const std::string size = ListedSize("client-b.7z");
  const std::string list = "[Stage0_All]\r\n0=l|" + kSite + "packages/later.7z|" + size + "\r\n1=a|" +
                           ServedAs("packages/client-a.7z") + "\r\n";
  // A 2500 ms stuck period brings the box for later.7z well within the 20 s wait.
  window_.UpdateRunner()->SetStuckDownloadPeriod(2500);
  ASSERT_TRUE(launcher_.PublishList(list));
  AccessLogTail bytes("bytes.log");
  {
    MessageBoxAnswerer answerer(IDCANCEL);
    ASSERT_EQ(launcher_.Login(), S_OK);
    ASSERT_TRUE(launcher_.Loop().PumpUntil([&] { return answerer.Answered(0); }, 20000));
  }
  ASSERT_TRUE(launcher_.WaitForListFetched(10000));
  // The copy has client-b.7z's bytes, which match the ListedSize("client-b.7z") given for entry 0.
  ASSERT_TRUE(::CopyFileA(OperatorSitePath("downloads/packages/client-b.7z").c_str(), later.c_str(), FALSE));
  std::wstring box;
  bool played = LogInAndPlay(box);
  std::vector<ServedRequest> whole = Served(bytes, "/packages/client-a.7z");
  std::cout << "FIGURE cancel: client started " << played << ", client-a.7z asked " << whole.size() << " times, "
            << BytesOf(whole) << " bytes\n";
  ASSERT_TRUE(played) << Utf8(box);
  // One request over both logins: client-a.7z from the cancelled first login was kept and used by
  // the second.
  EXPECT_EQ(whole.size(), 1u);
  EXPECT_EQ(Recorded("0"), "l");
  EXPECT_EQ(Recorded("1"), "a");
  ::DeleteFileA(later.c_str());
}

// Takes the apply thread's post off the queue before the window sees it.
class SwallowPackageApplied : public winlib::MessageFilter {
 public:
  bool PreTranslateMessage(MSG* msg) override {
    // Every message but UM_PACKAGE_APPLIED passes on; each swallowed one is counted.
    if (msg->message != UM_PACKAGE_APPLIED) return false;
    ++swallowed;
    return true;
  }
  int swallowed = 0;
};

// With every UM_PACKAGE_APPLIED post swallowed, the client must still start, and only once
// (CountStandIns is 1).
TEST_F(KeptProgress, ClientStartsWhenTheUnpackedPostIsLost) {
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=a|" + ServedAs("packages/client-a.7z") + "\r\n"));
  SwallowPackageApplied filter;
  launcher_.Loop().AddMessageFilter(&filter);
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  bool started = launcher_.WaitForClientStart(report, 20000);
  // The filter comes off right after the wait, so later pumps of the shared loop see the posts
  // again.
  launcher_.Loop().RemoveMessageFilter(&filter);
  EXPECT_TRUE(started);
  EXPECT_GE(filter.swallowed, 1);
  EXPECT_EQ(CountStandIns(), 1) << "started exactly once";
  EXPECT_EQ(Recorded("0"), "a");
}

// While nothing moves the line says so: 0 B/s and no time left during a stall, the pause
// before the next attempt during a back-off.
TEST_F(KeptProgress, SpeedLineTellsWhatReallyMoves) {
  TestServer server;
  ASSERT_TRUE(server.Ready());
  const std::string tag = "stalled-" + std::to_string(::GetTickCount64());
  // Of 3000000 bytes, 40 %, or 1200000, are sent at once before the silence.
  const std::string size = "3000000";
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=s|" + server.Url("/resume/" + tag + "/stall/" + size + "/s.7z") +
                                    "|" + size + "\r\n"));
  ASSERT_EQ(launcher_.Login(), S_OK);
  const SkinProgressBar& bar = window_.TotalProgress();
  // 40 % came at once, then silence.
  bool told = launcher_.Loop().PumpUntil([&] { return bar.Detail().find("/s") != std::string::npos; }, 10000);
  std::string moving = bar.Detail();
  // The line must then read exactly "0 B/s", with no remaining time after it.
  bool stalled = launcher_.Loop().PumpUntil([&] { return bar.Detail() == "0 B/s"; }, 10000);
  std::cout << "FIGURE stall: at first \"" << moving << "\", later \"" << bar.Detail() << "\"\n";
  EXPECT_TRUE(told);
  EXPECT_TRUE(stalled) << bar.Detail();
  // The stalled download's queue is stopped so the second login starts its own.
  window_.Queue()->Stop();

  const std::string missing = "missing-" + std::to_string(::GetTickCount64());
  // A unique address under /missing/ with a listed size of 100; the wait below expects a retry
  // countdown.
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=g|" + server.Url("/missing/" + missing + "/g.7z") + "|100\r\n"));
  ASSERT_EQ(launcher_.Login(), S_OK);
  // "0 B/s, retry in N s" in the launcher's code page.
  const std::string retrying = "\xC3\xEB\xBA\xF3\xD6\xD8\xCA\xD4";  // 秒后重试
  bool countdown = launcher_.Loop().PumpUntil([&] { return bar.Detail().find(retrying) != std::string::npos; }, 10000);
  std::cout << "FIGURE backoff: \"" << bar.Detail() << "\"\n";
  EXPECT_TRUE(countdown) << bar.Detail();
  // The six characters "0 B/s " must open the line, with the countdown after them.
  EXPECT_EQ(bar.Detail().compare(0, 6, "0 B/s "), 0) << bar.Detail();
}

}  // namespace
