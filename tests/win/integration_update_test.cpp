// The staged client update after a login, with the real window, queue, archives, download
// server and client stand-in: what is fetched, unpacked, recorded and deleted, the question
// when another game client runs, and the progress bars.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Endpoints.h"
#include "LauncherUnderTest_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/Messages.h"

namespace {

const std::string kPackages = std::string(LOGINTARN_DOWNLOADS) + "/packages/";
// Each list entry reads key=tag|address|listed size, so this section holds key 0 with tag "0" for
// client-a.7z and key 1 with tag "1" for client-b.7z; the sizes come from ListedSize so that the
// byte bars have the true totals to divide by.
std::string TwoPackages() {
  return "[Stage0_All]\r\n0=0|" + kPackages + "client-a.7z|" + ListedSize("client-a.7z") + "\r\n1=1|" + kPackages +
         "client-b.7z|" + ListedSize("client-b.7z") + "\r\n";
}
// The box text is compared whole, so any change to the wording or its line breaks must be made
// here too.
const wchar_t kQuestion[] =
    L"Zorvath检测到您多开游戏\r\n确定:将关闭所有游戏窗口进行更新\r\n取消:继续运行,不更新,这样可能会影响游戏体验";

// The access-log form of one successful fetch, for example "GET /packages/client-a.7z 200".
std::string PackageRequest(const char* name) { return std::string("GET /packages/") + name + " 200"; }

// The package requests among logged lines (list fetches of the page openings aside).
std::vector<std::string> Packages(const std::vector<std::string>& lines) {
  std::vector<std::string> packages;
  for (const std::string& line : lines) {
    // 14 is the length of "GET /packages/"; lines that do not start with it, such as list fetches,
    // are dropped, and the order of the log is kept.
    if (line.compare(0, 14, "GET /packages/") == 0) packages.push_back(line);
  }
  return packages;
}

class StagedUpdate : public LauncherRoadTest {
 protected:
  StagedUpdate() : LauncherRoadTest({"Data\\a.txt", "Data\\b.txt", "Data\\old.dat", "client-a.7z", "client-b.7z"}) {}
  // A login that ends with the client running; the launcher is then brought back.
  void PlayOnce() {
    // An ASSERT here returns only from this helper, not from the test that called it, so later
    // checks still run after a failed round.
    ASSERT_EQ(launcher_.Login(), S_OK);
    std::string report;
    ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
    ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
  }
};

TEST_F(StagedUpdate, RecordDecidesWhatIsFetchedUnpackedAndStarted) {
  ASSERT_TRUE(launcher_.PublishList(TwoPackages()));
  AccessLogTail downloads("downloads.log");
  ASSERT_EQ(launcher_.Login(), S_OK);

  // Right after the check: both packages queued, the update look, both bars at 0.
  ASSERT_TRUE(launcher_.Loop().PumpUntil(
      [](const MSG* m) { return m != nullptr && m->message == UM_RUN_UPDATE && m->wParam == 1; }, 10000));
  EXPECT_EQ(window_.UpdateRunner()->Flow().Phase(), UpdatePhase::ClientPackages);
  // One slot for each listed package that the record does not hold yet.
  EXPECT_EQ(window_.UpdateRunner()->Flow().Slots().Count(), 2);
  EXPECT_EQ(window_.CurrentLayout(), kUpdateLayout);
  EXPECT_TRUE(::IsWindowVisible(window_.FileProgress().Hwnd()));
  EXPECT_TRUE(::IsWindowVisible(window_.TotalProgress().Hwnd()));
  EXPECT_EQ(window_.FileProgress().Position(), 0);
  EXPECT_EQ(window_.TotalProgress().Position(), 0);
  EXPECT_EQ(LaunchBlockText(kStage1SectionField), "Stage1_All");

  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  std::string a, b;
  EXPECT_TRUE(ReadWholeFile(Path("Data\\a.txt"), a));
  EXPECT_TRUE(ReadWholeFile(Path("Data\\b.txt"), b));
  EXPECT_EQ(a, "client package a\r\n");
  EXPECT_EQ(b, "client package b\r\n");
  // The record keeps the tag of each key that was unpacked, and a later round compares the list
  // against these tags.
  EXPECT_EQ(Recorded("Stage0", "0"), "0");
  EXPECT_EQ(Recorded("Stage0", "1"), "1");
  // The archives are gone from the game folder once they have been unpacked.
  EXPECT_FALSE(Exists("client-a.7z"));
  EXPECT_FALSE(Exists("client-b.7z"));
  downloads.WaitForLines(2, 5000);
  std::vector<std::string> fetched = Packages(downloads.Lines());
  // The two packages may be requested in either order, so the lines are sorted before comparing.
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{PackageRequest("client-a.7z"), PackageRequest("client-b.7z")}));
  EXPECT_EQ(ReportValue(report, "Stage1SectionName"), "Stage1_All");

  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
  EXPECT_FALSE(::IsWindowVisible(window_.TotalProgress().Hwnd()));

  // The same list again: everything is recorded, the client starts at once.
  AccessLogTail second("downloads.log");
  ASSERT_EQ(launcher_.Login(), S_OK);
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  // Every tag matches the record, so nothing is queued and the window never changes to the update
  // look.
  EXPECT_EQ(window_.UpdateRunner()->Flow().Slots().Count(), 0);
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
  EXPECT_TRUE(Packages(second.Lines()).empty());
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));

  // A changed tag is fetched again, and only that one.
  std::string changed = TwoPackages();
  // "1=1|" becomes "1=1b|": only key 1 gets a new tag, and key 0 still matches the record.
  changed.replace(changed.find("1=1|"), 4, "1=1b|");
  ASSERT_TRUE(launcher_.PublishList(changed));
  ::DeleteFileA(Path("Data\\b.txt").c_str());
  AccessLogTail third("downloads.log");
  ASSERT_EQ(launcher_.Login(), S_OK);
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  third.WaitForLines(1, 5000);
  EXPECT_EQ(Packages(third.Lines()), (std::vector<std::string>{PackageRequest("client-b.7z")}));
  EXPECT_TRUE(Exists("Data\\b.txt"));
  EXPECT_EQ(Recorded("Stage0", "0"), "0");
  EXPECT_EQ(Recorded("Stage0", "1"), "1b");
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

TEST_F(StagedUpdate, ListedFileIsDeletedOncePerTag) {
  ASSERT_TRUE(WriteWholeFile(Path("Data\\old.dat"), "old"));
  // A deletion entry reads key=tag|path relative to the game folder; tag 7 is what the record
  // keeps for key 0.
  ASSERT_TRUE(launcher_.PublishList("[Delete_All]\r\n0=7|Data\\old.dat\r\n"));
  PlayOnce();
  EXPECT_FALSE(Exists("Data\\old.dat"));
  EXPECT_EQ(Recorded("Delete", "0"), "7");

  ASSERT_TRUE(WriteWholeFile(Path("Data\\old.dat"), "old"));
  PlayOnce();
  // The file was written again, but tag 7 is already recorded, so the entry is skipped.
  EXPECT_TRUE(Exists("Data\\old.dat")) << "the same tag deletes nothing again";

  ASSERT_TRUE(launcher_.PublishList("[Delete_All]\r\n0=8|Data\\old.dat\r\n"));
  PlayOnce();
  EXPECT_FALSE(Exists("Data\\old.dat")) << "a new tag deletes it again";
  EXPECT_EQ(Recorded("Delete", "0"), "8");
}

TEST_F(StagedUpdate, CancelWhileAnotherClientRunsStartsWithoutUpdating) {
  ASSERT_TRUE(WriteWholeFile(Path("Data\\old.dat"), "old"));
  ASSERT_TRUE(launcher_.PublishList("[Delete_All]\r\n0=9|Data\\old.dat\r\n[Stage0_All]\r\n0=0|" + kPackages +
                                    "client-a.7z|" + ListedSize("client-a.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  // The player answers Cancel to the question about the other running client.
  std::unique_ptr<OtherClientLogin> login = LogInBesideOtherClient(launcher_, IDCANCEL);
  ASSERT_TRUE(login->ok);
  EXPECT_EQ(login->caption, L"Zorvath");
  EXPECT_EQ(login->text, kQuestion);

  EXPECT_TRUE(login->other->Running());
  // The other client and the one this login started.
  EXPECT_EQ(CountStandIns(), 2);
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
  launcher_.Loop().PumpFor(300);
  EXPECT_TRUE(Packages(downloads.Lines()).empty());
  EXPECT_FALSE(Exists("Data\\a.txt"));
  // An empty value means nothing was recorded for key 0, because the package was never unpacked.
  EXPECT_EQ(Recorded("Stage0", "0"), "");
  // Deletions come first, whatever the player answers.
  EXPECT_FALSE(Exists("Data\\old.dat"));
  // The deletion ran and was recorded before the question was asked.
  EXPECT_EQ(Recorded("Delete", "0"), "9");
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

TEST_F(StagedUpdate, OkWhileAnotherClientRunsEndsItAndUpdates) {
  ASSERT_TRUE(
      launcher_.PublishList("[Stage0_All]\r\n0=0|" + kPackages + "client-a.7z|" + ListedSize("client-a.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  std::unique_ptr<OtherClientLogin> login = LogInBesideOtherClient(launcher_, IDOK);
  ASSERT_TRUE(login->ok);
  // A result other than STILL_ACTIVE means the other client ended within the wait.
  EXPECT_NE(login->other->WaitForExit(5000), static_cast<DWORD>(STILL_ACTIVE));
  // Only the client started by this login is left.
  EXPECT_EQ(CountStandIns(), 1);
  downloads.WaitForLines(1, 5000);
  EXPECT_EQ(Packages(downloads.Lines()), (std::vector<std::string>{PackageRequest("client-a.7z")}));
  EXPECT_TRUE(Exists("Data\\a.txt"));
  EXPECT_EQ(Recorded("Stage0", "0"), "0");
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

// Key 1 is listed but key 0 is missing, and the client starts without any package request.
TEST_F(StagedUpdate, PackageSectionWithoutKeyZeroStartsTheClientAtOnce) {
  ASSERT_TRUE(
      launcher_.PublishList("[Stage0_All]\r\n1=1|" + kPackages + "client-b.7z|" + ListedSize("client-b.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
  EXPECT_TRUE(Packages(downloads.Lines()).empty());
  EXPECT_FALSE(Exists("Data\\b.txt"));
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

// Both entries are listed at the same size S; the one that arrives adds S of the 2S total, so the
// lower bar rests at S / 2S = 50.
TEST_F(StagedUpdate, LowerBarShowsBytesReceivedOverTheListedSizes) {
  // One package arrives whole; the other, listed at the same size, is missing on the server
  // and keeps being retried, so the batch rests at half of its listed bytes.
  const std::string size = ListedSize("client-a.7z");
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=a|" + kPackages + "client-a.7z|" + size + "\r\n1=m|" +
                                    kPackages + "missing.7z|" + size + "\r\n"));
  ASSERT_EQ(launcher_.Login(), S_OK);
  // The predicate is tested as messages are dispatched, up to 10 s, until the bar reaches 50.
  EXPECT_TRUE(launcher_.Loop().PumpUntil([&] { return window_.TotalProgress().Position() == 50; }, 10000));
  EXPECT_EQ(window_.UpdateRunner()->Flow().TotalBarPercent(), 50);
  EXPECT_EQ(window_.CurrentLayout(), kUpdateLayout);
  EXPECT_TRUE(::IsWindowVisible(launcher_.Hwnd()));
  // No client was started while the batch is still retrying.
  EXPECT_EQ(CountStandIns(), 0);

  // Reopening the page gives the batch up; the window takes its login look back.
  EXPECT_TRUE(launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded));
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
}

}  // namespace
