#include "launcher/update/flow/UpdateFlow_win.h"

#include <utility>
#include <vector>

#include "launcher/base/Messages.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/system/Directories_win.h"
#include "launcher/system/InstallLocation.h"
#include "launcher/update/apply/ClientUpdate_win.h"
#include "launcher/update/apply/LauncherUpdate_win.h"
#include "launcher/update/flow/ApplyFailurePrompt.h"
#include "launcher/update/flow/DiskSpaceCheck.h"
#include "launcher/update/flow/UpdateDownloads_win.h"
#include "launcher/update/flow/UpdatePrompts.h"
#include "launcher/update/flow/UpdatePrompts_win.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/DownloadQueue_win.h"
#include "launcher/update/transfer/KeptDownloads_win.h"
#include "launcher/update/transfer/PartFile_win.h"
#include "launcher/update/transfer/TemporaryFiles_win.h"
#include "launcher/update/transfer/TransferRate.h"
#include "winlib/AnsiText_win.h"

namespace {

// The mount point of the volume a folder is on ("C:\" or a mounted folder); empty when the
// system cannot tell.
std::wstring VolumeOf(const std::string& folder) {
  wchar_t volume[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(winlib::WideFromAnsi(folder).c_str(), volume, MAX_PATH)) return std::wstring();
  return volume;
}

bool EqualVolumes(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

}  // namespace

std::string LocalRecordPathOf(const std::string& gameDirectory) {
  return gameDirectory + kLauncherDataFolder + "\\" + kLocalRecordFileName;
}

UpdatePaths UpdatePathsOf(const std::string& gameDirectory, const std::string& temporaryDirectory,
                          const std::string& executablePath) {
  UpdatePaths paths;
  paths.gameDirectory = gameDirectory;
  paths.temporaryDirectory = temporaryDirectory;
  paths.updateListPath = temporaryDirectory + kUpdateListFileName;
  paths.localRecordPath = LocalRecordPathOf(gameDirectory);
  paths.executablePath = executablePath;
  return paths;
}

UpdateFlowRunner::UpdateFlowRunner(HWND window, UpdateDisplay& display, UpdatePaths paths)
    : window_(window),
      display_(display),
      paths_(std::move(paths)),
      record_(paths_.localRecordPath),
      listFetch_(paths_.updateListPath, record_) {
  RemoveLeftoverTemporaryFiles(paths_.gameDirectory, paths_.temporaryDirectory);
  queue_.reset(new DownloadQueue(window_));
  applier_.reset(new PackageApplier(window_, record_));
  ::SetTimer(window_, kUpdateDisplayTimer, kUpdateDisplayPeriodMs, nullptr);
}

UpdateFlowRunner::~UpdateFlowRunner() { Shutdown(); }

void UpdateFlowRunner::Shutdown() {
  // Both are told at once and waited for within one bound: a worker stops at its next read
  // or piece of hashing, an unpacking before its next file or piece, so neither leaves a file
  // half written, and the player's close is not held up by one after the other.
  const ULONGLONG deadline = ::GetTickCount64() + kShutdownWaitMs;
  if (applier_) applier_->RequestShutdown();
  queue_->Stop(kShutdownWaitMs);
  if (!applier_) return;
  ::KillTimer(window_, kUpdateDisplayTimer);
  const ULONGLONG now = ::GetTickCount64();
  // A thread that did not end still works on the applier: it is left to the process's end.
  if (!applier_->WaitForShutdown(now < deadline ? static_cast<DWORD>(deadline - now) : 0)) (void)applier_.release();
  applier_.reset();
}

bool UpdateFlowRunner::StoppingQueue() const { return queue_->IsStopping(); }

void UpdateFlowRunner::ClientStarting() {
  StopQueue();
  DropStoppedParts();
}

void UpdateFlowRunner::DropStoppedParts() { RemovePartialDownloads(paths_.gameDirectory + kDownloadFolder + "\\"); }

void UpdateFlowRunner::UseListKey(const ListKey& key) {
  listFetch_ = ListFetch(paths_.updateListPath, record_, key);
  list_.reset();
  flow_ = UpdateFlow();
}

void UpdateFlowRunner::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
  ::PostMessageA(window_, message, wParam, lParam);
}

void UpdateFlowRunner::StopQueue() {
  queue_->Stop();
  listFetch_.Abandon();
  if (applier_) applier_->DropPending();
  batch_.clear();
  jobInFlight_ = 0;
  jobItem_ = -1;
  showingSpeed_ = false;
}

void UpdateFlowRunner::DownloadUpdateList(const std::string& listAddresses) {
  StopQueue();
  flow_.ListFetchStarted();
  // A new list may offer the patches that failed anew.
  givenUpPatches_.clear();
  StartListDownload(*queue_, listFetch_, listAddresses);
}

void UpdateFlowRunner::PageLoggedIn() { Carry(flow_.PageLogin()); }

std::string UpdateFlowRunner::RunUpdate(Check check, const std::string& serverId) {
  // A list file lying in the temporary folder, or a post from another program, is not a list
  // this run judged.
  if (!list_) {
    ::OutputDebugStringA("LoginTarn: update check ignored: no update list was accepted in this run");
    return std::string();
  }
  StopQueue();
  if (check == Check::Client) return CheckClientUpdate(serverId);
  DownloadRequest request;
  BatchEntry package;
  if (!LauncherPackageRequest(*list_, listFetch_.KeyBuiltIn(), paths_.gameDirectory, sources_, request,
                              package.displayName)) {
    return std::string();
  }
  package.archivePath = request.target;
  if (AddToBatch(request, package) < 0) return std::string();
  flow_.LauncherPackageQueued();
  queue_->Start();
  return std::string();
}

bool UpdateFlowRunner::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case UM_ITEM_PROGRESS:
      OnItemProgress(static_cast<int>(wParam), static_cast<int>(lParam));
      return true;
    case UM_ITEM_DONE:
      OnItemDone(reinterpret_cast<const DownloadItem*>(lParam));
      return true;
    case UM_TOTAL_PROGRESS:
      OnTotalProgress(static_cast<std::int64_t>(wParam), static_cast<std::int64_t>(lParam));
      return true;
    case UM_QUEUE_DONE:
      OnQueueDone(lParam != 0);
      return true;
    case UM_PACKAGE_APPLIED:
      OnPackageApplied(static_cast<unsigned>(lParam));
      return true;
    case UM_DOWNLOAD_STUCK:
      OnDownloadStuck();
      return true;
    case WM_TIMER:
      if (wParam != kUpdateDisplayTimer) return false;
      OnDisplayTimer();
      return true;
    default:
      return false;
  }
}

int UpdateFlowRunner::AddToBatch(DownloadRequest request, BatchEntry entry) {
  request.callerId = nextCallerId_++;
  entry.item = queue_->Add(request);
  if (entry.item < 0) return -1;
  const int item = entry.item;
  batch_[request.callerId] = std::move(entry);
  return item;
}

UpdateFlowRunner::BatchEntry* UpdateFlowRunner::EntryOfItem(int item) {
  for (auto& held : batch_) {
    if (held.second.item == item) return &held.second;
  }
  return nullptr;
}

std::string UpdateFlowRunner::CheckClientUpdate(const std::string& serverId) {
  std::string group = SelectVersionGroup(list_->SectionLines(kVersionsSection, kVersionsSectionBufferSize), serverId);
  std::string stage1SectionName = Stage1SectionName(group);

  std::vector<std::string> failedPatches = record_.FailedPatches();
  failedPatches.insert(failedPatches.end(), givenUpPatches_.begin(), givenUpPatches_.end());
  ClientUpdateReading reading = ReadClientUpdatePlan(*list_, record_, group, listFetch_.KeyBuiltIn(), failedPatches);
  for (const std::string& url : reading.refused) TracePackageRefused(url);
  ClientUpdatePlan& plan = reading.plan;
  // Deletions happen whatever comes next, even when the player declines the update.
  ApplyDeletions(plan, paths_.gameDirectory, record_);
  const KeptBytes kept = KeptBytesOfPlan(plan, paths_.gameDirectory);
  std::string folder;
  const bool downloads = DownloadFolderOf(paths_.gameDirectory, folder);
  const bool oneDrive = OnGameDrive(folder);
  std::uint64_t freeBytes = 0;
  if (FreeBytes(freeBytes) && FitPlanToRoom(plan, kept, freeBytes, oneDrive)) {
    ::OutputDebugStringA("LoginTarn: the drive has no room for a patch's staging; its full package follows");
  }
  // Queued in list order, so the queue's indices run in list order too. Packages the queue
  // refuses (beyond its 80 items) are left for a later check.
  if (downloads) RemoveUnplannedDownloads(plan, folder);
  std::vector<int> queued;
  for (const PlannedPackage& package : downloads ? plan.packages : std::vector<PlannedPackage>()) {
    BatchEntry entry;
    DownloadRequest request = ClientPackageRequest(package, folder, sources_);
    entry.archivePath = request.target;
    entry.displayName = package.Fetched().fileName;
    entry.entry = package;
    int item = AddToBatch(request, entry);
    if (item >= 0) queued.push_back(item);
  }
  FlowDecision planned = flow_.ClientBatchPlanned(queued);
  Carry(planned);
  if (queued.empty()) return stage1SectionName;

  if (!AgreeToCloseOtherClients()) {
    Carry(flow_.PlayerDeclined());
    return stage1SectionName;
  }
  if (!WaitForDiskSpace(PlanSpaceNeeded(plan, kept, oneDrive), folder, oneDrive)) {
    Carry(flow_.SpaceRefused());
    return stage1SectionName;
  }
  stuckWatch_.Reset();
  display_.ShowUpdateLayout(true);
  Carry(flow_.ClientBatchStarted());
  queue_->Start();
  showingSpeed_ = true;
  display_.ReportUpdateStarted();
  return stage1SectionName;
}

void UpdateFlowRunner::OnItemProgress(int itemIndex, int percent) { Carry(flow_.ItemProgress(itemIndex, percent)); }

void UpdateFlowRunner::OnTotalProgress(std::int64_t received, std::int64_t total) {
  Carry(flow_.TotalProgress(received, total));
}

void UpdateFlowRunner::OnDisplayTimer() {
  // The apply thread's post may be lost; its answer is waiting all the same.
  if (jobInFlight_ != 0) OnPackageApplied(jobInFlight_);
  listFetch_.Tick(*queue_);
  if (!showingSpeed_ || flow_.Phase() != UpdatePhase::ClientPackages || flow_.Outcome() != BatchOutcome::Running) {
    return;
  }
  double bytesPerSecond = 0;
  std::int64_t secondsLeft = -1;
  bool measured = queue_->Speed(bytesPerSecond, secondsLeft);
  std::int64_t retryIn = queue_->NextRetryInMs();
  std::string text;
  if (measured && bytesPerSecond > 0) {
    text = FormatSpeedAndTimeLeft(bytesPerSecond, secondsLeft);
  } else if (retryIn >= 0) {
    text = FormatRetryCountdown(static_cast<std::uint64_t>(retryIn));
  } else if (measured) {
    // Nothing moves: no speed to go by, so no time left either.
    text = FormatSpeedAndTimeLeft(0.0, -1);
  }
  display_.ShowBatchSpeed(text);
}

void UpdateFlowRunner::OnItemDone(const DownloadItem* handed) {
  // Items a stopping queue still hands over belong to a batch that was given up; any other
  // pointer than the one a worker of this queue is handing over is not read at all.
  if (queue_->IsStopping()) return;
  if (!queue_->IsHandingOver(handed)) return;
  const DownloadItem& item = *handed;
  const bool done = item.state == DownloadState::Done;
  const int index = item.index;
  if (ListFetch::IsListDownload(item.request.callerId)) {
    // A fetch that failed ends its batch: the list is not fetched again until asked anew. A root
    // a server does not have ends only its walk.
    ListFetch::Outcome outcome = listFetch_.OnItemDone(*queue_, item, list_);
    if (outcome == ListFetch::Outcome::Waiting) return;
    if (outcome == ListFetch::Outcome::Accepted) {
      sources_ = SourcesOf(listFetch_.Addresses(), ReadMirrors(*list_));
      sources_.localFolder = paths_.gameDirectory + kLocalPackagesFolder + "\\";
    }
    Carry(flow_.ListFetched(outcome == ListFetch::Outcome::Accepted));
    return;
  }
  auto held = batch_.find(item.request.callerId);
  if (held == batch_.end()) return;
  BatchEntry& package = held->second;
  if (done) package.fetched = true;
  if (!package.entry) {
    Carry(flow_.LauncherPackageFetched(index, done));
    return;
  }
  if (!done && package.entry->IsPatch()) {
    // Whatever kept it from arriving (the server, its hash, its size), the full package is
    // the way forward, not attempts at the patch. What the server answered for sure (no such
    // file, other bytes) holds until the list changes; a line that failed may be better later.
    const bool answered = item.end == DownloadEnd::NotOnServer || item.end == DownloadEnd::NotTheFile;
    GiveUpPatch(package, answered ? "not on the server as listed" : "not fetched", answered);
    return;
  }
  Carry(flow_.ClientPackageFetched(index, done));
  if (!done && stuckWatch_.ShouldAsk(item.firstFailureTick, ::GetTickCount64())) {
    FlowDecision ask = flow_.DownloadKeepsFailing(index);
    if (ask.askStuck) {
      stuckEnd_ = item.end;
      stuckPackage_ = package.displayName;
    }
    Carry(ask);
  }
  // The batch-end post may be lost; the queue's own state says it as well.
  if (queue_->State() == BatchState::AllDone) Carry(flow_.DownloadsComplete());
}

void UpdateFlowRunner::GiveUpPatch(const BatchEntry& patch, const char* why, bool remember) {
  const std::string name = patch.entry->DownloadName();
  givenUpPatches_.push_back(name);
  if (remember) record_.RecordFailedPatch(listFetch_.AcceptedListDigest(), name, why);
  ::OutputDebugStringA(
      ("LoginTarn: patch package " + name + " given up (" + why + "); the full package follows").c_str());
  Carry(flow_.PatchFailed(patch.item));
}

void UpdateFlowRunner::OnQueueDone(bool allDone) {
  // A batch that ended with failures keeps retrying; only a complete one may start the game.
  if (allDone) Carry(flow_.DownloadsComplete());
}

void UpdateFlowRunner::OnPackageApplied(unsigned jobNumber) {
  ApplyResult result;
  if (!applier_->TakeResult(jobNumber, result)) return;
  if (jobInFlight_ == 0 || jobNumber != jobInFlight_) return;
  int item = jobItem_;
  jobInFlight_ = 0;
  jobItem_ = -1;
  BatchEntry* package = EntryOfItem(item);
  if (package != nullptr && package->fetched && !package->entry) {
    // Started here, on the window's thread, so that a login handled before this answer has
    // dropped the job and nothing starts after it.
    if (result.applied && flow_.Phase() == UpdatePhase::LauncherPackage) {
      StartNewLauncherBuild(paths_.gameDirectory, paths_.executablePath);
    }
    return;
  }
  if (package != nullptr && package->fetched && package->entry->IsPatch()) {
    if (result.applied) {
      Carry(flow_.PackageApplied(item, true));
    } else {
      ForgetDownload(package->archivePath, true);
      // Old files that differ and a damaged package stay so under this list; a system that
      // refused (a full disk, a file in use) may not at the next start.
      GiveUpPatch(*package, PatchOutcomeName(result.patch), result.patch != PatchOutcome::Failed);
    }
    return;
  }
  if (result.recheckFailed) {
    // The player asked to try the archive again, and it proved not to be the file fetched:
    // it is fetched again without asking a second time.
    flow_.PackageApplied(item, false);
    Carry(flow_.RetryAfterFailure(false));
    return;
  }
  if (!result.applied) {
    lastFailure_ = result;
    if (package != nullptr && package->fetched) package->unpackFailed = true;
  }
  Carry(flow_.PackageApplied(item, result.applied));
}

void UpdateFlowRunner::Carry(const FlowDecision& decision) {
  if (decision.stopQueue) StopQueue();
  if (decision.dropParts) DropStoppedParts();
  if (decision.checkLauncher) Post(UM_RUN_UPDATE, 0, 0);
  if (decision.checkClient) Post(UM_RUN_UPDATE, 1, 0);
  if (decision.fileBar >= 0) display_.ShowFileBar(decision.fileBar);
  if (decision.totalBar >= 0) display_.ShowTotalBar(decision.totalBar);
  if (decision.applyItem >= 0) {
    const BatchEntry* package = EntryOfItem(decision.applyItem);
    if (package != nullptr && package->fetched) {
      ApplyJob job;
      job.targetDirectory = paths_.gameDirectory;
      job.archivePath = package->archivePath;
      job.entry = package->entry;
      job.recheck = package->unpackFailed;
      jobInFlight_ = applier_ ? applier_->Submit(job) : 0;
      jobItem_ = decision.applyItem;
      if (jobInFlight_ == 0 && job.entry && job.entry->IsPatch()) {
        jobItem_ = -1;
        GiveUpPatch(*package, "no apply thread", false);
      } else if (jobInFlight_ == 0 && job.entry) {
        // No apply thread: the package counts as not unpacked, and the player is asked.
        lastFailure_ = ApplyResult();
        lastFailure_.failure.kind = ExtractionFailureKind::Other;
        lastFailure_.archiveLeft = true;
        jobItem_ = -1;
        Carry(flow_.PackageApplied(decision.applyItem, false));
      }
    }
  }
  if (decision.askAfterFailure) AskAfterFailure();
  if (decision.askStuck) Post(UM_DOWNLOAD_STUCK, 0, 0);
  if (decision.backToLogin) Post(UM_LOGIN_PAGE, 0, kLoginPageClientEnded);
  if (decision.launchClient) Post(UM_LAUNCH_CLIENT, 0, 0);
}

bool UpdateFlowRunner::FreeBytes(std::uint64_t& freeBytes) const {
  ULARGE_INTEGER free = {};
  if (!::GetDiskFreeSpaceExA(paths_.gameDirectory.c_str(), &free, nullptr, nullptr)) return false;
  freeBytes = free.QuadPart;
  return true;
}

bool UpdateFlowRunner::OnGameDrive(const std::string& folder) const {
  const std::wstring game = VolumeOf(paths_.gameDirectory);
  return !game.empty() && EqualVolumes(VolumeOf(folder), game);
}

bool UpdateFlowRunner::WaitForDiskSpace(const SpaceNeeded& needed, const std::string& downloadFolder, bool oneDrive) {
  struct Need {
    std::string folder;
    std::uint64_t bytes;
  };
  std::vector<Need> needs;
  if (oneDrive) {
    needs.push_back({paths_.gameDirectory, needed.Together()});
  } else {
    needs.push_back({downloadFolder, needed.downloads});
    needs.push_back({paths_.gameDirectory, needed.unpacking});
  }
  for (const Need& need : needs) {
    for (;;) {
      ULARGE_INTEGER free = {};
      // A drive that cannot be asked is not held against the update: the download and the
      // unpacking will tell.
      if (!::GetDiskFreeSpaceExA(need.folder.c_str(), &free, nullptr, nullptr) || free.QuadPart >= need.bytes) break;
      std::wstring drive = DriveName(winlib::WideFromAnsi(need.folder));
      if (!AskUpdateRetry(LowDiskSpaceText(drive, need.bytes - free.QuadPart))) return false;
    }
  }
  return true;
}

const UpdateFlowRunner::BatchEntry* UpdateFlowRunner::FailedPackage() {
  const BatchEntry* failed = EntryOfItem(flow_.FailedItem());
  return failed != nullptr && failed->fetched ? failed : nullptr;
}

void UpdateFlowRunner::ForgetDamagedPackage() {
  const BatchEntry* failed = FailedPackage();
  // Kept, it would be found whole by every later check and never asked for again, even once
  // the server has mended it.
  if (failed != nullptr && NeedsFreshArchive(lastFailure_.failure)) ForgetDownload(failed->archivePath, true);
}

void UpdateFlowRunner::AskAfterFailure() {
  const ExtractionFailure& failure = lastFailure_.failure;
  const BatchEntry* failed = FailedPackage();
  std::string archive = failed != nullptr ? failed->archivePath : std::string();
  std::string name = failed != nullptr ? failed->displayName : std::string();
  std::wstring text = ApplyFailureText(failure, winlib::WideFromAnsi(name), winlib::WideFromAnsi(paths_.gameDirectory));
  if (!AskUpdateRetry(text)) {
    ForgetDamagedPackage();
    Carry(flow_.CancelAfterFailure());
    return;
  }
  bool usable = lastFailure_.archiveLeft && !NeedsFreshArchive(failure);
  // A damaged archive is fetched again; the whole ones of the batch stay and are found again.
  if (!usable && !archive.empty()) ForgetDownload(archive, true);
  Carry(flow_.RetryAfterFailure(usable));
}

void UpdateFlowRunner::OnDownloadStuck() {
  if (!flow_.AskingAboutDownload() || stuckBoxOpen_) return;
  stuckBoxOpen_ = true;
  std::wstring text =
      StuckDownloadText(stuckEnd_, winlib::WideFromAnsi(stuckPackage_), winlib::WideFromAnsi(paths_.gameDirectory));
  // The workers go on meanwhile: this loop still takes their sends and posts.
  bool retry = AskUpdateRetry(text);
  stuckBoxOpen_ = false;
  stuckWatch_.Answered(::GetTickCount64());
  // A package that failed to unpack meanwhile is given up with the batch.
  if (!retry && flow_.Outcome() == BatchOutcome::ApplyFailed) ForgetDamagedPackage();
  Carry(retry ? flow_.RetryStuckDownload() : flow_.CancelStuckDownload());
}
