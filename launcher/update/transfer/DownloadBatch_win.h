#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/SourceBoard.h"
#include "launcher/update/transfer/TransferRate.h"
#include "winlib/Handles_win.h"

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

// The items of one batch and everything its workers share: the lock, the stop signal, the
// counts and the window they report to. The queue and each of its workers hold it, so it
// lives as long as the last of them: a worker that a stop could not wait for never meets
// freed items.
class DownloadBatch {
 public:
  static constexpr int kMaxItems = 80;
  static constexpr int kMaxWorkers = 4;

  explicit DownloadBatch(HWND window);
  DownloadBatch(const DownloadBatch&) = delete;
  DownloadBatch& operator=(const DownloadBatch&) = delete;

  // The window's side (the queue).
  int Add(std::unique_ptr<DownloadItem> item);
  int Count() const;
  // Into a running batch: what earlier attempts kept of the item is looked up as at the start,
  // and waiting workers learn of it.
  int Append(std::unique_ptr<DownloadItem> item);
  // The item is not tried again.
  void Drop(int index);
  // Bytes of the item's file came in this batch.
  bool Started(int index) const;
  // What earlier runs kept of each item is looked up, then the counts begin; the attempts
  // keep to `timeouts`.
  void Begin(const DownloadTimeouts& timeouts);
  void RequestStop();
  bool StopRequested() const { return stopping_.load(); }
  bool IsHandingOver(const DownloadItem* item) const;
  BatchState State() const;
  // The batch's bytes: each item's length once its server said it, until then what its
  // request expects.
  std::int64_t Total() const { return total_.load(); }
  std::int64_t Kept() const { return kept_.load(); }
  std::int64_t Arrived() const { return arrived_.load(); }
  bool Speed(double& bytesPerSecond, std::int64_t& secondsLeft) const;
  std::int64_t NextRetryInMs() const;

  // The workers' side.
  // Waits until an item is ready (queued, or failed and due again) and marks it Running;
  // null once the batch is stopping.
  DownloadItem* WaitForItem();
  // `progressed`: the attempt grew the part the item keeps.
  void FinishAttempt(DownloadItem& item, DownloadEnd end, std::int32_t httpStatus, std::uint32_t systemError,
                     bool progressed);
  // Bytes that came over the wire and were kept.
  void AddArrived(std::int64_t bytes);
  // Bytes that came over the wire for a race, counted for the speed only: the file's progress
  // is the slow connection's until the race is won (then the rest is counted as kept).
  void AddRaced(std::int64_t bytes);
  void MarkStarted(const DownloadItem& item);
  // Kept bytes that were lost (negative) or found (positive) without coming over the wire.
  void AdjustKept(std::int64_t bytes) { kept_.fetch_add(bytes); }
  // An answer said how long an item's file is; it was counted as `before`.
  void LengthLearnt(std::int64_t before, std::int64_t length) { total_.fetch_add(length - before); }
  void PostProgress(const DownloadItem& item, int percent);

  // The sources of the batch's files, shared by its workers (SourceBoard.h says the rules):
  // the address an attempt asks next (counted as a connection until its end is told; -1 when
  // none is left besides those `tried`), how it ended, what a connection delivers, and whether
  // it is to hand its file over to another source or end as stalled.
  int ChooseSource(DownloadItem& item, const std::vector<int>& tried);
  void SourceEnded(DownloadItem& item, int address, RequestEnd end, SourceFault fault);
  void SourceMeasured(const DownloadItem& item, int address, double bytesPerSecond);
  int SwitchFrom(const DownloadItem& item, int address, std::uint64_t ageMs, double bytesPerSecond);
  int RaceFor(const DownloadItem& item, int address, std::uint64_t ageMs, double bytesPerSecond);
  bool SourceStalled(const DownloadItem& item, int address, std::uint64_t silentMs);
  void SendItemDone(int worker, DownloadItem& item);
  void DiscardItems();
  void CheckFinished();
  HANDLE StopEvent() const { return stopEvent_.Get(); }
  const DownloadTimeouts& Timeouts() const { return timeouts_; }

 private:
  HWND window_;
  DownloadTimeouts timeouts_;
  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> kept_{0};
  std::atomic<std::int64_t> arrived_{0};
  std::unique_ptr<DownloadItem> items_[kMaxItems];
  int count_ = 0;
  std::atomic<bool> started_[kMaxItems] = {};
  // Items of a batch discarded by a worker: another worker may still hold one, so they
  // are freed only with the batch.
  std::vector<std::unique_ptr<DownloadItem>> retired_;
  bool completeReported_ = false;  // the batch's success was posted (guarded by lock_)
  // The item each worker is handing over in UM_ITEM_DONE (guarded by lock_).
  const DownloadItem* handingOver_[kMaxWorkers] = {};
  std::atomic<bool> stopping_{false};
  winlib::UniqueKernelHandle stopEvent_;
  mutable winlib::CriticalSection lock_;
  // Workers with nothing to do sleep on it; woken when a retry may be due or on a stop.
  CONDITION_VARIABLE workReady_;
  mutable winlib::CriticalSection rateLock_;
  TransferRate rate_;
  winlib::CriticalSection sourceLock_;
  SourceBoard board_;

  // Before a worker sees it: its addresses as sources, and what earlier attempts kept of it.
  // The kept bytes.
  std::int64_t Prepare(DownloadItem& item);
};
