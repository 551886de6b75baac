#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/update/apply/PackageApplier_win.h"
#include "launcher/update/flow/DiskSpaceCheck.h"
#include "launcher/update/flow/ListFetch_win.h"
#include "launcher/update/flow/StuckDownload.h"
#include "launcher/update/flow/UpdateDisplay.h"
#include "launcher/update/flow/UpdateFlow.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/record/LocalRecord_win.h"

class DownloadQueue;
class UpdateListText;
struct DownloadItem;

// Where the update keeps its files: the list as last accepted (for whoever else reads it) in
// the temporary folder, the local record in the launcher's own folder of the game directory.
constexpr char kUpdateListFileName[] = "tarnUpdateList.ini";
constexpr char kLocalRecordFileName[] = "Updata.ini";

struct UpdatePaths {
  std::string gameDirectory;       // ends in "\"
  std::string temporaryDirectory;  // ends in "\"
  std::string updateListPath;
  std::string localRecordPath;
  std::string executablePath;
};
// The local record of the game directory `gameDirectory` (ending in "\").
std::string LocalRecordPathOf(const std::string& gameDirectory);
// The paths of a launcher in `gameDirectory` with its temporary folder (both ending in "\").
UpdatePaths UpdatePathsOf(const std::string& gameDirectory, const std::string& temporaryDirectory,
                          const std::string& executablePath);

// The window side of UpdateFlow: it turns the window's messages into the flow's events and
// carries out what the flow decides (queue, apply thread, record, prompt, posts). It owns the
// download queue. Runs on the window's thread; only the apply thread and the queue's workers
// work beside it.
class UpdateFlowRunner {
 public:
  // What UM_RUN_UPDATE asks for (its wParam).
  enum class Check { Launcher = 0, Client = 1 };

  // Before anything is downloaded, what a killed run left in the game directory and the
  // temporary folder is removed: it is no use to this one.
  UpdateFlowRunner(HWND window, UpdateDisplay& display, UpdatePaths paths);
  ~UpdateFlowRunner();
  UpdateFlowRunner(const UpdateFlowRunner&) = delete;
  UpdateFlowRunner& operator=(const UpdateFlowRunner&) = delete;

  const UpdateFlow& Flow() const { return flow_; }
  const UpdatePaths& Paths() const { return paths_; }
  // The queue the update downloads through (tests look at it).
  DownloadQueue* Queue() const { return queue_.get(); }
  // The list this run accepted, as the update acts on it; null before any.
  const UpdateListText* AcceptedList() const { return list_.get(); }
  // The list fetch, between its start and its judgement (roots included).
  const ListFetch& CurrentListFetch() const { return listFetch_; }

  // From the launcher's list addresses (one per download server, separated by ";").
  void DownloadUpdateList(const std::string& listAddresses);
  // After the page's login call: the client check or the client start.
  void PageLoggedIn();
  // UM_RUN_UPDATE: the launcher's own check, or the client check for `serverId`, on the list
  // this run fetched and accepted; without one it does nothing. The client check answers the
  // Stage1 section name the game client is to read; empty otherwise.
  std::string RunUpdate(Check check, const std::string& serverId);

  // The messages of downloads and unpacking (UM_ITEM_PROGRESS, UM_ITEM_DONE,
  // UM_TOTAL_PROGRESS, UM_QUEUE_DONE, UM_PACKAGE_APPLIED, UM_DOWNLOAD_STUCK) and the
  // display timer (WM_TIMER kUpdateDisplayTimer), chained to by the window; false for any
  // other message. Each answers 0.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // True while the queue is being stopped: the window's thread then still takes messages
  // sent from other threads, and whatever would start a batch has to wait until it is over.
  bool StoppingQueue() const;
  // The game client starts: the queue is stopped and the unfinished downloads of any batch
  // left behind are removed (whole ones stay for a later update).
  void ClientStarting();

  // How long a package may keep failing before the player is asked (tests shorten it).
  void SetStuckDownloadPeriod(ULONGLONG periodMs) { stuckWatch_.SetPeriod(periodMs); }
  // Where packages are unpacked: the game directory unless a test moves it (ending in "\").
  void SetGameDirectory(const std::string& directory) { paths_.gameDirectory = directory; }
  // The flow's state from now on, and nothing else of the runner (tests start from a phase
  // of their choosing).
  void ResetFlow(const UpdateFlow& state) { flow_ = state; }
  // Acts as a launcher built with `key` (lists must then come signed with it) that has
  // accepted no list yet (tests sign their own lists).
  void UseListKey(const ListKey& key);

  // How long closing waits for the queue's workers and the apply thread together.
  static constexpr DWORD kShutdownWaitMs = 600;

  // Closing: the queue's workers and the apply thread are stopped together and waited for
  // within kShutdownWaitMs; a package being unpacked stops before its next file or piece (it
  // stays unrecorded and is unpacked again by the next start).
  void Shutdown();

 private:
  // A package of the running batch, from its request to its unpacking.
  struct BatchEntry {
    int item = -1;            // the queue's index: the flow's name for it
    std::string archivePath;  // where its download puts it
    std::string displayName;  // the last part of its address, as the player is told
    // The client entry it brings in place; none for the launcher package.
    std::optional<PlannedPackage> entry;
    bool fetched = false;
    // An unpacking of it failed: the archive lay on disk since, and is checked again first.
    bool unpackFailed = false;
  };

  void OnItemProgress(int itemIndex, int percent);
  void OnItemDone(const DownloadItem* item);
  void OnTotalProgress(std::int64_t received, std::int64_t total);
  void OnQueueDone(bool allDone);
  void OnPackageApplied(unsigned jobNumber);
  // The question about a package that keeps failing.
  void OnDownloadStuck();
  // A patch package failed (its download or its unpacking): its entry's full package follows,
  // without a box, for the rest of the run; `remember`: also at later starts, until a new list
  // comes (the record keeps it).
  void GiveUpPatch(const BatchEntry& patch, const char* why, bool remember);
  // Every kUpdateDisplayPeriodMs: the speed line from the bytes that really arrived, and the
  // answer of the apply thread should its post have been lost.
  void OnDisplayTimer();

  // The Stage1 section name of the server's version group.
  std::string CheckClientUpdate(const std::string& serverId);
  // The free bytes of the game directory's drive; false when the drive cannot be asked.
  bool FreeBytes(std::uint64_t& freeBytes) const;
  // Whether `folder` is on the game directory's drive.
  bool OnGameDrive(const std::string& folder) const;
  // Asks until the drives of the download folder and the game directory have the room
  // `needed` says (DiskSpaceCheck.h); false when the player gave up.
  bool WaitForDiskSpace(const SpaceNeeded& needed, const std::string& downloadFolder, bool oneDrive);
  // Queues a package of the batch; its queue index, or -1 when the queue refused it.
  int AddToBatch(DownloadRequest request, BatchEntry entry);
  // The batch's package with this queue index; null when none.
  BatchEntry* EntryOfItem(int item);
  void Carry(const FlowDecision& decision);
  void StopQueue();
  void DropStoppedParts();
  void AskAfterFailure();
  // The package whose unpacking failed last, once fetched; null when none.
  const BatchEntry* FailedPackage();
  // When the last failure was a damaged package: its download is deleted with what it kept.
  void ForgetDamagedPackage();
  void Post(UINT message, WPARAM wParam, LPARAM lParam) const;

  HWND window_;
  UpdateDisplay& display_;
  UpdatePaths paths_;
  LocalRecord record_;
  std::unique_ptr<DownloadQueue> queue_;
  UpdateFlow flow_;
  std::unique_ptr<PackageApplier> applier_;
  ListFetch listFetch_;
  // The list accepted last in this run, parsed once from the bytes that were judged: every
  // update decision reads this and nothing else.
  std::unique_ptr<const UpdateListText> list_;
  // Where its packages may come from: the operator's server, the list's mirrors and the other
  // download servers.
  PackageSources sources_;
  // The packages of the running batch, by their downloads' caller ids (never used twice in a
  // run, so nothing of an earlier batch is taken for this one's).
  std::map<int, BatchEntry> batch_;
  int nextCallerId_ = 1;
  // Download names of the patch packages that failed since the list was fetched (those that
  // failed for good are in the record too).
  std::vector<std::string> givenUpPatches_;
  unsigned jobInFlight_ = 0;
  int jobItem_ = -1;
  ApplyResult lastFailure_;
  StuckDownloadWatch stuckWatch_;
  DownloadEnd stuckEnd_ = DownloadEnd::None;
  // The box is up: a second post of the same question (ours or anyone's) asks nothing.
  bool stuckBoxOpen_ = false;
  std::string stuckPackage_;
  // The speed line shows the batch's figures only while it downloads.
  bool showingSpeed_ = false;
};
