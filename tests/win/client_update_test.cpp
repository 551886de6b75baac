/*
 * Tests how client and launcher updates are applied on Windows: update-list text written into a
 * scratch game folder is read into a ClientUpdatePlan against a LocalRecord, deletions are applied
 * once per tag, and planned packages are queued on a DownloadQueue, each finished download being
 * unpacked and recorded from the item-done callback. A launcher package goes the same way and then
 * starts the new build, which ends the running launcher and takes its place. Each test has its own
 * GameFolder, whose list and record last across the checks of that test, so later steps see what
 * earlier ones recorded.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "Endpoints.h"
#include "DownloadRecorder_win.h"
#include "TestFiles_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/Messages.h"
#include "launcher/update/apply/ClientUpdate_win.h"
#include "launcher/update/apply/LauncherUpdate_win.h"
#include "launcher/update/flow/UpdateDownloads_win.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/flow/UpdateFlow_win.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/record/LocalRecord_win.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

namespace {

// Base address of the test packages; list entries join it with a file name.
const std::string kPackages = std::string(LOGINTARN_DOWNLOADS) + "/packages/";

// A game directory with its update list and local record.
struct GameFolder {
  // Declared first so the scratch folder exists before the paths below are built from it, members
  // being initialized in declaration order.
  ScratchFolder scratch{"clientupdate"};
  // Ends in a backslash so relative names append directly.
  std::string game = scratch / "game\\";
  std::string list = scratch / "tarnUpdateList.ini";
  LocalRecord record{LocalRecordPathOf(game)};
  GameFolder() {
    ::CreateDirectoryA(game.c_str(), nullptr);
    ::CreateDirectoryA((game + "ExpData").c_str(), nullptr);
    ::CreateDirectoryA((game + "Data").c_str(), nullptr);
  }
  bool Exists(const std::string& relative) const {
    return ::GetFileAttributesA((game + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // The plan of a check of the group against the record, as the launcher reads it.
  ClientUpdatePlan Plan(const std::string& group = "All") const {
    return ReadClientUpdatePlan(List(), record, group, false, {}).plan;
  }
  // The list file as the launcher holds it once accepted.
  UpdateListText List() const {
    // Reads the file anew on each call, so a test that rewrites the list sees the new text.
    std::string bytes;
    ReadWholeFile(list, bytes);
    return UpdateListText(bytes);
  }
};

// One check's deletions, from the list and record as they stand now.
void ApplyCheck(const GameFolder& g) { ApplyDeletions(g.Plan(), g.game, g.record); }

TEST(ClientUpdateFiles, DeletionsHappenOncePerTagAndStayInsideTheFolder) {
  GameFolder g;
  std::string outside = g.scratch / "outside.dat";
  ASSERT_TRUE(WriteWholeFile(outside, "x"));
  ASSERT_TRUE(WriteWholeFile(g.game + "Data\\old.dat", "x"));
  // Entries read number=tag|path; entry 1 climbs out of the game folder, entry 2 is an absolute
  // path outside it, entry 3 names no file.
  ASSERT_TRUE(WriteWholeFile(g.list, "[Delete_All]\r\n0=7|Data\\old.dat\r\n1=9|..\\outside.dat\r\n2=3|" + outside +
                                         "\r\n3=4|Data\\missing.dat\r\n"));
  ApplyCheck(g);
  EXPECT_FALSE(g.Exists("Data\\old.dat"));
  EXPECT_TRUE(::GetFileAttributesA(outside.c_str()) != INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(g.record.DeletionTag(0), "7");
  EXPECT_EQ(g.record.DeletionTag(1), "");  // neither deleted nor recorded
  EXPECT_EQ(g.record.DeletionTag(2), "");
  EXPECT_EQ(g.record.DeletionTag(3), "4");  // a file already gone still counts as deleted

  // The file is back, but the record still holds tag 7 for entry 0.
  ASSERT_TRUE(WriteWholeFile(g.game + "Data\\old.dat", "x"));
  ApplyCheck(g);
  EXPECT_TRUE(g.Exists("Data\\old.dat")) << "the same tag deletes nothing again";

  ASSERT_TRUE(WriteWholeFile(g.list, "[Delete_All]\r\n0=8|Data\\old.dat\r\n"));
  ApplyCheck(g);
  EXPECT_FALSE(g.Exists("Data\\old.dat")) << "a new tag deletes it again";
  EXPECT_EQ(g.record.DeletionTag(0), "8");
}

TEST(ClientUpdateFiles, PackagesComparedWithTheRecord) {
  GameFolder g;
  // Entries 0 and 1 are recorded at 1.0.1; the list keeps entry 0 at that tag and moves entry 1 to
  // 1.0.2, so only entry 1 is planned.
  ASSERT_TRUE(g.record.RecordPackage(0, "1.0.1"));
  ASSERT_TRUE(g.record.RecordPackage(1, "1.0.1"));
  ASSERT_TRUE(WriteWholeFile(g.list,
                             "[Stage0_All]\r\n0=1.0.1|http://h/p/a.7z|100\r\n1=1.0.2|http://h/p/b.7z|300\r\n"
                             "[Stage0_Old]\r\n1=1.0.0|http://h/p/c.7z|5\r\n"));
  ClientUpdatePlan plan = g.Plan();
  ASSERT_EQ(plan.packages.size(), 1u);
  EXPECT_EQ(plan.packages[0].number, 1);
  EXPECT_EQ(plan.packages[0].tag, "1.0.2");
  // The fetched name is the last segment of the entry's address.
  EXPECT_EQ(plan.packages[0].Fetched().fileName, "b.7z");
  // Key 0 missing: the section is empty as far as the launcher can see.
  EXPECT_TRUE(g.Plan("Old").packages.empty());
  EXPECT_EQ(Stage1SectionName("Old"), "Stage1_Old");
}

TEST(ClientUpdateFiles, PackageThatCannotBeUnpackedStaysUnrecorded) {
  GameFolder g;
  std::string archive = g.game + "broken.7z";
  // Text that is no 7z archive, so unpacking fails.
  ASSERT_TRUE(WriteWholeFile(archive, "not an archive"));
  PlannedPackage entry;
  entry.tag = "1.0.2";
  ExtractionFailure failure;
  EXPECT_FALSE(FinishClientPackage(archive, entry, g.game, g.record, failure));
  EXPECT_NE(failure.kind, ExtractionFailureKind::None);
  EXPECT_TRUE(g.Exists("broken.7z"));
  // A failed unpack records no tag, so the next check plans the package again.
  EXPECT_EQ(g.record.PackageTag(0), "");
}

// The end of the queue's batch: its lParam, or -1 when it did not come in time.
int WaitForBatch(RecorderWindow& window, DWORD timeoutMs) {
  // The queue's messages, and onItemDone with them, are handled while this thread pumps.
  if (!PumpUntil([&] { return window.CountOf(UM_QUEUE_DONE) > 0; }, timeoutMs)) return -1;
  return static_cast<int>(window.Of(UM_QUEUE_DONE).front().lParam);
}

TEST(ClientUpdateFiles, QueuedPackagesAreUnpackedRecordedAndDeleted) {
  GameFolder g;
  ASSERT_TRUE(WriteWholeFile(g.list, "[Stage0_All]\r\n0=0|" + kPackages + "client-a.7z|" + ListedSize("client-a.7z") +
                                         "\r\n1=1|" + kPackages + "client-b.7z|" + ListedSize("client-b.7z") +
                                         "\r\n2=2|HTTP://127.0.0.1/client-c.7z|1\r\n"));
  // Entry 2's address is none the launcher fetches.
  ClientUpdatePlan plan = g.Plan();
  ASSERT_EQ(plan.packages.size(), 2u);
  EXPECT_EQ(plan.packages[0].Fetched().fileName, "client-a.7z");
  RecorderWindow window;
  DownloadQueue queue(window.Hwnd());
  std::string folder;
  ASSERT_TRUE(DownloadFolderOf(g.game, folder));
  // Clears the download folder of anything the plan does not name before queueing.
  RemoveUnplannedDownloads(plan, folder);
  for (std::size_t i = 0; i < plan.packages.size(); ++i) {
    DownloadRequest request = ClientPackageRequest(plan.packages[i], folder, PackageSources());
    // The caller id is the plan index; onItemDone uses it to find the package again.
    request.callerId = static_cast<int>(i);
    ASSERT_EQ(queue.Add(request), static_cast<int>(i));
  }
  // Only a finished download is unpacked; a failed attempt leaves its package unrecorded.
  window.onItemDone = [&](DownloadItem& item) {
    ExtractionFailure failure;
    if (item.state == DownloadState::Done) {
      FinishClientPackage(item.request.target, plan.packages[item.request.callerId], g.game, g.record, failure);
    }
  };
  queue.Start();
  // An lParam of 1 ends the batch with every item done.
  EXPECT_EQ(WaitForBatch(window, 20000), 1);
  queue.Stop();
  EXPECT_TRUE(g.Exists("Data\\a.txt"));
  EXPECT_TRUE(g.Exists("Data\\b.txt"));
  // Nothing of the downloads is left once unpacked.
  EXPECT_TRUE(FilesMatching(g.game + "~ltdownload\\", "*").size() <= 2u) << "only . and ..";
  // Each package's list tag is recorded under its entry number; with both recorded, a new check
  // plans nothing.
  EXPECT_EQ(g.record.PackageTag(0), "0");
  EXPECT_EQ(g.record.PackageTag(1), "1");
  EXPECT_TRUE(g.Plan().packages.empty());
}

TEST(LauncherUpdateFiles, NewerVersionIsFetchedUnpackedAndStarted) {
  // Not newer as text, or newer but with nowhere to fetch it from: nothing is queued.
  struct Case {
    const char* ver;
    bool withUrl;
  } cases[] = {{"2.6", true}, {"2.10", true}, {"2.7", false}};
  GameFolder g;
  RecorderWindow window;
  DownloadQueue queue(window.Hwnd());
  for (const Case& c : cases) {
    std::string url = c.withUrl ? "Url=" + kPackages + "stage.7z\r\n" : "";
    ASSERT_TRUE(WriteWholeFile(g.list, std::string("[LoginUp]\r\nVer=") + c.ver + "\r\n" + url));
    std::string name;
    DownloadRequest request;
    EXPECT_FALSE(LauncherPackageRequest(g.List(), false, g.game, PackageSources(), request, name)) << c.ver;
  }

  // The running launcher: the idle program under the launcher's name.
  std::string launcher = g.game + "LoginTarn.exe";
  // A copy of the idle test program under the launcher's name, running so the new build has a
  // launcher to end and replace.
  ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "win_idle_process.exe").c_str(), launcher.c_str(), FALSE));
  StartedProcess running(launcher, {});
  ASSERT_TRUE(running.Running());

  // Only requests logged from here on are seen, so the check at the end covers this fetch alone.
  AccessLogTail downloads("downloads.log");
  ASSERT_TRUE(WriteWholeFile(g.list, "[LoginUp]\r\nVer=2.7\r\nUrl=" + kPackages + "stage.7z\r\n"));
  std::string name;
  DownloadRequest request;
  ASSERT_TRUE(LauncherPackageRequest(g.List(), false, g.game, PackageSources(), request, name));
  EXPECT_EQ(name, "stage.7z");
  // The target is named from the version, inside the game folder's ~ltdownload folder.
  EXPECT_EQ(request.target, g.game + "~ltdownload\\launcher-2.7.7z");
  request.callerId = 7;
  ASSERT_EQ(queue.Add(request), 0);
  queue.Start();
  bool started = false;
  // Runs on this thread during WaitForBatch; started is set only when unpacking succeeded.
  window.onItemDone = [&](DownloadItem& item) {
    EXPECT_EQ(item.request.callerId, 7);
    ExtractionFailure failure;
    if (item.state == DownloadState::Done && UnpackLauncherPackage(item.request.target, g.game, failure)) {
      started = StartNewLauncherBuild(g.game, launcher);
    }
  };
  EXPECT_EQ(WaitForBatch(window, 20000), 1);
  queue.Stop();
  EXPECT_TRUE(started);
  EXPECT_EQ(downloads.Lines(), (std::vector<std::string>{"GET /packages/stage.7z 200"}));
  // The downloaded archive is deleted once unpacked.
  EXPECT_FALSE(g.Exists("~ltdownload\\launcher-2.7.7z"));
  // The started build ends the running launcher and takes its place.
  EXPECT_NE(running.WaitForExit(15000), static_cast<DWORD>(STILL_ACTIVE));
  std::string stage = g.game + "RidaVadoz.new";
  // Polls up to 150 × 100 ms for the launcher file to take on the new build's bytes.
  for (int i = 0; i < 150 && !SameBytes(launcher, stage); ++i) ::Sleep(100);
  EXPECT_TRUE(SameBytes(launcher, stage));
}

TEST(LauncherUpdateFiles, OnlyANewBuildThePackageHoldsIsStarted) {
  GameFolder g;
  const std::string newBuild = g.game + "RidaVadoz.new";
  const std::string package = g.game + "launcher.7z";
  // A new build of an earlier update lies beside the launcher; this package holds none.
  ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "win_idle_process.exe").c_str(), newBuild.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileA(OperatorSitePath("downloads/packages/client-a.7z").c_str(), package.c_str(), FALSE));
  ExtractionFailure failure;
  // The package holds no RidaVadoz.new, so the earlier one is removed and there is nothing to
  // start.
  ASSERT_TRUE(UnpackLauncherPackage(package, g.game, failure));
  EXPECT_TRUE(g.Exists("Data\\a.txt"));
  EXPECT_FALSE(g.Exists("RidaVadoz.new"));
  EXPECT_FALSE(StartNewLauncherBuild(g.game, g.game + "LoginTarn.exe"));

  // One that cannot be removed (held open) is not unpacked over.
  ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "win_idle_process.exe").c_str(), newBuild.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileA(OperatorSitePath("downloads/packages/client-b.7z").c_str(), package.c_str(), FALSE));
  {
    // Share mode 0 keeps any other open, deletion included, from succeeding while held, so the old
    // build cannot be removed.
    winlib::UniqueFileHandle held(
        ::CreateFileA(newBuild.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(UnpackLauncherPackage(package, g.game, failure));
  }
  EXPECT_EQ(failure.kind, ExtractionFailureKind::FileInUse);
  // The refusal came before anything was extracted.
  EXPECT_FALSE(g.Exists("Data\\b.txt"));
  // Nothing tries it again in this run: the next check fetches it anew.
  EXPECT_FALSE(g.Exists("launcher.7z"));

  // Stopped by a close, it stays for the next start to unpack.
  ASSERT_TRUE(::CopyFileA(OperatorSitePath("downloads/packages/client-b.7z").c_str(), package.c_str(), FALSE));
  // Set before the call, so unpacking stops at once.
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(UnpackLauncherPackage(package, g.game, failure, &stop));
  EXPECT_EQ(failure.kind, ExtractionFailureKind::Stopped);
  EXPECT_TRUE(g.Exists("launcher.7z"));
}

}  // namespace
