/*
 * Drives one run's update as events in and decisions out: the list fetch, the launcher package,
 * then a client batch whose packages are unpacked strictly in list order. ClearBatch resets the
 * batch state together (packages, slots, the item being unpacked, the stuck and failed items, a
 * pending re-check). Phase, outcome, list readiness and the bars outlive it. Advance is the only
 * step that hands out the next unpack or starts the client. It stays idle while an unpack runs,
 * while a stuck-download box is up, or while the outcome is not Running.
 */
#include "launcher/update/flow/UpdateFlow.h"

void UpdateFlow::ClearBatch() {
  // Phase, outcome and the bars are left as they are; each caller sets the outcome itself.
  packages_.clear();
  slots_.Clear();
  applying_ = -1;
  failedItem_ = -1;
  downloadsComplete_ = false;
  stuckItem_ = -1;
  checkAgainPending_ = false;
}

void UpdateFlow::CheckAgain(FlowDecision& decision) {
  ClearBatch();
  // The outcome stays None until the new batch is planned and started.
  outcome_ = BatchOutcome::None;
  decision.checkClient = true;
}

UpdateFlow::Package* UpdateFlow::Find(int itemIndex) {
  for (Package& package : packages_) {
    if (package.itemIndex == itemIndex) return &package;
  }
  return nullptr;
}

void UpdateFlow::ListFetchStarted() {
  phase_ = UpdatePhase::UpdateList;
  outcome_ = BatchOutcome::None;
  ClearBatch();
}

FlowDecision UpdateFlow::ListFetched(bool done) {
  FlowDecision decision;
  // A failed fetch changes nothing: a list fetched earlier in this run stays in use.
  if (!done || phase_ != UpdatePhase::UpdateList) return decision;
  // listReady_ is never cleared here, so PageLogin keeps checking the client for the rest of the
  // run.
  listReady_ = true;
  decision.checkLauncher = true;
  return decision;
}

FlowDecision UpdateFlow::PageLogin() const {
  FlowDecision decision;
  if (listReady_) {
    decision.checkClient = true;
  } else {
    decision.launchClient = true;
  }
  return decision;
}

void UpdateFlow::LauncherPackageQueued() { phase_ = UpdatePhase::LauncherPackage; }

FlowDecision UpdateFlow::LauncherPackageFetched(int itemIndex, bool done) const {
  FlowDecision decision;
  // A failed fetch, or a result that arrives after the phase has moved on, unpacks nothing.
  if (done && phase_ == UpdatePhase::LauncherPackage) decision.applyItem = itemIndex;
  return decision;
}

FlowDecision UpdateFlow::ClientBatchPlanned(const std::vector<int>& itemsInListOrder) {
  FlowDecision decision;
  ClearBatch();
  outcome_ = BatchOutcome::None;
  if (itemsInListOrder.empty()) {
    // Nothing to fetch: nothing may stay queued for a later batch to pick up unasked.
    decision.stopQueue = true;
    decision.dropParts = true;
    decision.launchClient = true;
    return decision;
  }
  // outcome_ stays None until ClientBatchStarted, so Advance hands out nothing before the window
  // takes its update look.
  phase_ = UpdatePhase::ClientPackages;
  for (int item : itemsInListOrder) {
    packages_.push_back({item, PackageState::Waiting});
    // Items past kCapacity still get a package but no slot, so they are unpacked but never move
    // the upper bar.
    slots_.Add(item);
  }
  return decision;
}

FlowDecision UpdateFlow::PlayerDeclined() {
  FlowDecision decision;
  ClearBatch();
  outcome_ = BatchOutcome::Cancelled;
  decision.stopQueue = true;
  decision.dropParts = true;
  decision.launchClient = true;
  return decision;
}

// Gives the same decision as a decline: the queue stops, the unfinished parts go, and the client
// starts.
FlowDecision UpdateFlow::SpaceRefused() { return PlayerDeclined(); }

FlowDecision UpdateFlow::ClientBatchStarted() {
  FlowDecision decision;
  // An empty batch was already launched by ClientBatchPlanned, so it never becomes Running.
  if (packages_.empty()) return decision;
  outcome_ = BatchOutcome::Running;
  slots_.SetCurrent(0);
  fileBar_ = 0;
  totalBar_ = 0;
  decision.fileBar = 0;
  decision.totalBar = 0;
  return decision;
}

FlowDecision UpdateFlow::ItemProgress(int itemIndex, int percent) {
  FlowDecision decision;
  // Only the shown slot's percentage reaches the upper bar; the others are stored for
  // AdvanceAfter.
  if (phase_ != UpdatePhase::ClientPackages || slots_.Empty()) return decision;
  if (slots_.SetPercent(itemIndex, percent)) {
    fileBar_ = percent;
    decision.fileBar = percent;
  }
  return decision;
}

FlowDecision UpdateFlow::TotalProgress(std::int64_t received, std::int64_t total) {
  FlowDecision decision;
  // A zero total is skipped because BatchPercent must not divide by it.
  if (phase_ != UpdatePhase::ClientPackages || total == 0) return decision;
  totalBar_ = BatchPercent(received, total);
  decision.totalBar = totalBar_;
  return decision;
}

FlowDecision UpdateFlow::ClientPackageFetched(int itemIndex, bool done) {
  FlowDecision decision;
  if (phase_ != UpdatePhase::ClientPackages || !done) return decision;
  Package* package = Find(itemIndex);
  // Only a Waiting package moves on, so a repeated done report hands nothing out twice.
  if (package == nullptr || package->state != PackageState::Waiting) return decision;
  package->state = PackageState::Fetched;
  Advance(decision);
  return decision;
}

FlowDecision UpdateFlow::DownloadsComplete() {
  FlowDecision decision;
  if (phase_ != UpdatePhase::ClientPackages || packages_.empty()) return decision;
  // The client starts only once this flag is set and every package is applied; whichever of this
  // call and the last PackageApplied comes second starts it.
  downloadsComplete_ = true;
  Advance(decision);
  return decision;
}

FlowDecision UpdateFlow::PackageApplied(int itemIndex, bool applied) {
  FlowDecision decision;
  // Answers for any package other than the one handed out are ignored.
  if (applying_ < 0 || itemIndex != applying_) return decision;
  applying_ = -1;
  Package* package = Find(itemIndex);
  if (package == nullptr) return decision;
  // A patch failed meanwhile: the new check takes whatever this unpacking left over (after
  // the answer, when the player is being asked).
  if (checkAgainPending_ && stuckItem_ < 0) {
    CheckAgain(decision);
    return decision;
  }
  if (!applied) {
    outcome_ = BatchOutcome::ApplyFailed;
    // failedItem_ keeps the package so that RetryAfterFailure can hand it out again.
    failedItem_ = itemIndex;
    // One box at a time: this one follows a Retry of the download question.
    decision.askAfterFailure = stuckItem_ < 0;
    return decision;
  }
  package->state = PackageState::Applied;
  int percent = 0;
  // When this package was the shown slot, the upper bar moves on to the next unfinished slot.
  if (slots_.AdvanceAfter(itemIndex, percent)) {
    fileBar_ = percent;
    decision.fileBar = percent;
  }
  Advance(decision);
  return decision;
}

void UpdateFlow::Advance(FlowDecision& decision) {
  // Nothing is handed out while an unpack runs, while a stuck-download box is up, or while the
  // batch is not Running.
  if (outcome_ != BatchOutcome::Running || applying_ >= 0 || stuckItem_ >= 0) return;
  for (const Package& package : packages_) {
    if (package.state == PackageState::Applied) continue;
    // Entry n waits for every earlier entry: two packages may carry the same file.
    if (package.state == PackageState::Fetched) {
      applying_ = package.itemIndex;
      decision.applyItem = package.itemIndex;
    }
    // The first unapplied package decides: with A applied, B waiting and C fetched, nothing is
    // handed out until B arrives.
    return;
  }
  // Every package is applied but the queue is not done yet, so the client start waits for
  // DownloadsComplete.
  if (!downloadsComplete_) return;
  outcome_ = BatchOutcome::Complete;
  decision.launchClient = true;
}

FlowDecision UpdateFlow::RetryAfterFailure(bool archiveUsable) {
  FlowDecision decision;
  if (outcome_ != BatchOutcome::ApplyFailed) return decision;
  if (archiveUsable) {
    outcome_ = BatchOutcome::Running;
    // The same package is unpacked again without a new download.
    applying_ = failedItem_;
    decision.applyItem = failedItem_;
    failedItem_ = -1;
    return decision;
  }
  // The recorded entries are skipped by the new check, so only what is missing is fetched.
  ClearBatch();
  outcome_ = BatchOutcome::None;
  // The queue stops, but unlike a cancel the downloaded parts are kept.
  decision.stopQueue = true;
  decision.checkClient = true;
  return decision;
}

FlowDecision UpdateFlow::CancelAfterFailure() {
  FlowDecision decision;
  if (outcome_ != BatchOutcome::ApplyFailed) return decision;
  ClearBatch();
  outcome_ = BatchOutcome::Cancelled;
  decision.stopQueue = true;
  decision.dropParts = true;
  decision.backToLogin = true;
  return decision;
}

FlowDecision UpdateFlow::DownloadKeepsFailing(int itemIndex) {
  FlowDecision decision;
  // Only one stuck-download question may be up at a time, and only while the batch runs.
  if (phase_ != UpdatePhase::ClientPackages || outcome_ != BatchOutcome::Running || stuckItem_ >= 0) return decision;
  Package* package = Find(itemIndex);
  // A package that is already fetched or applied no longer counts as stuck.
  if (package == nullptr || package->state != PackageState::Waiting) return decision;
  stuckItem_ = itemIndex;
  decision.askStuck = true;
  return decision;
}

FlowDecision UpdateFlow::RetryStuckDownload() {
  FlowDecision decision;
  if (stuckItem_ < 0) return decision;
  stuckItem_ = -1;
  // An unpack that failed while the box was up gets its own question now, ahead of any pending
  // check.
  if (outcome_ == BatchOutcome::ApplyFailed) {
    decision.askAfterFailure = true;
    return decision;
  }
  // While an unpack is still running, PackageApplied starts the pending check instead.
  if (checkAgainPending_ && applying_ < 0) {
    CheckAgain(decision);
    return decision;
  }
  // Resumes the unpacking that was held while the box was up.
  Advance(decision);
  return decision;
}

FlowDecision UpdateFlow::PatchFailed(int itemIndex) {
  FlowDecision decision;
  if (phase_ != UpdatePhase::ClientPackages || Find(itemIndex) == nullptr) return decision;
  // Its own unpacking is what failed.
  if (applying_ == itemIndex) applying_ = -1;
  // While another unpack runs, a box is open or a failure question is pending, the check is only
  // flagged in checkAgainPending_, not started.
  if (applying_ >= 0 || stuckItem_ >= 0 || outcome_ == BatchOutcome::ApplyFailed) {
    checkAgainPending_ = true;
    return decision;
  }
  CheckAgain(decision);
  return decision;
}

FlowDecision UpdateFlow::CancelStuckDownload() {
  FlowDecision decision;
  if (stuckItem_ < 0) return decision;
  ClearBatch();
  outcome_ = BatchOutcome::Cancelled;
  decision.stopQueue = true;
  decision.dropParts = true;
  // Unlike PlayerDeclined, this sends the player back to login instead of starting the client.
  decision.backToLogin = true;
  return decision;
}
