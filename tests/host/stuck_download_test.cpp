/*
 * Tests the question raised when a package download keeps failing. StuckDownloadText builds the
 * box text from a DownloadEnd, a package name and the game directory. StuckDownloadWatch decides
 * from the start of a failure run and the last answer whether to ask now. UpdateFlow holds
 * fetched, applied and patch events while the box is up and releases them on Retry or Cancel.
 * RunningBatch brings a flow to a started batch, and Describe turns each decision into words, so
 * every expectation reads as the actions the flow asked for.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/flow/StuckDownload.h"
#include "launcher/update/flow/UpdateFlow.h"
#include "launcher/update/transfer/DownloadEnd.h"

namespace {

// Each end maps to one reason line, then a retry line, then the shared cancel line. DiskFull has
// its own retry wording. NoAnswer, LineFailed and BodyCut all read as an unreachable server, and
// four different ends all read as an incomplete download.
TEST(StuckDownload, BoxSaysWhatIsWrongAndWhatTheButtonsDo) {
  const std::wstring cancel = L"\r\n取消:返回登录页面,不启动游戏";
  const std::wstring retry = L"\r\n重试:继续尝试下载";
  const std::wstring notOnServer = L"Zorvath更新失败:服务器上没有更新包client-a.7z" + retry;
  const std::wstring refused = L"Zorvath更新失败:服务器拒绝或无法提供更新包client-a.7z" + retry;
  const std::wstring unreachable = L"Zorvath更新失败:无法连接到更新服务器,更新包client-a.7z无法下载" + retry;
  const std::wstring diskFull = L"Zorvath更新失败:磁盘E:空间已满,无法保存更新包client-a.7z\r\n重试:腾出空间后继续下载";
  const std::wstring insecure = L"Zorvath更新失败:无法与更新服务器建立可信的安全连接,更新包client-a.7z无法下载" + retry;
  const std::wstring incomplete = L"Zorvath更新失败:更新包client-a.7z多次下载都不完整" + retry;
  // text refers to the local strings above, which outlive the array because both live in this
  // test.
  struct Case {
    DownloadEnd end;
    const std::wstring& text;
  } cases[] = {
      {DownloadEnd::NotOnServer, notOnServer},
      {DownloadEnd::ServerRefused, refused},
      // No answer, or an answer whose body the line then lost.
      {DownloadEnd::NoAnswer, unreachable},
      {DownloadEnd::LineFailed, unreachable},
      {DownloadEnd::BodyCut, unreachable},
      {DownloadEnd::DiskFull, diskFull},
      // A secure download that could not be trusted: never taken for a line that dropped.
      {DownloadEnd::Insecure, insecure},
      // The server answered, but not with the file, or the file could not be kept.
      {DownloadEnd::UnusableAnswer, incomplete},
      {DownloadEnd::NotTheFile, incomplete},
      {DownloadEnd::PartUnusable, incomplete},
      {DownloadEnd::NotWritten, incomplete},
  };
  for (const Case& c : cases) {
    // The drive comes from the game directory's root and is shown in upper case: "e:\\Zorvath\\"
    // gives 磁盘E: in the disk-full text.
    EXPECT_EQ(StuckDownloadText(c.end, L"client-a.7z", L"e:\\Zorvath\\"), c.text + cancel) << static_cast<int>(c.end);
  }
  // A UNC game directory has no drive letter, so its share root "\\\\nas\\games" is named in its
  // place.
  EXPECT_NE(StuckDownloadText(DownloadEnd::DiskFull, L"a.7z", L"\\\\nas\\games\\Zorvath\\")
                .find(L"磁盘\\\\nas\\games空间已满"),
            std::wstring::npos);
}

// The period is 1000 ms. The first ask for a run of failures needs now minus firstFailure of at
// least 1000: 5999 - 5000 = 999 is too early, 6000 is enough. After Retry at 6000, nothing is
// asked before 7000, whichever run is failing. A new run at 20000 waits its own whole period until
// 21000, and a now before the failure never asks.
TEST(StuckDownload, AsksAfterAWholePeriodAndAgainOnlyAfterAnother) {
  StuckDownloadWatch watch(1000);
  struct Step {
    std::uint64_t firstFailure;
    std::uint64_t now;
    bool ask;
    bool answer;  // the player answers Retry at `now`
  } steps[] = {
      {0, 50000, false, false},      // no run of failures
      {5000, 5999, false, false},    // not yet a whole period
      {5000, 6000, true, true},      // asked, and Retry at 6000
      {5000, 6500, false, false},    // the same run: a whole period from the answer first
      {6200, 6999, false, false},    // another package failing since before the answer's period ends
      {5000, 7000, true, false},     // a period after the answer
      {20000, 20500, false, false},  // a new run (the package got on in between) starts afresh
      {20000, 21000, true, false},   //
      {30000, 29000, false, false},  // a tick before the failure is no reason to ask
  };
  for (const Step& s : steps) {
    EXPECT_EQ(watch.ShouldAsk(s.firstFailure, s.now), s.ask) << s.firstFailure << " " << s.now;
    // Answered records the Retry time, which restarts the period for every later ask until Reset.
    if (s.answer) watch.Answered(s.now);
  }
  // Reset drops the last answer, so only the run's own age counts again.
  watch.Reset();
  EXPECT_TRUE(watch.ShouldAsk(5000, 6000)) << "a new batch forgets the last answer";
  // The default constructor uses kStuckDownloadPeriodMs as the period.
  EXPECT_EQ(StuckDownloadWatch().Period(), kStuckDownloadPeriodMs);
}

// Joins the flags a decision sets in a fixed order. A negative applyItem means nothing is handed
// out, and an empty result means the decision does nothing.
std::string Describe(const FlowDecision& d) {
  std::string s;
  auto add = [&](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
  if (d.stopQueue) add("stop");
  if (d.checkClient) add("check-client");
  if (d.applyItem >= 0) add("apply=" + std::to_string(d.applyItem));
  if (d.askAfterFailure) add("ask-apply");
  if (d.askStuck) add("ask-stuck");
  if (d.backToLogin) add("login");
  if (d.launchClient) add("launch");
  return s;
}

// Plans the given items after a successful list fetch and starts the batch, the only state in
// which a stuck download is asked about.
UpdateFlow RunningBatch(std::vector<int> items) {
  UpdateFlow flow;
  flow.ListFetchStarted();
  flow.ListFetched(true);
  flow.ClientBatchPlanned(items);
  flow.ClientBatchStarted();
  return flow;
}

// While the box is up, a second failing package raises no second question. Fetched packages are
// held rather than handed out, and the batch end is kept back. Retry hands out item 0 first, each
// success hands out the next in list order, and the last one launches.
TEST(UpdateFlowStuckDownload, PackagesArrivingDuringTheQuestionWaitForTheAnswer) {
  UpdateFlow flow = RunningBatch({0, 1, 2});
  EXPECT_EQ(Describe(flow.DownloadKeepsFailing(0)), "ask-stuck");
  EXPECT_EQ(Describe(flow.DownloadKeepsFailing(1)), "") << "one question at a time";
  EXPECT_EQ(Describe(flow.ClientPackageFetched(1, true)), "");
  EXPECT_EQ(Describe(flow.ClientPackageFetched(0, true)), "") << "not unpacked while the player is asked";
  EXPECT_EQ(Describe(flow.ClientPackageFetched(2, true)), "");
  EXPECT_EQ(Describe(flow.DownloadsComplete()), "");
  EXPECT_EQ(Describe(flow.RetryStuckDownload()), "apply=0");
  // A second Retry finds no question open and changes nothing.
  EXPECT_EQ(Describe(flow.RetryStuckDownload()), "") << "answered already";
  EXPECT_EQ(Describe(flow.PackageApplied(0, true)), "apply=1");
  EXPECT_EQ(Describe(flow.PackageApplied(1, true)), "apply=2");
  EXPECT_EQ(Describe(flow.PackageApplied(2, true)), "launch");
}

TEST(UpdateFlowStuckDownload, CancelStopsTheBatchWithNothingMoreUnpacked) {
  UpdateFlow flow = RunningBatch({0, 1});
  EXPECT_EQ(Describe(flow.ClientPackageFetched(0, true)), "apply=0");
  EXPECT_EQ(Describe(flow.DownloadKeepsFailing(1)), "ask-stuck");
  // The package handed out before the question finishes while it is up.
  EXPECT_EQ(Describe(flow.PackageApplied(0, true)), "");
  // Cancel here gives stop and login with no drop-parts. Outcome becomes Cancelled, the question
  // is closed, and later fetches and a second Cancel do nothing.
  EXPECT_EQ(Describe(flow.CancelStuckDownload()), "stop login");
  EXPECT_EQ(flow.Outcome(), BatchOutcome::Cancelled);
  EXPECT_FALSE(flow.AskingAboutDownload());
  EXPECT_EQ(Describe(flow.ClientPackageFetched(1, true)), "") << "a late item of the given-up batch";
  EXPECT_EQ(Describe(flow.CancelStuckDownload()), "");
}

// An unpacking that fails under the stuck box is kept back. Retry on that box then raises the
// unpacking box, whose Cancel leads back to login.
TEST(UpdateFlowStuckDownload, AFailedUnpackingDuringTheQuestionIsAskedAfterRetry) {
  UpdateFlow flow = RunningBatch({0, 1});
  flow.ClientPackageFetched(0, true);
  EXPECT_EQ(Describe(flow.DownloadKeepsFailing(1)), "ask-stuck");
  EXPECT_EQ(Describe(flow.PackageApplied(0, false)), "") << "no second box over the first";
  EXPECT_EQ(Describe(flow.RetryStuckDownload()), "ask-apply");
  EXPECT_EQ(Describe(flow.CancelAfterFailure()), "stop login");
}

// A patch failure under the box is not acted on until the answer. Retry then gives check-client
// instead of handing out the next package. In the second flow, Cancel wins over the pending check,
// and a later PatchFailed is ignored.
TEST(UpdateFlowStuckDownload, APatchThatFailsDuringTheQuestionIsReplacedAfterTheAnswer) {
  UpdateFlow flow = RunningBatch({0, 1, 2});
  EXPECT_EQ(Describe(flow.ClientPackageFetched(0, true)), "apply=0");
  EXPECT_EQ(Describe(flow.DownloadKeepsFailing(1)), "ask-stuck");
  EXPECT_EQ(Describe(flow.PatchFailed(2)), "") << "no new check under the box";
  EXPECT_EQ(Describe(flow.PackageApplied(0, true)), "") << "nor when the unpacking ends under it";
  EXPECT_EQ(Describe(flow.RetryStuckDownload()), "check-client");
  EXPECT_EQ(Describe(flow.RetryStuckDownload()), "");

  UpdateFlow cancelled = RunningBatch({0, 1});
  cancelled.DownloadKeepsFailing(0);
  cancelled.PatchFailed(1);
  EXPECT_EQ(Describe(cancelled.CancelStuckDownload()), "stop login") << "Cancel stays Cancel";
  EXPECT_EQ(Describe(cancelled.PatchFailed(1)), "");
}

// The flow asks only about an item of a started batch that has not yet arrived, and only while no
// other box is up.
TEST(UpdateFlowStuckDownload, AskedOnlyAboutAWaitingPackageOfARunningBatch) {
  UpdateFlow flow = RunningBatch({0, 1});
  EXPECT_EQ(Describe(flow.DownloadKeepsFailing(7)), "") << "not in the batch";
  flow.ClientPackageFetched(0, true);
  EXPECT_EQ(Describe(flow.DownloadKeepsFailing(0)), "") << "already here";
  flow.PackageApplied(0, false);
  EXPECT_EQ(Describe(flow.DownloadKeepsFailing(1)), "") << "the unpacking question is up";

  // A batch that is planned but not started never raises the question.
  UpdateFlow planned;
  planned.ListFetchStarted();
  planned.ListFetched(true);
  planned.ClientBatchPlanned({0});
  EXPECT_EQ(Describe(planned.DownloadKeepsFailing(0)), "") << "not started";
}

}  // namespace
