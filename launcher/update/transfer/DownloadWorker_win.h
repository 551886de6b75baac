#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "launcher/base/BackgroundThread_win.h"
#include "launcher/base/Sha256Digest.h"
#include "launcher/update/transfer/BodySink_win.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/DownloadProgress.h"
#include "launcher/update/transfer/HttpCalls_win.h"
#include "launcher/update/transfer/PartHasher_win.h"
#include "winlib/InternetHandle_win.h"

class DownloadBatch;
class PartFile;

// One of the queue's threads: takes items of its batch one after another and makes attempts
// at each: a whole file kept earlier is checked and put in place; otherwise an HTTP GET fills
// the item's part file (PartFile_win.h), resumed where it can be, which becomes the target
// only when whole and checked. How an attempt ended decides what the part is still worth and
// when the item is tried again. One asynchronous WinInet session for the thread's life, so
// connections are kept alive across items; the thread waits for its calls itself, so its
// deadlines and a stop end an attempt at once. It holds its batch, so a stop that leaves it
// running frees nothing it uses.
class DownloadWorker : public BackgroundThread, private BodyWatcher {
 public:
  DownloadWorker(std::shared_ptr<DownloadBatch> batch, int slot) : batch_(std::move(batch)), slot_(slot) {}

  int run() override;

 private:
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

  // BodyWatcher: what the body's sink reports while the bytes come.
  void Arrived(std::int64_t bytes) override;
  void Progressed(const DownloadItem& item) override;
  bool Stopping() const override;

  void Transfer(DownloadItem& item, Attempt& attempt);
  // A whole file an earlier attempt or run kept: its digest is checked once more and it is
  // put in place, with no request. False when it proved not to be the file (it is then
  // deleted and the item fetched as usual).
  bool UseWholeKept(DownloadItem& item, Attempt& attempt);
  // Sends the request (resuming the part where it can) and judges the answer; opens the part
  // for the body. False when the attempt ends here.
  bool Request(HINTERNET request, bool secure, DownloadItem& item, PartFile& part, Attempt& attempt);
  // Reads the answer's body into the part as it arrives and judges it.
  void ReceiveBody(HINTERNET request, DownloadItem& item, PartFile& part, Attempt& attempt);
  // What the body that ended so came to: the whole file, checked, or why not.
  void JudgeEndedBody(BodyReadEnd end, DWORD readError, DownloadItem& item, PartFile& part, const BodySink& sink,
                      Attempt& attempt);
  // Puts the checked part in place of the target; a kept item first records the whole file's
  // digest, so a part whose move failed is found again whole.
  void Finish(DownloadItem& item, PartFile& part, Attempt& attempt);
  // Drops what the item kept (its part and sidecar; its target too when `whole`).
  void Forget(DownloadItem& item, bool whole);
  void ReportProgress(const DownloadItem& item, bool last);
  // Closes a request without waiting for the rest of a body that was refused.
  void CloseRequest(winlib::UniqueInternet& request);

  std::shared_ptr<DownloadBatch> batch_;
  int slot_;
  winlib::UniqueInternet session_;
  // Closes requests (a close may read what is left of a body).
  AbortableHttpCall call_;
  // Bodies are read into it as they arrive, at most this much at a time.
  static constexpr std::uint32_t kReadSize = 256 * 1024;
  std::unique_ptr<char[]> readBuffer_;
  PartHasher hasher_;
  ProgressThrottle throttle_;
  int percent_ = 0;
  // The digest of the body just checked (kept items record it).
  Sha256Digest digest_{};
};
