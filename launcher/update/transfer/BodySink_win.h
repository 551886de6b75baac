#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/update/transfer/BodyReadLoop.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/TransferRules.h"

class PartHasher;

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

// Takes a body's bytes between the HTTP call and the part file: keeps the download within its
// byte budget, writes each piece at the part's end in one write, tells the part's hasher how
// far the part now goes, counts the bytes, and judges the link by each piece as it comes (a
// body that drips ends the attempt) and, when nothing comes, at the watchdog's deadline.
// Ticks are GetTickCount64's.
class BodySink : public BodyTaker {
 public:
  // `hasher` (may be null) follows the part as it grows.
  BodySink(BodyWatcher& watcher, DownloadItem& item, HANDLE part, PartHasher* hasher, std::uint32_t stallWindowMs,
           std::int64_t stallMinBytes);

  bool Take(const char* data, std::uint32_t size) override;
  std::uint64_t Deadline() override { return watch_.Deadline(); }
  bool Stalled() override { return !watch_.Check(::GetTickCount64()); }

  // Bytes written to the part so far.
  std::int64_t Count() const { return count_; }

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
  PartHasher* hasher_;
  // A body from the file's first byte is looked at before it is written.
  bool fromStart_;
  std::int64_t count_ = 0;
  StallWatch watch_;
};
