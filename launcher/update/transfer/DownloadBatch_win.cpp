/*
 * Holds a batch's items and the state its workers share, each part under its own lock: lock_
 * guards the items, their states, handingOver_ and completeReported_; rateLock_ guards the batch
 * speed; sourceLock_ guards the source board. The window adds items, and Begin or Append prepares
 * them. Workers loop on WaitForItem, report through AddArrived, PostProgress and the source calls,
 * and end each attempt with FinishAttempt, whose retry time WaitForItem then waits on. workReady_
 * is woken whenever an item may become ready or the batch stops.
 */
#include "launcher/update/transfer/DownloadBatch_win.h"

#include "launcher/base/Messages.h"
#include "launcher/update/transfer/DownloadProgress.h"
#include "launcher/update/transfer/KeptDownloads_win.h"

// The stop event is manual-reset and starts unset, so once RequestStop sets it, every later wait
// on it returns at once.
DownloadBatch::DownloadBatch(HWND window) : window_(window), stopEvent_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  ::InitializeConditionVariable(&workReady_);
}

// Returns the item's slot, or -1 when all kMaxItems slots are taken; the item learns its index
// before any worker can see it.
int DownloadBatch::Add(std::unique_ptr<DownloadItem> item) {
  winlib::Lock hold(lock_);
  if (count_ >= kMaxItems) return -1;
  item->index = count_;
  items_[count_++] = std::move(item);
  return count_ - 1;
}

int DownloadBatch::Count() const {
  winlib::Lock hold(lock_);
  return count_;
}

int DownloadBatch::Append(std::unique_ptr<DownloadItem> item) {
  // Looked up before any worker can see it: the item is the window's alone until then.
  std::int64_t kept = Prepare(*item);
  std::int64_t size = item->size;
  int index = Add(std::move(item));
  if (index < 0) return index;
  // A full batch returns before this, so a refused item adds nothing to kept_ or total_.
  kept_.fetch_add(kept);
  winlib::Lock hold(lock_);
  total_.fetch_add(size);
  ::WakeAllConditionVariable(&workReady_);
  return index;
}

void DownloadBatch::Drop(int index) {
  winlib::Lock hold(lock_);
  if (index >= 0 && index < count_) items_[index]->dropped = true;
}

// Read without the lock; an index outside the slots reads as not started.
bool DownloadBatch::Started(int index) const { return index >= 0 && index < kMaxItems && started_[index].load(); }

void DownloadBatch::MarkStarted(const DownloadItem& item) {
  if (item.index >= 0 && item.index < kMaxItems) started_[item.index].store(true);
}

// Must run before any worker starts: it reads the items without lock_ and replaces total_ and
// kept_ outright.
void DownloadBatch::Begin(const DownloadTimeouts& timeouts) {
  timeouts_ = timeouts;
  // No worker runs yet: the items are the window's alone, and the files are looked at
  // without the lock.
  std::int64_t kept = 0, total = 0;
  for (int i = 0; i < count_; ++i) {
    kept += Prepare(*items_[i]);
    total += items_[i]->size;
  }
  total_.store(total);
  kept_.store(kept);
  winlib::Lock hold(rateLock_);
  // The batch rate restarts with a zero sample at this tick, so the speed counts from Begin.
  rate_.Reset();
  rate_.Sample(::GetTickCount64(), 0);
}

std::int64_t DownloadBatch::Prepare(DownloadItem& item) {
  {
    winlib::Lock hold(sourceLock_);
    item.sources.Register(board_, item.request.addresses);
  }
  item.sources.hashed = item.request.expectedSha256.has_value();
  return LookUpKeptDownload(item);
}

int DownloadBatch::ChooseSource(DownloadItem& item, const std::vector<int>& tried) {
  winlib::Lock hold(sourceLock_);
  int address = ChooseAddress(board_, item.sources, tried);
  // A chosen source counts as an open connection on the board until SourceEnded is called for the
  // same address.
  if (address >= 0) board_.ConnectionBegan(item.sources.sources[address]);
  return address;
}

void DownloadBatch::SourceEnded(DownloadItem& item, int address, RequestEnd end, SourceFault fault) {
  winlib::Lock hold(sourceLock_);
  // An address outside the item's sources, such as -1 from ChooseSource, ends nothing on the
  // board.
  if (address < 0 || address >= static_cast<int>(item.sources.sources.size())) return;
  board_.ConnectionEnded(item.sources.sources[address]);
  RecordRequestEnd(board_, item.sources, address, end, fault);
  if (end == RequestEnd::Faulted) {
    ::OutputDebugStringA(("LoginTarn: source " + board_.Key(item.sources.sources[address]) + " demoted for the run (" +
                          SourceFaultName(board_.FaultOf(item.sources.sources[address])) + ")")
                             .c_str());
  }
}

void DownloadBatch::SourceMeasured(const DownloadItem& item, int address, double bytesPerSecond) {
  winlib::Lock hold(sourceLock_);
  if (address >= 0 && address < static_cast<int>(item.sources.sources.size())) {
    board_.Measured(item.sources.sources[address], bytesPerSecond);
  }
}

int DownloadBatch::SwitchFrom(const DownloadItem& item, int address, std::uint64_t ageMs, double bytesPerSecond) {
  winlib::Lock hold(sourceLock_);
  return ChooseSwitch(board_, item.sources, address, ageMs, bytesPerSecond);
}

int DownloadBatch::RaceFor(const DownloadItem& item, int address, std::uint64_t ageMs, double bytesPerSecond) {
  winlib::Lock hold(sourceLock_);
  return ChooseRace(board_, item.sources, address, ageMs, bytesPerSecond);
}

bool DownloadBatch::SourceStalled(const DownloadItem& item, int address, std::uint64_t silentMs) {
  winlib::Lock hold(sourceLock_);
  return ConnectionStalled(board_, item.sources, address, silentMs);
}

void DownloadBatch::RequestStop() {
  stopping_.store(true);
  ::SetEvent(stopEvent_.Get());
  // The wake is taken under lock_: a worker that checked stopping_ under that lock is either
  // already asleep or has not checked yet, so the wake is never lost.
  winlib::Lock hold(lock_);
  ::WakeAllConditionVariable(&workReady_);
}

bool DownloadBatch::IsHandingOver(const DownloadItem* item) const {
  if (item == nullptr) return false;
  winlib::Lock hold(lock_);
  for (const DownloadItem* handed : handingOver_) {
    if (handed == item) return true;
  }
  return false;
}

BatchState DownloadBatch::State() const {
  winlib::Lock hold(lock_);
  bool allDone = true;
  for (int i = 0; i < count_; ++i) {
    if (items_[i]->dropped) continue;
    DownloadState state = items_[i]->state;
    // Dropped items are skipped entirely, so a batch holding only dropped items reads as AllDone.
    if (state == DownloadState::Queued || state == DownloadState::Running) return BatchState::Pending;
    if (state != DownloadState::Done) allDone = false;
  }
  return allDone ? BatchState::AllDone : BatchState::SomeFailed;
}

bool DownloadBatch::Speed(double& bytesPerSecond, std::int64_t& secondsLeft) const {
  std::int64_t kept = kept_.load();
  ULONGLONG now = ::GetTickCount64();
  winlib::Lock hold(rateLock_);
  if (!rate_.BytesPerSecond(now, bytesPerSecond)) return false;
  const std::int64_t total = total_.load();
  // The time left comes from total - kept at the current speed; -1 while no total is known.
  secondsLeft = total > 0 ? SecondsLeft(total - kept, bytesPerSecond) : -1;
  return true;
}

// Returns -1 while any live item is queued or running, or when no failed item will be retried;
// otherwise the milliseconds until the earliest retry, 0 when one is already due.
std::int64_t DownloadBatch::NextRetryInMs() const {
  ULONGLONG now = ::GetTickCount64();
  std::int64_t next = -1;
  winlib::Lock hold(lock_);
  for (int i = 0; i < count_; ++i) {
    const DownloadItem& item = *items_[i];
    if (item.dropped) continue;
    if (item.state == DownloadState::Running || item.state == DownloadState::Queued) return -1;
    if (item.state != DownloadState::Failed || item.request.tryOnce) continue;
    std::int64_t wait = item.retryAt > now ? static_cast<std::int64_t>(item.retryAt - now) : 0;
    if (next < 0 || wait < next) next = wait;
  }
  return next;
}

DownloadItem* DownloadBatch::WaitForItem() {
  winlib::Lock hold(lock_);
  for (;;) {
    // Checked on every wake, so the wake from RequestStop ends the wait with null.
    if (stopping_.load()) return nullptr;
    ULONGLONG now = ::GetTickCount64();
    ULONGLONG nextDue = 0;
    for (int i = 0; i < count_; ++i) {
      DownloadItem* item = items_[i].get();
      if (item->dropped) continue;
      const bool retries = item->state == DownloadState::Failed && !item->request.tryOnce;
      // The first ready item in slot order is taken, and it is marked Running under lock_, so two
      // workers never take the same item.
      bool ready = item->state == DownloadState::Queued || (retries && now >= item->retryAt);
      if (ready) {
        item->state = DownloadState::Running;
        return item;
      }
      // nextDue is the earliest retry time not yet reached, 0 when there is none: a retryAt 700 ms
      // ahead sleeps 700 ms, while none sleeps until woken.
      if (retries && (nextDue == 0 || item->retryAt < nextDue)) nextDue = item->retryAt;
    }
    DWORD wait = nextDue == 0 ? INFINITE : static_cast<DWORD>(nextDue - now);
    ::SleepConditionVariableCS(&workReady_, lock_.Native(), wait);
  }
}

void DownloadBatch::FinishAttempt(DownloadItem& item, DownloadEnd end, std::int32_t httpStatus,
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
  // again and again by every worker, and a link that only ever loses what it got is told
  // to the player in time.
  item.state = DownloadState::Failed;
  ++item.failures;
  ULONGLONG now = ::GetTickCount64();
  // An attempt that grew the part is due again at once and clears the streak; one that did not
  // waits RetryDelayMs of its count of consecutive attempts without progress, with the streak's
  // first tick kept.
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

void DownloadBatch::AddArrived(std::int64_t bytes) {
  // Kept and arrived both grow here, while AddRaced grows only arrived; the rate is sampled on the
  // running arrived total.
  kept_.fetch_add(bytes);
  std::int64_t arrived = arrived_.fetch_add(bytes) + bytes;
  ULONGLONG now = ::GetTickCount64();
  winlib::Lock hold(rateLock_);
  rate_.Sample(now, arrived);
}

void DownloadBatch::AddRaced(std::int64_t bytes) {
  std::int64_t arrived = arrived_.fetch_add(bytes) + bytes;
  ULONGLONG now = ::GetTickCount64();
  winlib::Lock hold(rateLock_);
  rate_.Sample(now, arrived);
}

void DownloadBatch::PostProgress(const DownloadItem& item, int percent) {
  // Nothing is posted once the batch is stopping. The item's percent goes first, then the batch
  // pair scaled from kept_ and total_.
  if (window_ == nullptr || stopping_.load()) return;
  ::PostMessageA(window_, UM_ITEM_PROGRESS, static_cast<WPARAM>(item.index), percent);
  ProgressPair pair = ScaleProgressPair(kept_.load(), total_.load());
  ::PostMessageA(window_, UM_TOTAL_PROGRESS, pair.received, pair.total);
}

// SendMessageA waits until the window has handled UM_ITEM_DONE, and meanwhile handingOver_ names
// the item so IsHandingOver answers true for it; `worker` must be below kMaxWorkers.
void DownloadBatch::SendItemDone(int worker, DownloadItem& item) {
  if (window_ == nullptr) return;
  {
    winlib::Lock hold(lock_);
    handingOver_[worker] = &item;
  }
  ::SendMessageA(window_, UM_ITEM_DONE, 0, reinterpret_cast<LPARAM>(&item));
  winlib::Lock hold(lock_);
  handingOver_[worker] = nullptr;
}

void DownloadBatch::DiscardItems() {
  winlib::Lock hold(lock_);
  // The items move to retired_ rather than being freed, because a worker may still hold one;
  // count_ at 0 makes new items start from slot 0.
  for (int i = 0; i < count_; ++i) retired_.push_back(std::move(items_[i]));
  count_ = 0;
}

void DownloadBatch::CheckFinished() {
  bool allDone = true;
  {
    winlib::Lock hold(lock_);
    for (int i = 0; i < count_; ++i) {
      if (items_[i]->dropped) continue;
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
  // Posts 1 once per batch when every live item is done, and posts 0 each time a check finds the
  // batch idle with some failure.
  if (window_ != nullptr) ::PostMessageA(window_, UM_QUEUE_DONE, 0, allDone ? 1 : 0);
}
