#include "launcher/update/transfer/BodySink_win.h"

#include "launcher/base/FastSha256.h"
#include "launcher/update/transfer/HtmlAnswer.h"

BodySink::BodySink(BodyWatcher& watcher, DownloadItem& item, HANDLE part, FastSha256* hash, std::uint64_t now,
                   std::uint32_t stallWindowMs, std::int64_t stallMinBytes)
    : watcher_(watcher),
      item_(item),
      part_(part),
      hash_(hash),
      fromStart_(item.received == 0),
      watch_(now, stallWindowMs, stallMinBytes) {}

bool BodySink::Take(const char* data, std::uint32_t size) {
  if (fromStart_ && thisAttempt == 0 && LooksLikeHtml(std::string(), data, size)) {
    html = true;
    return false;
  }
  thisAttempt += size;
  if (!WithinBudget(item_.received + size, item_.request.Budget())) {
    overBudget = true;
    return false;
  }
  DWORD written = 0;
  if (!::WriteFile(part_, data, size, &written, nullptr) || written != size) {
    writeError = ::GetLastError();
    writeFailed = true;
    // What did reach the file is a sound beginning of it: kept.
    item_.received += written;
    watcher_.Arrived(written);
    return false;
  }
  if (hash_ != nullptr) hash_->Update(data, size);
  item_.received += size;
  // Counted once written: a watcher may copy what the part holds up to here.
  count_.fetch_add(size);
  watcher_.Arrived(size);
  watcher_.Progressed(item_);
  wrote = true;
  winlib::Lock hold(watchLock_);
  if (!watch_.Arrived(::GetTickCount64(), size)) {
    dripped = true;
    return false;
  }
  return !watcher_.Stopping();
}

ULONGLONG BodySink::Deadline() {
  winlib::Lock hold(watchLock_);
  return watch_.Deadline();
}

bool BodySink::Stalled(ULONGLONG now) {
  winlib::Lock hold(watchLock_);
  return !watch_.Check(now);
}
