#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/TransferRate.h"
#include "winlib/Handles_win.h"

class DownloadWorker;

// Where a batch stands, for a window that may have missed the end-of-batch post.
enum class BatchState {
  Idle,        // not running
  Pending,     // some item is queued or being fetched
  AllDone,     // every item arrived (an empty batch too)
  SomeFailed,  // nothing is being fetched, some item failed (it is fetched again later)
};

// Time limits of one attempt. An attempt that receives fewer than stallMinBytes within
// stallWindowMs, or whose answer does not come within headersMs, is ended and retried.
struct DownloadTimeouts {
  static constexpr DWORD kConnectMs = 90000;
  static constexpr DWORD kStallWindowMs = 30000;
  static constexpr std::int64_t kStallMinBytes = 1024;

  DWORD headersMs = kConnectMs;
  DWORD stallWindowMs = kStallWindowMs;
  std::int64_t stallMinBytes = kStallMinBytes;
};

// The launcher's only download facility: a batch of up to 80 items fetched by up to four
// workers. It reports to one window: progress and the end of the batch are posted, the end
// of each item is sent (UM_ITEM_DONE) so the window can act on the file while the worker
// waits. Add, Start, Stop and SetTimeouts belong to the window's thread.
class DownloadQueue {
 public:
  static constexpr int kMaxItems = 80;
  static constexpr int kMaxWorkers = 4;

  explicit DownloadQueue(HWND window);
  ~DownloadQueue();
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  // The item's index; 0 (nothing added) while running; -1 when the batch is full, when a
  // text does not fit its field (a shortened URL or path would name another file) or when
  // the item has no byte budget. `size` is the declared size (0 or less: none), which is
  // the item's budget; without one, `byteLimit` is. `expectedSha256` (32 bytes, or null):
  // the file is accepted only with this digest.
  int Add(const char* url, const char* targetPath, std::int64_t size, const char* note, int kind,
          const std::uint8_t* expectedSha256 = nullptr, std::int64_t byteLimit = 0);
  // Starts min(count, 4) workers; nothing when already running.
  void Start();
  // Ends the workers and frees every item; a queue that was never started is emptied. While it waits, the
  // calling thread still handles messages sent to its windows, so a worker blocked in
  // UM_ITEM_DONE can finish; such late items arrive while IsStopping() is true and are to
  // be ignored. A thread is ended by force only when it would not end in time.
  void Stop();
  // Applies to the attempts of the next Start.
  void SetTimeouts(const DownloadTimeouts& timeouts) { timeouts_ = timeouts; }

  // True only while one of this queue's workers is inside its UM_ITEM_DONE send of exactly
  // this item. Only compares the pointer, so any value is safe to ask about; a message that
  // fails this check did not come from the queue.
  bool IsHandingOver(const DownloadItem* item) const;
  BatchState State() const;

  bool IsRunning() const { return running_; }
  bool IsStopping() const { return stopping_; }
  int Count() const;
  int WorkerCount() const;
  std::int64_t BatchTotal() const { return batchTotal_; }
  std::int64_t BatchReceived() const { return batchReceived_.load(); }
  // The batch's speed over the last few seconds and, when it can be told, the seconds left
  // (-1 when not). False while too little was measured.
  bool Speed(double& bytesPerSecond, std::int64_t& secondsLeft) const;
  // Threads that had to be ended by force since the queue was made.
  int TerminatedWorkers() const { return terminatedWorkers_; }

 private:
  friend class DownloadWorker;

  // Worker side.
  // Waits until an item is ready (queued, or failed and due again) and marks it Running;
  // null once the queue is stopping.
  DownloadItem* WaitForItem();
  // `progressed`: a failed attempt added at least kProgressBytes to a part it keeps.
  void FinishAttempt(DownloadItem& item, DownloadEnd end, std::int32_t httpStatus, std::uint32_t systemError,
                     bool progressed);
  void AddReceived(std::int64_t bytes);
  void PostProgress(const DownloadItem& item, int percent);
  void SendItemDone(int worker, DownloadItem& item);
  void DiscardBatch();
  void CheckBatchFinished();
  HANDLE StopEvent() const { return stopEvent_.Get(); }
  const DownloadTimeouts& Timeouts() const { return timeouts_; }

  void FreeItems();

  HWND window_ = nullptr;
  std::int64_t batchTotal_ = 0;
  std::atomic<std::int64_t> batchReceived_{0};
  std::unique_ptr<DownloadItem> items_[kMaxItems];
  int count_ = 0;
  bool completeReported_ = false;  // the batch's success was posted (guarded by lock_)
  std::unique_ptr<DownloadWorker> workers_[kMaxWorkers];
  // The item each worker is handing over in UM_ITEM_DONE (guarded by lock_).
  const DownloadItem* handingOver_[kMaxWorkers] = {};
  // Items of a batch discarded by a worker: another worker may still hold one, so they
  // are freed only when the workers are gone.
  std::vector<std::unique_ptr<DownloadItem>> retired_;
  bool running_ = false;
  std::atomic<bool> stopping_{false};
  int terminatedWorkers_ = 0;
  DownloadTimeouts timeouts_;
  winlib::UniqueKernelHandle stopEvent_;
  mutable winlib::CriticalSection lock_;
  // Workers with nothing to do sleep on it; woken when a retry may be due or on Stop.
  CONDITION_VARIABLE workReady_;
  mutable winlib::CriticalSection rateLock_;
  TransferRate rate_;
};
