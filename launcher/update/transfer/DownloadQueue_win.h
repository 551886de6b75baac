#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "launcher/update/transfer/DownloadBatch_win.h"
#include "launcher/update/transfer/DownloadItem.h"

class DownloadWorker;

// The launcher's only download facility: a batch of up to 80 items fetched by up to four
// workers. It reports to one window: progress and the end of the batch are posted, the end
// of each item is sent (UM_ITEM_DONE) so the window can act on the file while the worker
// waits. Add, Start, Stop and SetTimeouts belong to the window's thread.
class DownloadQueue {
 public:
  static constexpr int kMaxItems = DownloadBatch::kMaxItems;
  static constexpr int kMaxWorkers = DownloadBatch::kMaxWorkers;
  // How long Stop waits for its workers before it leaves them to end alone.
  static constexpr DWORD kStopWaitMs = 3000;

  explicit DownloadQueue(HWND window);
  ~DownloadQueue();
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  // The item's index; 0 (nothing added) while running; -1 when the batch is full.
  int Add(const DownloadRequest& request);
  // Adds to the running batch (as Add while not running): the list fetch asks another server
  // while its batch runs. Another worker starts when all that run are taken.
  int Append(const DownloadRequest& request);
  // The item is not tried again (an attempt under way ends as it will, unseen by the batch's
  // state).
  void Drop(int index) { batch_->Drop(index); }
  // Bytes of the item's file arrived since Start.
  bool ItemStarted(int index) const { return batch_->Started(index); }
  // Looks up what earlier attempts kept of each item, then starts min(count, 4) workers;
  // nothing when already running.
  void Start();
  // Ends the workers and frees every item; a queue that was never started is emptied. While it waits, the
  // calling thread still handles messages sent to its windows, so a worker blocked in
  // UM_ITEM_DONE can finish; such late items arrive while IsStopping() is true and are to
  // be ignored. A worker that does not end within `waitMs` (a write that hangs) is left
  // to end alone with the batch it uses; no thread is ever ended by force. Kept downloads
  // stay on disk.
  void Stop(DWORD waitMs = kStopWaitMs);
  // Ends the running batch where it stands, from the window's thread (also while a worker
  // hands over an item): items not being fetched are dropped, and workers end as they come
  // back for more. Nothing is posted for the dropped items. Kept downloads stay on disk.
  void EndBatch() { batch_->DiscardItems(); }
  // Applies to the attempts of the next Start.
  void SetTimeouts(const DownloadTimeouts& timeouts) { timeouts_ = timeouts; }

  // True only while one of this queue's workers is inside its UM_ITEM_DONE send of exactly
  // this item. Only compares the pointer, so any value is safe to ask about; a message that
  // fails this check did not come from the queue.
  bool IsHandingOver(const DownloadItem* item) const { return batch_->IsHandingOver(item); }
  BatchState State() const { return running_ ? batch_->State() : BatchState::Idle; }

  bool IsRunning() const { return running_; }
  bool IsStopping() const { return stopping_; }
  int Count() const { return batch_->Count(); }
  int WorkerCount() const;
  std::int64_t BatchTotal() const { return batch_->Total(); }
  // Bytes of the batch's files on disk: what is kept, not what came over the wire (a start
  // over loses bytes, a kept part found again adds them).
  std::int64_t BatchReceived() const { return batch_->Kept(); }
  // Bytes that came over the wire since Start.
  std::int64_t BatchArrived() const { return batch_->Arrived(); }
  // The batch's speed over the last few seconds (of bytes that really arrived) and, when it
  // can be told, the seconds left (-1 when not). False while too little was measured.
  bool Speed(double& bytesPerSecond, std::int64_t& secondsLeft) const {
    return running_ && batch_->Speed(bytesPerSecond, secondsLeft);
  }
  // While no item is being fetched and some failed one waits for its next attempt: the
  // milliseconds until the first of them; -1 otherwise.
  std::int64_t NextRetryInMs() const { return running_ ? batch_->NextRetryInMs() : -1; }
  // Workers a stop could not wait for, since the queue was made.
  int AbandonedWorkers() const;

 private:
  HWND window_;
  DownloadTimeouts timeouts_;
  std::shared_ptr<DownloadBatch> batch_;
  std::unique_ptr<DownloadWorker> workers_[kMaxWorkers];
  bool running_ = false;
  bool stopping_ = false;
  // Never freed (see Stop).
  std::vector<DownloadWorker*> abandoned_;
};
