/*
 * Runs each piece of a body through BodySink::Take's checks in order: an HTML look when the body
 * starts at the file's first byte, the byte budget, one write to the part, then the counts, the
 * hasher, the watcher and the stall watch. It stops at the first check that refuses and leaves a
 * flag saying which one refused.
 */
#include "launcher/update/transfer/BodySink_win.h"

#include "launcher/update/transfer/HtmlAnswer.h"
#include "launcher/update/transfer/PartHasher_win.h"

BodySink::BodySink(BodyWatcher& watcher, DownloadItem& item, HANDLE part, PartHasher* hasher,
                   std::uint32_t stallWindowMs, std::int64_t stallMinBytes)
    : watcher_(watcher),
      item_(item),
      part_(part),
      hasher_(hasher),
      fromStart_(item.received == 0),
      watch_(::GetTickCount64(), stallWindowMs, stallMinBytes) {}

bool BodySink::Take(const char* data, std::uint32_t size) {
  // Only the first piece of an attempt that starts from byte zero is looked at, so a resumed part
  // is never judged as HTML.
  if (fromStart_ && thisAttempt == 0 && LooksLikeHtml(std::string(), data, size)) {
    html = true;
    return false;
  }
  thisAttempt += size;
  // The budget is checked against what the part would hold after this piece, so a piece that
  // crosses the budget is never written.
  if (!WithinBudget(item_.received + size, item_.budget)) {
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
  item_.received += size;
  // Counted once written: a racer may copy what the part holds up to here.
  count_ += size;
  if (hasher_ != nullptr) hasher_->Written(data, size, item_.received);
  watcher_.Arrived(size);
  watcher_.Progressed(item_);
  wrote = true;
  if (!watch_.Arrived(::GetTickCount64(), size)) {
    dripped = true;
    return false;
  }
  return !watcher_.Stopping();
}
