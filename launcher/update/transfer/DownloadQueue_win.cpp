#include "launcher/update/transfer/DownloadQueue_win.h"

#include "launcher/update/transfer/DownloadWorker_win.h"

DownloadQueue::DownloadQueue(HWND window) : window_(window), batch_(new DownloadBatch(window)) {}

DownloadQueue::~DownloadQueue() { Stop(); }

namespace {

std::unique_ptr<DownloadItem> ItemFor(const DownloadRequest& request) {
  std::unique_ptr<DownloadItem> item(new DownloadItem());
  item->request = request;
  if (request.declaredSize <= 0) item->request.declaredSize = 0;
  if (request.sizeHint <= 0) item->request.sizeHint = 0;
  if (request.byteBudget <= 0) item->request.byteBudget = 0;
  item->size = item->request.ExpectedSize();
  item->state = DownloadState::Queued;
  return item;
}

}  // namespace

int DownloadQueue::Add(const DownloadRequest& request) {
  if (running_) return 0;
  std::unique_ptr<DownloadItem> item = ItemFor(request);
  if (!item || batch_->Count() >= kMaxItems) return -1;
  return batch_->Add(std::move(item));
}

int DownloadQueue::Append(const DownloadRequest& request) {
  if (!running_) return Add(request);
  if (stopping_) return -1;
  std::unique_ptr<DownloadItem> item = ItemFor(request);
  if (!item) return -1;
  int index = batch_->Append(std::move(item));
  if (index < 0) return index;
  // One worker per item up to the limit, as Start gives them.
  for (int i = 0, running = WorkerCount(); i < kMaxWorkers && running < batch_->Count(); ++i) {
    if (workers_[i]) continue;
    std::unique_ptr<DownloadWorker> worker(new DownloadWorker(batch_, i));
    if (worker->Begin()) {
      workers_[i] = std::move(worker);
      ++running;
    }
  }
  return index;
}

void DownloadQueue::Start() {
  if (running_) return;
  running_ = true;
  batch_->Begin(timeouts_);
  int workers = batch_->Count() < kMaxWorkers ? batch_->Count() : kMaxWorkers;
  for (int i = 0; i < workers; ++i) {
    std::unique_ptr<DownloadWorker> worker(new DownloadWorker(batch_, i));
    if (worker->Begin()) workers_[i] = std::move(worker);
  }
}

void DownloadQueue::Stop(DWORD waitMs) {
  if (!running_) {
    // Items added but never started must not wait for the next batch to run them.
    batch_.reset(new DownloadBatch(window_));
    return;
  }
  stopping_ = true;
  batch_->RequestStop();
  for (auto& worker : workers_) {
    if (worker) worker->RequestStop();
  }
  // Called from a handler of a message some thread sent us (a worker's UM_ITEM_DONE):
  // answer it now, or that worker could not end.
  if (::InSendMessage()) ::ReplyMessage(0);

  HANDLE waits[kMaxWorkers];
  ULONGLONG deadline = ::GetTickCount64() + waitMs;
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
      // It holds the batch, so nothing it uses is freed, and it ends once its call returns.
      // Its own object is never freed either: nobody can tell when it no longer runs on it.
      ::OutputDebugStringA("DownloadQueue: a worker did not end in time and is left to end alone");
      abandoned_.push_back(worker.release());
      continue;
    }
    worker.reset();
  }
  batch_.reset(new DownloadBatch(window_));
  running_ = false;
  stopping_ = false;
}

int DownloadQueue::WorkerCount() const {
  int n = 0;
  for (const auto& worker : workers_) n += worker ? 1 : 0;
  return n;
}

int DownloadQueue::AbandonedWorkers() const { return static_cast<int>(abandoned_.size()); }
