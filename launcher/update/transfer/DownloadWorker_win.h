#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "launcher/base/BackgroundThread_win.h"
#include "launcher/update/transfer/AbortableHttp_win.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/DownloadProgress.h"
#include "winlib/Handles_win.h"
#include "winlib/InternetHandle_win.h"

class DownloadBatch;
class FastSha256;

// One of the queue's threads: takes items of its batch one after another and fetches each
// with an HTTP GET into a part file beside its target, which becomes the target only when
// whole and checked. One WinInet session for the thread's life, so connections are kept
// alive across items. It holds its batch, so a stop that leaves it running frees nothing
// it uses.
class DownloadWorker : public BackgroundThread {
 public:
  DownloadWorker(std::shared_ptr<DownloadBatch> batch, int slot) : batch_(std::move(batch)), slot_(slot) {}

  int run() override;

 private:
  class BodyWriter;

  // What one attempt met, for the item and the trace.
  struct Attempt {
    DownloadEnd end = DownloadEnd::NoAnswer;
    std::int32_t httpStatus = 0;
    std::uint32_t systemError = 0;
    std::int64_t contentLength = 0;
    std::int64_t onDisk = 0;
    std::int64_t thisAttempt = 0;
    // The answer began the file again: what the part held before is gone.
    bool startedOver = false;
    // The body proved not to be the file: the part goes once it is closed.
    bool worthless = false;
  };

  bool Stopping() const;
  void Transfer(DownloadItem& item, Attempt& attempt);
  // A whole file an earlier attempt or run kept: its digest is checked once more and it is
  // put in place, with no request. False when it proved not to be the file (it is then
  // deleted and the item fetched as usual).
  bool UseWholeKept(DownloadItem& item, Attempt& attempt);
  // Sends the request (resuming the part file where it can) and judges the answer; opens
  // the part file for the body. False when the attempt ends here.
  bool Request(HINTERNET request, bool secure, DownloadItem& item, const std::wstring& partPath, Attempt& attempt,
               winlib::UniqueFileHandle& file);
  void ReceiveBody(HINTERNET request, DownloadItem& item, HANDLE file, Attempt& attempt);
  // Puts the checked part file in place of the target; a kept item first records the whole
  // file's digest, so a part whose move failed is found again whole.
  void Finish(DownloadItem& item, const std::wstring& partPath, winlib::UniqueFileHandle& file, Attempt& attempt);
  // Drops what the item kept (its part and info; its target too when `whole`).
  void Forget(DownloadItem& item, bool whole);
  // Feeds a file from its start to `hash`; false when it could not be read or a stop came.
  bool HashFile(HANDLE file, FastSha256& hash) const;
  void ReportProgress(const DownloadItem& item, bool last);
  // Closes a request without waiting for the rest of a body that was refused.
  void CloseRequest(winlib::UniqueInternet& request);

  std::shared_ptr<DownloadBatch> batch_;
  int slot_;
  winlib::UniqueInternet session_;
  AbortableHttpCall call_;
  ProgressThrottle throttle_;
  int percent_ = 0;
  // The digest of the body just checked (kept items record it).
  std::uint8_t digest_[kSha256Size] = {};
};
