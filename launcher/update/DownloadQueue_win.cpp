/*
 * Runs a batch of downloads on worker threads and reports to one window. The window's thread fills
 * the batch with Add, launches the workers with Start and tears everything down with Stop. The
 * workers, as friends, call TakeNextItem, FinishAttempt, PostProgress, SendItemDone and
 * CheckBatchFinished for each attempt. Item states, the item array, count_, the hand-over slots
 * and completeReported_ are shared under lock_, while stopping_ and batchReceived_ are atomics
 * read without it. Stop signals stopEvent_ so that Pause returns early.
 */
#include "launcher/update/DownloadQueue_win.h"

#include <cstring>

#include "launcher/base/Messages.h"
#include "launcher/update/DownloadProgress.h"
#include "launcher/update/DownloadWorker_win.h"

namespace {

// How long Stop gives each worker to end by itself before ending it by force.
constexpr DWORD kWorkerStopWaitMs = 100;

// A null text leaves the field untouched and succeeds. Text that does not fit with its terminator
// fails instead of being shortened, e.g. 10 characters need a field of at least 11.
bool CopyField(char* field, std::size_t fieldSize, const char* text) {
  if (text == nullptr) return true;
  std::size_t length = std::strlen(text);
  if (length >= fieldSize) return false;
  std::memcpy(field, text, length + 1);
  return true;
}

}  // namespace

DownloadQueue::DownloadQueue(HWND window)
    : window_(window), stopEvent_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

DownloadQueue::~DownloadQueue() { Stop(); }

int DownloadQueue::Add(const char* url, const char* targetPath, std::int64_t size, const char* note, int kind) {
  // Adding while running returns 0 and adds nothing.
  if (running_) return 0;
  {
    winlib::Lock hold(lock_);
    // This check before allocating avoids building an item for a full batch. It is repeated at 537
    // because the lock is dropped while the item is filled.
    if (count_ >= kMaxItems) return -1;
  }
  std::unique_ptr<DownloadItem> item(new DownloadItem());
  if (!CopyField(item->url, sizeof item->url, url) ||
      !CopyField(item->targetPath, sizeof item->targetPath, targetPath) ||
      !CopyField(item->note, sizeof item->note, note)) {
    return -1;
  }
  // A non-positive size keeps the item's default size, which Start then sums into batchTotal_.
  if (size > 0) item->size = size;
  item->kind = kind;
  item->state = DownloadState::Queued;

  winlib::Lock hold(lock_);
  if (count_ >= kMaxItems) return -1;
  item->index = count_;
  items_[count_++] = std::move(item);
  return count_ - 1;
}

void DownloadQueue::Start() {
  if (running_) return;
  running_ = true;
  ::ResetEvent(stopEvent_.Get());
  int workers = 0;
  {
    winlib::Lock hold(lock_);
    batchTotal_ = 0;
    for (int i = 0; i < count_; ++i) batchTotal_ += items_[i]->size;
    completeReported_ = false;
    // One worker per item up to four, e.g. 2 items start 2 workers and 10 items start 4. A worker
    // whose Begin fails leaves its slot empty.
    workers = count_ < kMaxWorkers ? count_ : kMaxWorkers;
  }
  for (int i = 0; i < workers; ++i) {
    std::unique_ptr<DownloadWorker> worker(new DownloadWorker(this));
    if (worker->Begin()) workers_[i] = std::move(worker);
  }
}

void DownloadQueue::Stop() {
  if (!running_) {
    // Items added but never started must not wait for the next batch to run them.
    FreeItems();
    return;
  }
  // stopping_ is set first so TakeNextItem hands out nothing more. The event then wakes any worker
  // in Pause, and AbortTransfer breaks a blocked network call.
  stopping_.store(true);
  ::SetEvent(stopEvent_.Get());
  int started = 0;
  for (auto& worker : workers_) {
    if (!worker) continue;
    worker->RequestStop();
    worker->AbortTransfer();
    ++started;
  }
  // Called from a handler of a message some thread sent us (a worker's UM_ITEM_DONE):
  // answer it now, or that worker could only end by force.
  if (::InSendMessage()) ::ReplyMessage(0);

  HANDLE waits[kMaxWorkers];
  // The allowance is 100 ms per started worker, shared by all of them, e.g. 4 workers get 400 ms
  // in total.
  ULONGLONG deadline = ::GetTickCount64() + kWorkerStopWaitMs * started;
  for (;;) {
    // Handles the messages sent to this thread, a worker's UM_ITEM_DONE among them;
    // posted ones stay queued.
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    DWORD n = 0;
    for (auto& worker : workers_) {
      // The list is rebuilt on every pass because some workers may have ended since the last wait.
      if (worker && !worker->HasEnded()) waits[n++] = worker->handle();
    }
    ULONGLONG now = ::GetTickCount64();
    if (n == 0 || now >= deadline) break;
    ::MsgWaitForMultipleObjects(n, waits, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
  }
  for (auto& worker : workers_) {
    if (!worker) continue;
    if (!worker->HasEnded()) {
      ::OutputDebugStringA("DownloadQueue: a worker did not end in time and was terminated");
      worker->Terminate();
      ++terminatedWorkers_;
    }
    worker.reset();
  }
  // Items, including retired ones, are freed only after every worker has ended or been terminated,
  // so no thread still holds one.
  FreeItems();
  batchTotal_ = 0;
  batchReceived_.store(0);
  running_ = false;
  stopping_.store(false);
}

void DownloadQueue::FreeItems() {
  winlib::Lock hold(lock_);
  for (int i = 0; i < count_; ++i) items_[i].reset();
  count_ = 0;
  // retired_ is emptied here too, since its items belong to the batch being dropped.
  retired_.clear();
}

int DownloadQueue::Count() const {
  winlib::Lock hold(lock_);
  return count_;
}

int DownloadQueue::WorkerCount() const {
  int n = 0;
  for (const auto& worker : workers_) n += worker ? 1 : 0;
  return n;
}

DownloadItem* DownloadQueue::TakeNextItem() {
  // Read without the lock: once Stop sets stopping_, workers receive no more items.
  if (stopping_.load()) return nullptr;
  ULONGLONG now = ::GetTickCount64();
  winlib::Lock hold(lock_);
  for (int i = 0; i < count_; ++i) {
    DownloadItem* item = items_[i].get();
    // A failed item becomes ready again once its retry time has passed. The first ready item in
    // index order is taken, and marking it Running under the lock keeps two workers from taking
    // the same one.
    bool ready = item->state == DownloadState::Queued || (item->state == DownloadState::Failed && now >= item->retryAt);
    if (!ready) continue;
    item->state = DownloadState::Running;
    return item;
  }
  return nullptr;
}

void DownloadQueue::FinishAttempt(DownloadItem& item, std::int32_t code) {
  winlib::Lock hold(lock_);
  item.code = code;
  if (code == kDownloadOk) {
    item.state = DownloadState::Done;
    return;
  }
  // Retries stay unlimited, but spaced out: a file missing on the server is not asked for
  // again and again by every worker.
  item.state = DownloadState::Failed;
  ++item.failures;
  // The retry time comes from RetryDelayMs, computed on the failure count already raised by this
  // attempt.
  item.retryAt = ::GetTickCount64() + RetryDelayMs(item.failures);
}

void DownloadQueue::PostProgress(const DownloadItem& item, int percent) {
  if (window_ == nullptr) return;
  ::PostMessageA(window_, UM_ITEM_PROGRESS, static_cast<WPARAM>(item.index), percent);
  // Each item's progress is followed by the batch totals, passed through ScaleProgressPair before
  // they become the message parameters. batchTotal_ is read without the lock; it is written only
  // by Start and Stop.
  ProgressPair pair = ScaleProgressPair(batchReceived_.load(), batchTotal_);
  ::PostMessageA(window_, UM_TOTAL_PROGRESS, pair.received, pair.total);
}

void DownloadQueue::SendItemDone(DownloadItem& item) {
  if (window_ == nullptr) return;
  int slot = -1;
  {
    winlib::Lock hold(lock_);
    for (int i = 0; i < kMaxWorkers && slot < 0; ++i) {
      if (handingOver_[i] == nullptr) slot = i;
    }
    if (slot >= 0) handingOver_[slot] = &item;
  }
  ::SendMessageA(window_, UM_ITEM_DONE, 0, reinterpret_cast<LPARAM>(&item));
  // SendMessageA has returned by now, either when the handler finished or when Stop replied early.
  if (slot < 0) return;
  winlib::Lock hold(lock_);
  handingOver_[slot] = nullptr;
}

bool DownloadQueue::IsHandingOver(const DownloadItem* item) const {
  if (item == nullptr) return false;
  winlib::Lock hold(lock_);
  // Only addresses are compared; the pointer is never read through.
  for (const DownloadItem* handed : handingOver_) {
    if (handed == item) return true;
  }
  return false;
}

DownloadBatchState DownloadQueue::BatchState() const {
  winlib::Lock hold(lock_);
  bool allDone = true;
  for (int i = 0; i < count_; ++i) {
    DownloadState state = items_[i]->state;
    // Any queued or running item makes the batch Pending at once. Otherwise it is AllDone only
    // when every item is Done, and an empty batch counts as AllDone.
    if (state == DownloadState::Queued || state == DownloadState::Running) return DownloadBatchState::Pending;
    if (state != DownloadState::Done) allDone = false;
  }
  return allDone ? DownloadBatchState::AllDone : DownloadBatchState::SomeFailed;
}

void DownloadQueue::DiscardBatch() {
  winlib::Lock hold(lock_);
  // Items are moved to retired_ rather than freed, because other workers may still hold them. With
  // count_ at 0, TakeNextItem and BatchState see an empty batch.
  for (int i = 0; i < count_; ++i) retired_.push_back(std::move(items_[i]));
  count_ = 0;
}

void DownloadQueue::CheckBatchFinished() {
  bool allDone = true;
  {
    winlib::Lock hold(lock_);
    for (int i = 0; i < count_; ++i) {
      DownloadState state = items_[i]->state;
      // Returns without posting while any item is still queued or running.
      if (state == DownloadState::Queued || state == DownloadState::Running) return;
      if (state != DownloadState::Done) allDone = false;
    }
    // Workers that finish the last items together all find the batch complete; the
    // window hears it once, or it would start the game client twice.
    if (allDone) {
      if (completeReported_) return;
      completeReported_ = true;
    }
  }
  // Success is posted once per batch, but a batch with failures is posted each time a worker finds
  // it finished.
  if (window_ != nullptr) ::PostMessageA(window_, UM_QUEUE_DONE, 0, allDone ? 1 : 0);
}

// The manual-reset event set by Stop ends the wait early, and the wait's result is not examined.
void DownloadQueue::Pause(DWORD ms) { ::WaitForSingleObject(stopEvent_.Get(), ms); }
