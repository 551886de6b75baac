/*
 * Replays scripted events on UpdateFlow and compares the joined decisions, and tests the texts for
 * a failed unpacking and for low disk space, plus the disk space a batch needs. Play first
 * delivers a successful list fetch, then maps each Event to one UpdateFlow call. Describe turns
 * each FlowDecision into words. Empty decisions are dropped and the rest joined with " | ", so a
 * trace lists only the steps that did something, in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/update/flow/ApplyFailurePrompt.h"
#include "launcher/update/flow/DiskSpaceCheck.h"
#include "launcher/update/flow/UpdateFlow.h"

namespace {

// One event of the flow, written the way the window side would report it.
struct Event {
  enum Kind {
    Planned,    // a = number of queued items 0..a-1 in list order (after a fetched list)
    Started,    // batch started
    Declined,   // Cancel at the multi-client question
    Fetched,    // a = item, b = 1 done / 0 failed
    QueueDone,  // every item whole
    Applied,    // a = item, b = 1 applied / 0 failed
    Progress,   // a = item, b = percent
    Retry,      // b = 1 archive usable
    Cancel,
    NewList,  // a new list fetch begins
    Patch,    // a = item: the patch package failed (its download or its unpacking)
  } kind;
  // a and b default to 0, so events such as {E::Started} need no arguments. Retry reads only b, so
  // {E::Retry, 0, 1} reports a usable archive.
  int a = 0;
  int b = 0;
};

// Bars are printed as file= and total= only when nonnegative, so a negative value leaves a bar
// untouched. askAfterFailure prints as ask.
std::string Describe(const FlowDecision& d) {
  std::string s;
  auto add = [&](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
  if (d.stopQueue) add("stop");
  if (d.dropParts) add("drop-parts");
  if (d.checkLauncher) add("check-launcher");
  if (d.checkClient) add("check-client");
  if (d.fileBar >= 0) add("file=" + std::to_string(d.fileBar));
  if (d.totalBar >= 0) add("total=" + std::to_string(d.totalBar));
  if (d.applyItem >= 0) add("apply=" + std::to_string(d.applyItem));
  if (d.askAfterFailure) add("ask");
  if (d.backToLogin) add("login");
  if (d.launchClient) add("launch");
  return s;
}

// Runs the events on a flow whose list arrived; the decisions that did something, joined.
std::string Play(UpdateFlow& flow, const std::vector<Event>& events) {
  flow.ListFetchStarted();
  flow.ListFetched(true);
  std::string trace;
  for (const Event& e : events) {
    // NewList makes no decision call, so d stays as built and adds nothing to the trace.
    FlowDecision d;
    switch (e.kind) {
      case Event::Planned: {
        std::vector<int> items;
        for (int i = 0; i < e.a; ++i) items.push_back(i);
        d = flow.ClientBatchPlanned(items);
        break;
      }
      case Event::Started:
        d = flow.ClientBatchStarted();
        break;
      case Event::Declined:
        d = flow.PlayerDeclined();
        break;
      case Event::Fetched:
        d = flow.ClientPackageFetched(e.a, e.b != 0);
        break;
      case Event::QueueDone:
        d = flow.DownloadsComplete();
        break;
      case Event::Applied:
        d = flow.PackageApplied(e.a, e.b != 0);
        break;
      case Event::Progress:
        d = flow.ItemProgress(e.a, e.b);
        break;
      case Event::Retry:
        d = flow.RetryAfterFailure(e.b != 0);
        break;
      case Event::Cancel:
        d = flow.CancelAfterFailure();
        break;
      case Event::NewList:
        flow.ListFetchStarted();
        break;
      case Event::Patch:
        d = flow.PatchFailed(e.a);
        break;
    }
    std::string step = Describe(d);
    if (!step.empty()) trace += (trace.empty() ? "" : " | ") + step;
  }
  return trace;
}

// Starting a batch sets both bars to 0. Launch needs every item applied and the batch end
// reported, in either order. Packages are handed out one at a time in list order, and the file bar
// drops back to 0 for the next one. A failed download waits without launching. A failed unpacking
// asks. Retry with a usable archive unpacks again, while an unusable one gives stop check-client
// and keeps the parts. Cancel gives stop drop-parts login.
TEST(UpdateFlow, ClientBatchesFromEventToDecision) {
  using E = Event;
  struct Case {
    const char* name;
    std::vector<Event> events;
    const char* trace;
  } cases[] = {
      {"nothing to fetch empties the queue and starts the client", {{E::Planned, 0}}, "stop drop-parts launch"},
      {"cancel at the question empties the queue and starts without updating",
       {{E::Planned, 2}, {E::Declined}, {E::Fetched, 0, 1}, {E::QueueDone}},
       "stop drop-parts launch"},
      {"one package: fetched, applied, then the batch end starts the client",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 1}, {E::Applied, 0, 1}, {E::QueueDone}},
       "file=0 total=0 | apply=0 | launch"},
      {"the batch end may come before the last unpacking finishes",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 1}, {E::QueueDone}, {E::Applied, 0, 1}},
       "file=0 total=0 | apply=0 | launch"},
      {"a later entry that arrives first waits for the earlier one",
       {{E::Planned, 2},
        {E::Started},
        {E::Fetched, 1, 1},
        {E::Fetched, 0, 1},
        {E::Applied, 0, 1},
        {E::QueueDone},
        {E::Applied, 1, 1}},
       "file=0 total=0 | apply=0 | file=0 apply=1 | launch"},
      {"one package at a time: the next waits for the answer about the first",
       {{E::Planned, 2}, {E::Started}, {E::Fetched, 0, 1}, {E::Fetched, 1, 1}, {E::Applied, 0, 1}},
       "file=0 total=0 | apply=0 | file=0 apply=1"},
      {"a failed download applies nothing and the client waits",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 0}, {E::QueueDone}},
       "file=0 total=0"},
      {"a failed unpacking asks once and never starts the client",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 1}, {E::Applied, 0, 0}, {E::QueueDone}},
       "file=0 total=0 | apply=0 | ask"},
      {"retry with the archive still whole unpacks it again",
       {{E::Planned, 1},
        {E::Started},
        {E::Fetched, 0, 1},
        {E::QueueDone},
        {E::Applied, 0, 0},
        {E::Retry, 0, 1},
        {E::Applied, 0, 1}},
       "file=0 total=0 | apply=0 | ask | apply=0 | launch"},
      {"retry with a damaged archive checks the client again",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 1}, {E::Applied, 0, 0}, {E::Retry, 0, 0}},
       "file=0 total=0 | apply=0 | ask | stop check-client"},  // what was fetched whole stays
      {"cancel after a failure goes back to the login page",
       {{E::Planned, 2}, {E::Started}, {E::Fetched, 0, 1}, {E::Applied, 0, 0}, {E::Cancel}, {E::Fetched, 1, 1}},
       "file=0 total=0 | apply=0 | ask | stop drop-parts login"},
      {"packages after a failed one are not unpacked meanwhile",
       {{E::Planned, 2}, {E::Started}, {E::Fetched, 0, 1}, {E::Applied, 0, 0}, {E::Fetched, 1, 1}},
       "file=0 total=0 | apply=0 | ask"},
      {"the client starts once however often the end is reported",
       {{E::Planned, 1},
        {E::Started},
        {E::Fetched, 0, 1},
        {E::QueueDone},
        {E::Applied, 0, 1},
        {E::QueueDone},
        {E::QueueDone}},
       "file=0 total=0 | apply=0 | launch"},
      {"an answer for another package than the one handed out is ignored",
       {{E::Planned, 2}, {E::Started}, {E::Fetched, 0, 1}, {E::Applied, 1, 1}, {E::Applied, 0, 1}},
       "file=0 total=0 | apply=0 | file=0"},
      {"a new list fetch drops the batch and its late answers",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 1}, {E::NewList}, {E::Applied, 0, 1}, {E::QueueDone}},
       "file=0 total=0 | apply=0"},
      {"a duplicate finished message for an item hands it out once",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 1}, {E::Fetched, 0, 1}},
       "file=0 total=0 | apply=0"},
      {"the upper bar follows the shown package and moves on after its unpacking",
       {{E::Planned, 2},
        {E::Started},
        {E::Progress, 1, 70},
        {E::Progress, 0, 40},
        {E::Fetched, 0, 1},
        {E::Applied, 0, 1}},
       "file=0 total=0 | file=40 | apply=0 | file=70"},
  };
  // Each case starts from a fresh flow, so no state carries over between scripts.
  for (const Case& c : cases) {
    UpdateFlow flow;
    EXPECT_EQ(Play(flow, c.events), c.trace) << c.name;
  }
}

// A failed patch, in its download or its unpacking, gives check-client without a box. If another
// package is being unpacked, the check waits for that answer, even a failed one, and replaces the
// ask. An open box is answered first, and its Cancel still leads to login. Once the check is given
// or a new list starts, later batch events do nothing.
TEST(UpdateFlow, AFailedPatchChecksTheClientAgainWithoutABox) {
  using E = Event;
  struct Case {
    const char* name;
    std::vector<Event> events;
    const char* trace;
  } cases[] = {
      {"its download failed",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 0}, {E::Patch, 0}},
       "file=0 total=0 | check-client"},
      {"its unpacking failed",
       {{E::Planned, 1}, {E::Started}, {E::Fetched, 0, 1}, {E::Patch, 0}, {E::QueueDone}},
       "file=0 total=0 | apply=0 | check-client"},
      {"another package is being unpacked: the check follows its answer, not the client",
       {{E::Planned, 2}, {E::Started}, {E::Fetched, 0, 1}, {E::Patch, 1}, {E::QueueDone}, {E::Applied, 0, 1}},
       "file=0 total=0 | apply=0 | check-client"},
      {"and follows a failed answer too, without asking",
       {{E::Planned, 2}, {E::Started}, {E::Fetched, 0, 1}, {E::Patch, 1}, {E::Applied, 0, 0}},
       "file=0 total=0 | apply=0 | check-client"},
      {"a box about another package is answered first",
       {{E::Planned, 2},
        {E::Started},
        {E::Fetched, 0, 1},
        {E::Applied, 0, 0},
        {E::Patch, 1},
        {E::Retry, 0, 1},
        {E::Applied, 0, 1}},
       "file=0 total=0 | apply=0 | ask | apply=0 | check-client"},
      {"Cancel in that box still goes back to the login page",
       {{E::Planned, 2}, {E::Started}, {E::Fetched, 0, 1}, {E::Applied, 0, 0}, {E::Patch, 1}, {E::Cancel}},
       "file=0 total=0 | apply=0 | ask | stop drop-parts login"},
      {"a batch given up hears no more of its patch",
       {{E::Planned, 1}, {E::Started}, {E::NewList}, {E::Patch, 0}},
       "file=0 total=0"},
      {"once checking again, the batch's late answers do nothing",
       {{E::Planned, 2}, {E::Started}, {E::Fetched, 1, 0}, {E::Patch, 1}, {E::Fetched, 0, 1}, {E::QueueDone}},
       "file=0 total=0 | check-client"},
  };
  for (const Case& c : cases) {
    UpdateFlow flow;
    EXPECT_EQ(Play(flow, c.events), c.trace) << c.name;
  }
}

// Before any list, PageLogin launches the client unchecked. After a successful fetch it asks for a
// client check, and the launcher is checked as the list arrives. A failed fetch returns nothing,
// leaves the flag false until a success, and never clears it afterwards.
TEST(UpdateFlow, ListAndLoginDecisions) {
  UpdateFlow flow;
  EXPECT_EQ(flow.Phase(), UpdatePhase::None);
  EXPECT_EQ(Describe(flow.PageLogin()), "launch") << "no list yet: the client starts unchecked";

  flow.ListFetchStarted();
  EXPECT_EQ(flow.Phase(), UpdatePhase::UpdateList);
  EXPECT_EQ(Describe(flow.ListFetched(false)), "");
  EXPECT_FALSE(flow.UpdateListReady());
  EXPECT_EQ(Describe(flow.ListFetched(true)), "check-launcher");
  EXPECT_TRUE(flow.UpdateListReady());
  EXPECT_EQ(Describe(flow.PageLogin()), "check-client");

  // The ready flag stays for the run, even when a later fetch fails.
  flow.ListFetchStarted();
  flow.ListFetched(false);
  EXPECT_TRUE(flow.UpdateListReady());

  // A launcher package is unpacked only when it arrived whole, and only in its phase.
  EXPECT_EQ(Describe(flow.LauncherPackageFetched(0, true)), "") << "not in the launcher phase";
  flow.LauncherPackageQueued();
  EXPECT_EQ(flow.Phase(), UpdatePhase::LauncherPackage);
  EXPECT_EQ(Describe(flow.LauncherPackageFetched(0, false)), "");
  EXPECT_EQ(Describe(flow.LauncherPackageFetched(0, true)), "apply=0");
}

// Progress is ignored during the list's own download and for an item without a slot. A zero total
// is ignored rather than divided by. Slots holds one slot per planned item, and TotalBarPercent
// keeps the last value shown.
TEST(UpdateFlow, ProgressCountsOnlyWhileClientPackagesDownload) {
  UpdateFlow flow;
  flow.ListFetchStarted();
  EXPECT_EQ(Describe(flow.TotalProgress(50, 100)), "") << "the list's own download";
  EXPECT_EQ(Describe(flow.ItemProgress(0, 50)), "");
  EXPECT_EQ(Describe(flow.DownloadsComplete()), "");

  flow.ClientBatchPlanned({0, 1});
  flow.ClientBatchStarted();
  EXPECT_EQ(Describe(flow.TotalProgress(200, 0)), "") << "no division by zero";
  EXPECT_EQ(Describe(flow.TotalProgress(200, 400)), "total=50");
  EXPECT_EQ(Describe(flow.TotalProgress(29, 100)), "total=28");
  EXPECT_EQ(flow.TotalBarPercent(), 28);
  EXPECT_EQ(Describe(flow.ItemProgress(7, 99)), "") << "an item without a slot";
  EXPECT_EQ(flow.Slots().Count(), 2);
  EXPECT_EQ(flow.Phase(), UpdatePhase::ClientPackages);
}

// The drive comes from the failing path, or from the game directory when the path is empty, and is
// shown in upper case. The missing space is rounded up, so 3 MB plus one byte shows as 3.1 MB.
// FileInUse names only the file. Other shows the path below the game directory and the error
// number. Only Damaged asks for a fresh archive.
TEST(ApplyFailurePrompt, NamesWhatFailedInPlainWords) {
  const std::wstring tail = L"\r\n取消:返回登录页面,不启动游戏";
  struct Case {
    ExtractionFailureKind kind;
    const wchar_t* path;
    unsigned long long needed;
    unsigned long error;
    const wchar_t* text;
    bool freshArchive;
  } cases[] = {
      {ExtractionFailureKind::DiskFull, L"d:\\Zorvath\\Data\\big.dat", 3 * 1024 * 1024 + 1, 112,
       L"Zorvath更新失败:磁盘D:空间不足\r\n还需要约3.1 MB可用空间\r\n重试:腾出空间后重新安装更新", false},
      {ExtractionFailureKind::DiskFull, L"", 0, 112, L"Zorvath更新失败:磁盘E:空间不足\r\n重试:腾出空间后重新安装更新",
       false},
      {ExtractionFailureKind::FileInUse, L"E:\\zorvath\\Client.exe", 0, 32,
       L"Zorvath更新失败:文件Client.exe正在被其他程序使用\r\n重试:关闭该程序后重新安装更新", false},
      {ExtractionFailureKind::Damaged, L"", 0, 0, L"Zorvath更新失败:更新包client-a.7z已损坏\r\n重试:重新下载更新包",
       true},
      // A move the system refused (into a folder on another disk): the package is sound.
      {ExtractionFailureKind::Other, L"E:\\Zorvath\\Data\\a.txt", 0, 17,
       L"Zorvath更新失败:更新包client-a.7z无法安装:文件Data\\a.txt(错误17)\r\n重试:重新安装更新", false},
      {ExtractionFailureKind::Other, L"", 0, 8,
       L"Zorvath更新失败:更新包client-a.7z无法安装(错误8)\r\n重试:重新安装更新", false},
  };
  for (const Case& c : cases) {
    ExtractionFailure failure;
    failure.kind = c.kind;
    failure.path = c.path;
    failure.bytesNeeded = c.needed;
    failure.systemError = c.error;
    EXPECT_EQ(ApplyFailureText(failure, L"client-a.7z", L"E:\\Zorvath\\"), c.text + tail);
    EXPECT_EQ(NeedsFreshArchive(failure), c.freshArchive);
  }
}

// Sizes below 1 MB are given in whole KB, rounded up with a floor of 1 KB, so 1025 bytes shows as
// 2 KB. From 1 MB up, sizes have one decimal rounded up: 5 GB plus one byte shows as 5.1 GB.
TEST(ApplyFailurePrompt, ByteCountsRoundUp) {
  struct Case {
    unsigned long long bytes;
    const wchar_t* text;
  } cases[] = {{1, L"1 KB"},
               {1024, L"1 KB"},
               {1025, L"2 KB"},
               {1024 * 1024, L"1.0 MB"},
               {1024 * 1024 * 12 + 512 * 1024, L"12.5 MB"},
               {5ULL * 1024 * 1024 * 1024 + 1, L"5.1 GB"}};
  for (const Case& c : cases) EXPECT_EQ(ByteCountText(c.bytes), c.text) << c.bytes;
}

// downloads is the sum of positive package sizes minus the kept parts, each part counted at most
// up to its package size. unpacking is the largest package on one drive, because each package is
// deleted after it is unpacked, but the full sum on two drives. Example: sizes 100 and 300 with
// parts 100 and 150 give downloads 0 + 150 = 150 and unpacking 300.
TEST(DiskSpaceCheck, PackagesAndOneUnpackingAtATime) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> kept;
    bool oneDrive;
    std::uint64_t downloads, unpacking;
  } cases[] = {
      {"nothing", {}, {}, true, 0, 0},
      // Unpacked one at a time, each package deleted once unpacked: the largest counts once.
      {"one drive", {100, 300}, {}, true, 400, 300},
      // Nothing frees room on the game directory's drive: every package's files stay there.
      {"two drives", {100, 300}, {}, false, 400, 400},
      {"sizes the list left out or got wrong add nothing", {100, 0, -5}, {}, true, 100, 100},
      {"beyond 32 bits", {3000000000LL, 1000}, {}, true, 3000001000ULL, 3000000000ULL},
      // What kept downloads hold is on the drive already; their unpacking still needs room.
      {"kept parts", {100, 300}, {100, 150}, true, 150, 300},
      {"a part never counts for more than its package", {100, 300}, {500}, true, 300, 300},
  };
  for (const Case& c : cases) {
    SpaceNeeded needed = BatchSpaceNeeded(c.sizes, c.kept, c.oneDrive);
    EXPECT_EQ(needed.downloads, c.downloads) << c.what;
    EXPECT_EQ(needed.unpacking, c.unpacking) << c.what;
    EXPECT_EQ(needed.Together(), c.downloads + c.unpacking) << c.what;
  }
  // Unlike the unpacking box, Cancel in this box skips the update and starts the game.
  EXPECT_EQ(LowDiskSpaceText(L"D:", 2 * 1024 * 1024),
            L"Zorvath更新需要更多磁盘空间:磁盘D:还需要约2.0 MB可用空间\r\n重试:腾出空间后继续更新\r\n取消:不更新,"
            L"直接启动游戏");
}

// As every other way out of an update: the client starts on the files as they are.
TEST(UpdateFlow, RefusedSpaceStartsTheClientWithoutUpdating) {
  UpdateFlow flow;
  flow.ListFetchStarted();
  flow.ListFetched(true);
  flow.ClientBatchPlanned({0});
  // Refusing the space before the batch starts gives stop drop-parts launch and marks the outcome
  // Cancelled. Later fetches and the batch end then do nothing.
  EXPECT_EQ(Describe(flow.SpaceRefused()), "stop drop-parts launch");
  EXPECT_EQ(Describe(flow.ClientPackageFetched(0, true)), "") << "nothing of the batch is applied";
  EXPECT_EQ(Describe(flow.DownloadsComplete()), "");
  EXPECT_EQ(flow.Outcome(), BatchOutcome::Cancelled);
}

}  // namespace
