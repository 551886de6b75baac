#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "launcher/base/BackgroundThread_win.h"
#include "launcher/update/transfer/AbortableHttp_win.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/DownloadProgress.h"
#include "winlib/InternetHandle_win.h"

class DownloadQueue;

// One of the queue's threads: takes items one after another and fetches each with an HTTP
// GET into a part file beside its target, which becomes the target only when whole. One
// WinInet session for the thread's life, so connections are kept alive across items.
class DownloadWorker : public BackgroundThread {
 public:
  DownloadWorker(DownloadQueue* queue, int slot) : queue_(queue), slot_(slot) {}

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
  };

  void Transfer(DownloadItem& item, Attempt& attempt);
  // Sends the request (resuming the part file where it can) and judges the answer; opens
  // the part file for the body. False when the attempt ends here.
  bool Request(HINTERNET request, bool secure, DownloadItem& item, const std::string& partPath, Attempt& attempt,
               winlib::UniqueFileHandle& file, std::int64_t& offset);
  void ReceiveBody(HINTERNET request, DownloadItem& item, HANDLE file, Attempt& attempt);
  // Checks the finished part file and moves it onto the target.
  void Finish(DownloadItem& item, const std::string& partPath, winlib::UniqueFileHandle& file, Attempt& attempt);
  void ReportProgress(const DownloadItem& item, bool last);
  // Closes a request without waiting for the rest of a body that was refused.
  void CloseRequest(winlib::UniqueInternet& request);

  DownloadQueue* queue_;
  int slot_;
  winlib::UniqueInternet session_;
  AbortableHttpCall call_;
  ProgressThrottle throttle_;
  int percent_ = 0;
};
