#include "launcher/update/transfer/DownloadQueue_win.h"

#include <cstring>

#include "launcher/base/Messages.h"
#include "launcher/update/transfer/DownloadProgress.h"
#include "launcher/update/transfer/DownloadWorker_win.h"

namespace {

// How long Stop gives each worker to end by itself before ending it by force.
constexpr DWORD kWorkerStopWaitMs = 100;

bool CopyField(char* field, std::size_t fieldSize, const char* text) {
  if (text == nullptr) return true;
  std::size_t length = std::strlen(text);
  if (length >= fieldSize) return false;
  std::memcpy(field, text, length + 1);
  return true;
}

}  // namespace

DownloadQueue::DownloadQueue(HWND window) : window_(window), stopEvent_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  ::InitializeConditionVariable(&workReady_);
}

DownloadQueue::~DownloadQueue() { Stop(); }

int DownloadQueue::Add(const char* url, const char* targetPath, std::int64_t size, const char* note, int kind,
                       const std::uint8_t* expectedSha256, std::int64_t byteLimit) {
  if (running_) return 0;
  // A download without a budget could fill the disk before anything refused it.
  const std::int64_t budget = size > 0 ? size : byteLimit;
  if (budget <= 0) return -1;
  {
    winlib::Lock hold(lock_);
    if (count_ >= kMaxItems) return -1;
  }
  std::unique_ptr<DownloadItem> item(new DownloadItem());
  if (!CopyField(item->url, sizeof item->url, url) ||
      !CopyField(item->targetPath, sizeof item->targetPath, targetPath) ||
      !CopyField(item->note, sizeof item->note, note)) {
    return -1;
  }
  if (size > 0) {
    item->size = size;
    item->declaredSize = size;
  }
  item->byteBudget = budget;
  if (expectedSha256 != nullptr) {
    item->hasExpectedSha256 = true;
    std::memcpy(item->expectedSha256, expectedSha256, kSha256Size);
  }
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
    workers = count_ < kMaxWorkers ? count_ : kMaxWorkers;
  }
  {
    winlib::Lock hold(rateLock_);
    rate_.Reset();
    rate_.Sample(::GetTickCount64(), 0);
  }
  for (int i = 0; i < workers; ++i) {
    std::unique_ptr<DownloadWorker> worker(new DownloadWorker(this, i));
    if (worker->Begin()) workers_[i] = std::move(worker);
  }
}

void DownloadQueue::Stop() {
  if (!running_) {
    // Items added but never started must not wait for the next batch to run them.
    FreeItems();
    return;
  }
  stopping_.store(true);
  ::SetEvent(stopEvent_.Get());
  int started = 0;
  for (auto& worker : workers_) {
    if (!worker) continue;
    worker->RequestStop();
    ++started;
  }
  {
    winlib::Lock hold(lock_);
    ::WakeAllConditionVariable(&workReady_);
  }
  // Called from a handler of a message some thread sent us (a worker's UM_ITEM_DONE):
  // answer it now, or that worker could only end by force.
  if (::InSendMessage()) ::ReplyMessage(0);

  HANDLE waits[kMaxWorkers];
  ULONGLONG deadline = ::GetTickCount64() + kWorkerStopWaitMs * started;
  for (;;) {
    // Handles the messages sent to this thread, a worker's UM_ITEM_DONE among them;
    // posted ones stay queued.
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    DWORD n = 0;
    for (auto& worker : workers_) {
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
  retired_.clear();
  for (auto& item : handingOver_) item = nullptr;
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

bool DownloadQueue::IsHandingOver(const DownloadItem* item) const {
  if (item == nullptr) return false;
  winlib::Lock hold(lock_);
  for (const DownloadItem* handed : handingOver_) {
    if (handed == item) return true;
  }
  return false;
}

BatchState DownloadQueue::State() const {
  if (!running_) return BatchState::Idle;
  winlib::Lock hold(lock_);
  bool allDone = true;
  for (int i = 0; i < count_; ++i) {
    DownloadState state = items_[i]->state;
    if (state == DownloadState::Queued || state == DownloadState::Running) return BatchState::Pending;
    if (state != DownloadState::Done) allDone = false;
  }
  return allDone ? BatchState::AllDone : BatchState::SomeFailed;
}

bool DownloadQueue::Speed(double& bytesPerSecond, std::int64_t& secondsLeft) const {
  std::int64_t received = batchReceived_.load();
  ULONGLONG now = ::GetTickCount64();
  winlib::Lock hold(rateLock_);
  if (!rate_.BytesPerSecond(now, bytesPerSecond)) return false;
  secondsLeft = batchTotal_ > 0 ? SecondsLeft(batchTotal_ - received, bytesPerSecond) : -1;
  return true;
}

DownloadItem* DownloadQueue::WaitForItem() {
  winlib::Lock hold(lock_);
  for (;;) {
    if (stopping_.load()) return nullptr;
    ULONGLONG now = ::GetTickCount64();
    ULONGLONG nextDue = 0;
    for (int i = 0; i < count_; ++i) {
      DownloadItem* item = items_[i].get();
      bool ready =
          item->state == DownloadState::Queued || (item->state == DownloadState::Failed && now >= item->retryAt);
      if (ready) {
        item->state = DownloadState::Running;
        return item;
      }
      if (item->state == DownloadState::Failed && (nextDue == 0 || item->retryAt < nextDue)) nextDue = item->retryAt;
    }
    DWORD wait = nextDue == 0 ? INFINITE : static_cast<DWORD>(nextDue - now);
    ::SleepConditionVariableCS(&workReady_, lock_.Native(), wait);
  }
}

void DownloadQueue::FinishAttempt(DownloadItem& item, DownloadEnd end, std::int32_t httpStatus,
                                  std::uint32_t systemError, bool progressed) {
  winlib::Lock hold(lock_);
  item.end = end;
  item.lastHttpStatus = httpStatus;
  item.lastSystemError = systemError;
  if (end == DownloadEnd::Done) {
    item.state = DownloadState::Done;
    item.firstFailureTick = 0;
    item.failuresWithoutProgress = 0;
    return;
  }
  // Retries stay unlimited, but spaced out: a file missing on the server is not asked for
  // again and again by every worker.
  item.state = DownloadState::Failed;
  ++item.failures;
  ULONGLONG now = ::GetTickCount64();
  if (progressed) {
    item.failuresWithoutProgress = 0;
    item.firstFailureTick = 0;
    item.retryAt = now;
  } else {
    ++item.failuresWithoutProgress;
    if (item.firstFailureTick == 0) item.firstFailureTick = now;
    item.retryAt = now + RetryDelayMs(item.failuresWithoutProgress);
  }
  // Idle workers learn of the new due time.
  ::WakeAllConditionVariable(&workReady_);
}

void DownloadQueue::AddReceived(std::int64_t bytes) {
  std::int64_t total = batchReceived_.fetch_add(bytes) + bytes;
  ULONGLONG now = ::GetTickCount64();
  winlib::Lock hold(rateLock_);
  rate_.Sample(now, total);
}

void DownloadQueue::PostProgress(const DownloadItem& item, int percent) {
  if (window_ == nullptr) return;
  ::PostMessageA(window_, UM_ITEM_PROGRESS, static_cast<WPARAM>(item.index), percent);
  ProgressPair pair = ScaleProgressPair(batchReceived_.load(), batchTotal_);
  ::PostMessageA(window_, UM_TOTAL_PROGRESS, pair.received, pair.total);
}

void DownloadQueue::SendItemDone(int worker, DownloadItem& item) {
  if (window_ == nullptr) return;
  {
    winlib::Lock hold(lock_);
    handingOver_[worker] = &item;
  }
  ::SendMessageA(window_, UM_ITEM_DONE, 0, reinterpret_cast<LPARAM>(&item));
  winlib::Lock hold(lock_);
  handingOver_[worker] = nullptr;
}

void DownloadQueue::DiscardBatch() {
  winlib::Lock hold(lock_);
  for (int i = 0; i < count_; ++i) retired_.push_back(std::move(items_[i]));
  count_ = 0;
}

void DownloadQueue::CheckBatchFinished() {
  bool allDone = true;
  {
    winlib::Lock hold(lock_);
    for (int i = 0; i < count_; ++i) {
      DownloadState state = items_[i]->state;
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
  if (window_ != nullptr) ::PostMessageA(window_, UM_QUEUE_DONE, 0, allDone ? 1 : 0);
}
