#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "launcher/update/transfer/BodyReadLoop.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/TransferRules.h"
#include "winlib/Handles_win.h"

class FastSha256;

// Whom a body's sink reports to while the bytes come: the attempt that opened it.
class BodyWatcher {
 public:
  // Bytes that came over the wire and are now kept in the part.
  virtual void Arrived(std::int64_t bytes) = 0;
  // The item moved on by whole bytes written (progress may be posted).
  virtual void Progressed(const DownloadItem& item) = 0;
  // True once the attempt is to end.
  virtual bool Stopping() const = 0;

 protected:
  ~BodyWatcher() = default;
};

// Takes a body's bytes on the read thread, between the HTTP call and the part file: keeps the
// download within its byte budget, writes the bytes at the part's end, hashes and counts them,
// and judges the link by each piece as it comes (a body that drips ends the attempt). The
// attempt reads its results once the read has ended or been abandoned; the stall of a body
// that sends nothing at all is judged from there (Deadline, Stalled).
class BodySink : public BodyTaker {
 public:
  // `hash` (may be null) is fed every byte written.
  BodySink(BodyWatcher& watcher, DownloadItem& item, HANDLE part, FastSha256* hash, std::uint64_t now,
           std::uint32_t stallWindowMs, std::int64_t stallMinBytes);

  bool Take(const char* data, std::uint32_t size) override;

  // The tick by which the link has to be judged again.
  ULONGLONG Deadline();
  // Judges the link at `now` without new bytes; true when it stalled.
  bool Stalled(ULONGLONG now);

  // Bytes written to the part so far, for whoever watches from another thread.
  std::int64_t Count() const { return count_.load(); }

  std::int64_t thisAttempt = 0;
  DWORD writeError = 0;
  bool writeFailed = false;
  bool wrote = false;
  bool dripped = false;
  bool overBudget = false;
  // The body began as an HTML page: not the file.
  bool html = false;

 private:
  BodyWatcher& watcher_;
  DownloadItem& item_;
  HANDLE part_;
  FastSha256* hash_;
  // A body from the file's first byte is looked at before it is written.
  bool fromStart_;
  std::atomic<std::int64_t> count_{0};
  winlib::CriticalSection watchLock_;
  StallWatch watch_;
};
