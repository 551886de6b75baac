#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "launcher/base/BackgroundThread_win.h"
#include "launcher/base/Sha256Digest.h"
#include "launcher/update/transfer/BodySink_win.h"
#include "launcher/update/transfer/ConnectionWatch_win.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/DownloadProgress.h"
#include "launcher/update/transfer/HttpCalls_win.h"
#include "launcher/update/transfer/PartHasher_win.h"
#include "winlib/Handles_win.h"
#include "winlib/InternetHandle_win.h"

class DownloadBatch;
class PartFile;

// One of the queue's threads: takes items of its batch one after another and makes attempts
// at each: a whole file kept earlier, or the player's own copy, is checked and put in place;
// otherwise HTTP GETs fill the item's part file (PartFile_win.h), resumed where they can be,
// which becomes the target only when whole and checked. An attempt asks the item's sources as
// the batch's board chooses (SourceBoard.h): another one when a source fails or lies, and a
// faster one when its connection is slow. How an attempt ended decides what the part is still
// worth and when the item is tried again. One asynchronous WinInet session for the thread's
// life, so connections are kept alive across items; the thread waits for its calls itself, so
// its deadlines and a stop end an attempt at once. It holds its batch, so a stop that leaves it
// running frees nothing it uses.
class DownloadWorker : public BackgroundThread, private BodyWatcher, private ConnectionRacer {
 public:
  DownloadWorker(std::shared_ptr<DownloadBatch> batch, int slot);
  // One attempt at `raced`, the rest of a file that a worker fetches from a slow source (a
  // race): it sends no message and posts no progress, its bytes count for the batch's speed
  // only, and it ends with its attempt or when told (EndRace).
  DownloadWorker(std::shared_ptr<DownloadBatch> batch, DownloadItem& raced);
  ~DownloadWorker() override;

  int run() override;
  // A racer: ends its attempt where it stands.
  void EndRace();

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
    // How the answer proved its source wrong.
    SourceFault fault = SourceFault::None;
    // The connection ended to let a faster source go on with the part.
    bool handedOver = false;
    // The race of the rest from another source ended first.
    bool raceWon = false;
    // The body's reading ended with the line (its end, or a failure), not by our refusal.
    bool lineEnded = false;
    // The body was read to its end: nothing is left for the request's close to read.
    bool bodyEnded = false;
  };
  // A racer at work beside this worker's connection.
  struct Race {
    DownloadItem item;
    std::unique_ptr<DownloadWorker> worker;
    int address = -1;
  };

  // BodyWatcher: what the body's sink reports while the bytes come.
  void Arrived(std::int64_t bytes) override;
  void Progressed(const DownloadItem& item) override;
  bool Stopping() const override;
  // ConnectionRacer: the race beside the connection a watch looks at.
  RaceState RaceNow(DownloadItem& item) override;

  void Transfer(DownloadItem& item, Attempt& attempt);
  // One request at one of the item's addresses.
  void TransferFrom(DownloadItem& item, int address, Attempt& attempt);
  // What the request's end says of its source.
  RequestEnd EndOfRequest(const Attempt& attempt, std::int64_t gained) const;
  // The player's own copy of the file, when it is the file: copied into the part as it is
  // hashed, and put in place with no request. False when there is none or it is not the file
  // (it is then left as it is, and the file fetched).
  bool UseLocalCopy(DownloadItem& item, Attempt& attempt);
  // A whole file an earlier attempt or run kept: its digest is checked once more and it is
  // put in place, with no request. False when it proved not to be the file (it is then
  // deleted and the item fetched as usual).
  bool UseWholeKept(DownloadItem& item, Attempt& attempt);
  // Sends the request (resuming the part where it can) and judges the answer; opens the part
  // for the body. False when the attempt ends here.
  bool Request(HINTERNET request, bool secure, DownloadItem& item, int address, PartFile& part, Attempt& attempt);
  // Reads the answer's body into the part as it arrives and judges it; meanwhile the
  // connection is measured for the board, and ended when it stalls or is to hand the part over.
  void ReceiveBody(HINTERNET request, DownloadItem& item, int address, PartFile& part, Attempt& attempt);
  // What the body that ended so came to: the whole file, checked, or why not.
  void JudgeEndedBody(BodyReadEnd end, DWORD readError, DownloadItem& item, int address, PartFile& part,
                      const BodySink& sink, Attempt& attempt);
  // Puts the checked part in place of the target; a kept item first records the whole file's
  // digest, so a part whose move failed is found again whole.
  void Finish(DownloadItem& item, PartFile& part, Attempt& attempt);
  // Drops what the item kept (its part and sidecar; its target too when `whole`).
  void Forget(DownloadItem& item, bool whole);
  // A fresh part's sidecar is written once the part has been coming for a while, or when its
  // attempt ends without the whole file, not before its first byte: most files of a fast link
  // are whole by then and need only the sidecar of the whole file, and a cut or a stop still
  // leaves a part to resume. Only a crash before the sidecar is written loses the part: what
  // came in its first second (the sidecar waits for the next byte after that).
  void NoteBeginningLater(PartFile& part, const DownloadItem& item, int address, const std::string& validator);
  // Writes the sidecar a fresh part waits for once its while is over, or, with `attemptEnded`,
  // at once when the part is still worth resuming (nothing waits afterwards).
  void NoteBeginningIfDue(const DownloadItem& item, bool attemptEnded);
  void ReportProgress(const DownloadItem& item, bool last);
  // Closes a request without waiting for the rest of a body that was refused; one whose body
  // was read to its end (`bodyEnded`) is closed here at once.
  void CloseRequest(winlib::UniqueInternet& request, bool bodyEnded);
  // The event that ends this worker's waits: the batch's stop, or a racer's own.
  HANDLE StopEvent() const;

  // Races the rest of the item from `address`: with a hash, from what the part holds now
  // (`kept` bytes, copied for the racer), without one from the file's first byte.
  void StartRace(DownloadItem& item, int address, std::int64_t kept) override;
  // The connection ended (`attempt` says how): when it did not bring the file, the racer goes
  // on alone; a racer that won gives its file to the part. The race is over afterwards.
  void SettleRace(DownloadItem& item, PartFile& part, Attempt& attempt);
  void TakeRaceWin(DownloadItem& item, PartFile& part, Attempt& attempt);
  // Stops the racer (when running) and removes what it left.
  void EndRace(DownloadItem& item);

  std::shared_ptr<DownloadBatch> batch_;
  int slot_;
  winlib::UniqueInternet session_;
  // Closes requests (a close may read what is left of a body).
  AbortableHttpCall call_;
  // Bodies are read into it as they arrive, at most this much at a time.
  static constexpr std::uint32_t kReadSize = 256 * 1024;
  // The player's own copy is read back, and a raced part copied, in pieces of this size.
  static constexpr DWORD kCopyChunk = 1 << 20;
  std::unique_ptr<char[]> readBuffer_;
  PartHasher hasher_;
  ProgressThrottle throttle_;
  int percent_ = 0;
  // The digest of the body just checked (kept items record it).
  Sha256Digest digest_{};
  // A racer's item (null for the queue's workers), and its own stop.
  DownloadItem* raced_ = nullptr;
  winlib::UniqueKernelHandle ownStop_;
  std::unique_ptr<Race> race_;
  // The sidecar a fresh part waits for (NoteBeginningLater); `part` null when none waits.
  struct BeginningNote {
    PartFile* part = nullptr;
    std::string address;
    std::int64_t length = 0;
    std::string validator;
    ULONGLONG dueAt = 0;
  } note_;
  // How long a fresh part comes before its sidecar is written.
  static constexpr ULONGLONG kNoteBeginningAfterMs = 1000;
};
