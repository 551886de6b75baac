#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "launcher/update/apply/PackageApplier_win.h"
#include "launcher/update/flow/UpdateDisplay.h"
#include "launcher/update/flow/StuckDownload.h"
#include "launcher/update/flow/UpdateFlow.h"
#include "launcher/update/list/SignedListFetch_win.h"

class DownloadQueue;
class StatisticsSender;

struct UpdatePaths {
  std::string gameDirectory;  // ends in "\"
  std::string updateListPath;
  std::string localRecordPath;
  std::string executablePath;
};

// The window side of UpdateFlow: it turns the window's messages into the flow's events and
// carries out what the flow decides (queue, apply thread, record, prompt, posts). Runs on
// the window's thread; only the apply thread works beside it.
class UpdateFlowRunner {
 public:
  UpdateFlowRunner(HWND window, DownloadQueue* queue, UpdateDisplay& display, UpdatePaths paths);
  ~UpdateFlowRunner();
  UpdateFlowRunner(const UpdateFlowRunner&) = delete;
  UpdateFlowRunner& operator=(const UpdateFlowRunner&) = delete;

  const UpdateFlow& Flow() const { return flow_; }
  const std::string& Stage1SectionName() const { return stage1SectionName_; }

  void DownloadUpdateList(const std::string& updateListUrl);
  // After the page's login call: the client check or the client start.
  void PageLoggedIn();
  // UM_RUN_UPDATE: 0 the launcher's own check, 1 the client check for `serverId`; the
  // Stage1 name goes into `launchBlock` when there is one.
  void RunUpdate(WPARAM which, const std::string& serverId, unsigned char* launchBlock);

  void OnItemProgress(WPARAM itemIndex, LPARAM percent);
  void OnItemDone(LPARAM item);
  void OnTotalProgress(WPARAM received, LPARAM total);
  void OnQueueDone(LPARAM allDone);
  void OnPackageApplied(LPARAM jobNumber);
  // UM_DOWNLOAD_STUCK: the question about a package that keeps failing.
  void OnDownloadStuck();

  // How long a package may keep failing before the player is asked (tests shorten it).
  void SetStuckDownloadPeriod(ULONGLONG periodMs) { stuckWatch_.SetPeriod(periodMs); }

  // Ends the apply thread (closing): a package being unpacked gets its bounded wait.
  void Shutdown();

 private:
  friend class LauncherWindowProbe;  // tests put the flow where they need it

  struct FetchedPackage {
    bool launcherPackage;
    std::string archivePath;
    std::string note;
  };

  void CheckClientUpdate(const std::string& serverId, unsigned char* launchBlock);
  // Asks until the game directory's drive has `needed` bytes free; false when the player
  // gave up.
  bool WaitForDiskSpace(std::uint64_t needed);
  void Carry(const FlowDecision& decision);
  void StopQueue();
  void AskAfterFailure();
  void Post(UINT message, WPARAM wParam, LPARAM lParam) const;

  HWND window_;
  DownloadQueue* queue_;
  UpdateDisplay& display_;
  UpdatePaths paths_;
  UpdateFlow flow_;
  std::unique_ptr<PackageApplier> applier_;
  SignedListFetch signedList_;
  std::string stage1SectionName_;
  // Copies of the finished items of the running batch, by queue index: the queue's own
  // item is not to be read after its UM_ITEM_DONE.
  std::map<int, FetchedPackage> fetched_;
  unsigned jobInFlight_ = 0;
  int jobItem_ = -1;
  ApplyResult lastFailure_;
  StuckDownloadWatch stuckWatch_;
  DownloadTrouble stuckTrouble_ = DownloadTrouble::Other;
  // The box is up: a second post of the same question (ours or anyone's) asks nothing.
  bool stuckBoxOpen_ = false;
  std::string stuckPackage_;
};
