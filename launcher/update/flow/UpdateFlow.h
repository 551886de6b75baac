#pragma once

#include <cstdint>
#include <vector>

#include "launcher/update/flow/ProgressSlots.h"

// The update road of one launcher run as a state machine without the platform: which
// download the queue serves, whether a list arrived, the client batch with its packages in
// list order, the two bars and how the batch ended. Every event answers with what the
// window side is to do next; the window side does exactly that and nothing of its own.

enum class UpdatePhase : int { None = 0, UpdateList = 1, LauncherPackage = 2, ClientPackages = 3 };

enum class BatchOutcome { None, Running, Complete, ApplyFailed, Cancelled };

// What to do after an event; several steps may come together, in this order.
struct FlowDecision {
  bool stopQueue = false;        // stop the queue and empty it
  bool dropParts = false;        // the batch is given up: its unfinished downloads go (whole ones stay)
  bool checkLauncher = false;    // post UM_RUN_UPDATE with 0
  bool checkClient = false;      // post UM_RUN_UPDATE with 1
  int fileBar = -1;              // new value of the upper bar; -1 leaves it
  int totalBar = -1;             // new value of the lower bar; -1 leaves it
  int applyItem = -1;            // queue index of the package to unpack and record next; -1 none
  bool askAfterFailure = false;  // a package could not be unpacked: ask Retry or Cancel
  bool askStuck = false;         // a package keeps failing: post the question, Retry or Cancel
  bool backToLogin = false;      // the login look and page again, nothing started
  bool launchClient = false;     // post UM_LAUNCH_CLIENT
};

class UpdateFlow {
 public:
  UpdatePhase Phase() const { return phase_; }
  bool UpdateListReady() const { return listReady_; }
  BatchOutcome Outcome() const { return outcome_; }
  const ProgressSlotTable& Slots() const { return slots_; }
  int FileBarPercent() const { return fileBar_; }
  int TotalBarPercent() const { return totalBar_; }
  // The package whose unpacking failed last (its queue index), -1 when none.
  int FailedItem() const { return failedItem_; }
  // True while a package is handed out and its result not yet in.
  bool Applying() const { return applying_ >= 0; }

  // A new list fetch replaces whatever batch ran before.
  void ListFetchStarted();
  FlowDecision ListFetched(bool done);
  // The page's login call: check the client when a list arrived this run, else start it.
  FlowDecision PageLogin() const;

  void LauncherPackageQueued();
  // A finished launcher package; only a whole one is unpacked.
  FlowDecision LauncherPackageFetched(int itemIndex, bool done) const;

  // The client check queued these items, in the order of their list entries (possibly none).
  FlowDecision ClientBatchPlanned(const std::vector<int>& itemsInListOrder);
  // The player kept the other game clients: nothing of the batch is fetched.
  FlowDecision PlayerDeclined();
  // The drive had too little room and the player gave the update up: the client starts on
  // the files as they are, as when the player keeps the other game clients.
  FlowDecision SpaceRefused();
  // The window took its update look and the queue runs.
  FlowDecision ClientBatchStarted();

  FlowDecision ItemProgress(int itemIndex, int percent);
  FlowDecision TotalProgress(std::int64_t received, std::int64_t total);
  // A client package's download ended; a failed one is fetched again by the queue.
  FlowDecision ClientPackageFetched(int itemIndex, bool done);
  // Every item of the batch is whole (from the batch-end post or from asking the queue).
  FlowDecision DownloadsComplete();
  // The apply thread's answer for the package handed out last.
  FlowDecision PackageApplied(int itemIndex, bool applied);

  // Answers to the question after a failed unpacking. `archiveUsable` is false when the
  // archive is gone or damaged: it has to be fetched again.
  FlowDecision RetryAfterFailure(bool archiveUsable);
  FlowDecision CancelAfterFailure();

  // A patch package could not be fetched or unpacked: its entry's full package is to be
  // fetched instead, at once and without a box, by a new client check (the patch left out).
  // While another package is being unpacked or a box is up, the check waits for that to end.
  FlowDecision PatchFailed(int itemIndex);

  // A package has kept failing long enough to ask the player. Until the answer nothing
  // more is unpacked, so Cancel leaves nothing half done; downloads go on meanwhile.
  FlowDecision DownloadKeepsFailing(int itemIndex);
  bool AskingAboutDownload() const { return stuckItem_ >= 0; }
  FlowDecision RetryStuckDownload();
  FlowDecision CancelStuckDownload();

 private:
  enum class PackageState { Waiting, Fetched, Applied };
  struct Package {
    int itemIndex;
    PackageState state;
  };

  Package* Find(int itemIndex);
  // The next package in list order when it is fetched and nothing is being unpacked; then
  // the client start once everything is applied and the queue is done.
  void Advance(FlowDecision& decision);
  void ClearBatch();
  // The batch is dropped for a new client check (what it fetched whole stays on disk).
  void CheckAgain(FlowDecision& decision);

  UpdatePhase phase_ = UpdatePhase::None;
  bool listReady_ = false;
  BatchOutcome outcome_ = BatchOutcome::None;
  std::vector<Package> packages_;
  ProgressSlotTable slots_;
  int fileBar_ = 0;
  int totalBar_ = 0;
  int applying_ = -1;
  int failedItem_ = -1;
  bool downloadsComplete_ = false;
  int stuckItem_ = -1;
  bool checkAgainPending_ = false;
};
