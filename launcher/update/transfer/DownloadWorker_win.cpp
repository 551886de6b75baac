#include "launcher/update/transfer/DownloadWorker_win.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/base/FastSha256.h"
#include "launcher/base/ItemPaths.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/transfer/DownloadBatch_win.h"
#include "launcher/update/transfer/DownloadEnd_win.h"
#include "launcher/update/transfer/HtmlAnswer.h"
#include "launcher/update/transfer/KeptDownloads_win.h"
#include "launcher/update/transfer/PartFile_win.h"
#include "launcher/update/transfer/TransferRate.h"
#include "launcher/update/transfer/TransferRules.h"
#include "winlib/AnsiText_win.h"

namespace {

// Closing a request whose body went unread: what a well-behaved server has left arrives
// well within this.
constexpr DWORD kCloseWaitMs = 1000;
// A rest of a body up to this is left for the close to read, so the connection serves again.
constexpr std::int64_t kSmallRestBytes = 64 << 10;

// Whether an answer came whose body is left unread past a small rest, or of no known length:
// its connection is dropped rather than read to its end.
bool BodyLeftUnread(HINTERNET request, std::int32_t httpStatus, DownloadEnd end, std::int64_t bodyRead) {
  if (httpStatus == 0 || end == DownloadEnd::Done) return false;
  if (!QueryHeaderText(request, HTTP_QUERY_TRANSFER_ENCODING).empty()) return true;
  std::int64_t length = QueryHeaderNumber(request, HTTP_QUERY_CONTENT_LENGTH);
  return length < 0 || length - bodyRead > kSmallRestBytes;
}

void TraceAttempt(DownloadEnd end, std::int64_t contentLength, std::int64_t onDisk, std::int64_t thisAttempt) {
  char text[160];
  std::snprintf(text, sizeof text,
                "ErrorCode=%d, FileSize=%" PRId64 ", RealFileSize=%" PRId64 ", DownloadedSize=%" PRId64,
                static_cast<int>(DownloadResultCode(end)), contentLength, onDisk, thisAttempt);
  ::OutputDebugStringA(text);
}

}  // namespace

DownloadWorker::DownloadWorker(std::shared_ptr<DownloadBatch> batch, int slot)
    : batch_(std::move(batch)), slot_(slot) {}

DownloadWorker::DownloadWorker(std::shared_ptr<DownloadBatch> batch, DownloadItem& raced)
    : batch_(std::move(batch)), slot_(-1), raced_(&raced), ownStop_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

DownloadWorker::~DownloadWorker() = default;

bool DownloadWorker::Stopping() const { return StopRequested() || batch_->StopRequested(); }

HANDLE DownloadWorker::StopEvent() const { return ownStop_ ? ownStop_.Get() : batch_->StopEvent(); }

void DownloadWorker::EndRace() {
  RequestStop();
  if (ownStop_) ::SetEvent(ownStop_.Get());
}

void DownloadWorker::Arrived(std::int64_t bytes) {
  if (raced_ != nullptr) {
    batch_->AddRaced(bytes);
  } else {
    batch_->AddArrived(bytes);
  }
}

void DownloadWorker::Progressed(const DownloadItem& item) {
  NoteBeginningIfDue(item, false);
  if (raced_ != nullptr) return;
  batch_->MarkStarted(item);
  ReportProgress(item, false);
}

int DownloadWorker::run() {
  session_ = OpenHttpSession(DownloadTimeouts::kConnectMs, true);
  readBuffer_.reset(new char[kReadSize]);
  if (raced_ != nullptr) {
    Attempt attempt;
    Transfer(*raced_, attempt);
    raced_->end = attempt.end;
    raced_->state = attempt.end == DownloadEnd::Done ? DownloadState::Done : DownloadState::Failed;
    call_.Abandon();
    session_.Reset();
    return 0;
  }
  while (!Stopping()) {
    DownloadItem* item = batch_->WaitForItem();
    if (item == nullptr) break;
    Attempt attempt;
    const std::int64_t keptBefore = item->keptMost;
    Transfer(*item, attempt);
    if (attempt.end != DownloadEnd::Done) {
      TraceAttempt(attempt.end, attempt.contentLength, attempt.onDisk, attempt.thisAttempt);
    }
    // Progress is what the part gained: an attempt that began the file again and lost what
    // was kept is a failure like any other, however much it moved.
    bool progressed = item->received > keptBefore && !(attempt.startedOver && keptBefore > 0);
    if (item->received > item->keptMost) item->keptMost = item->received;
    batch_->FinishAttempt(*item, attempt.end, attempt.httpStatus, attempt.systemError, progressed);
    // Nobody acts on the items of a batch that is being stopped.
    if (!Stopping()) batch_->SendItemDone(slot_, *item);
    if (Stopping()) break;
    batch_->CheckFinished();
  }
  // A close still taking in what a server goes on sending finishes on its own thread.
  call_.Abandon();
  session_.Reset();
  return 0;
}

void DownloadWorker::Forget(DownloadItem& item, bool whole) {
  item.validator[0] = '\0';
  item.sources.partAddress = -1;
  item.wholeKept = false;
  batch_->AdjustKept(-item.received);
  item.received = 0;
  if (item.request.keep) {
    ForgetDownload(item.request.target, whole);
  } else {
    PartFile(item.request.target).Drop();
  }
}

bool DownloadWorker::UseWholeKept(DownloadItem& item, Attempt& attempt) {
  const std::string& target = item.request.target;
  const bool asTarget = FileSizeOf(target) == item.size;
  PartFile part(target);
  FastSha256 hash;
  Sha256Digest digest{};
  bool hashed = part.OpenWhole(asTarget) && part.Hash(hash, [this] { return Stopping(); });
  if (hashed) digest = hash.Finish();
  if (!hashed && Stopping()) return true;
  // The bytes on disk against the digest the look-up held them to (the list's, or the one this
  // run saw): what the sidecar says of them is anyone's.
  bool sound = hashed && digest == item.wholeDigest;
  if (!sound) {
    ::OutputDebugStringA("DownloadWorker: a kept download is not the file it was; it is fetched again");
    part.Close();
    Forget(item, asTarget);
    return false;
  }
  digest_ = digest;
  attempt.contentLength = item.size;
  attempt.onDisk = item.size;
  attempt.end = DownloadEnd::Done;
  if (asTarget) return true;
  // A part checked whole whose move failed: it is moved now.
  Finish(item, part, attempt);
  return true;
}

bool DownloadWorker::UseLocalCopy(DownloadItem& item, Attempt& attempt) {
  const DownloadRequest& request = item.request;
  item.localChecked = true;
  if (request.localCopy.empty() || !request.expectedSha256 || request.declaredSize <= 0) return false;
  if (FileSizeOf(request.localCopy) != request.declaredSize) return false;
  winlib::UniqueFileHandle copy(::CreateFileW(LongPathForm(winlib::WideFromAnsi(request.localCopy)).c_str(),
                                              GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
  PartFile part(request.target);
  DWORD error = 0;
  if (!copy || !part.Begin(error)) return false;
  // The bytes hashed are the bytes written: what lies in the player's folder may change meanwhile.
  std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
  FastSha256 hash;
  std::int64_t copied = 0;
  for (;;) {
    DWORD got = 0, written = 0;
    if (Stopping() || !::ReadFile(copy.Get(), buffer.get(), kCopyChunk, &got, nullptr)) break;
    if (got == 0) break;
    if (!::WriteFile(part.Handle(), buffer.get(), got, &written, nullptr) || written != got) break;
    hash.Update(buffer.get(), got);
    copied += got;
  }
  const bool whole = copied == request.declaredSize && hash.Finish() == *request.expectedSha256;
  if (!whole) {
    if (!Stopping()) {
      ::OutputDebugStringA(("LoginTarn: " + request.localCopy + " is not the listed package; it is fetched").c_str());
    }
    part.Close();
    // The part was begun anew: whatever was kept of the download is gone.
    Forget(item, false);
    return false;
  }
  // Kept bytes, none of which came over the wire.
  batch_->AdjustKept(request.declaredSize - item.received);
  item.received = request.declaredSize;
  item.size = request.declaredSize;
  digest_ = *request.expectedSha256;
  attempt.contentLength = item.size;
  attempt.onDisk = item.size;
  attempt.end = DownloadEnd::Done;
  ReportProgress(item, true);
  ::OutputDebugStringA(("LoginTarn: " + request.localCopy + " taken, with no download").c_str());
  Finish(item, part, attempt);
  return true;
}

void DownloadWorker::Transfer(DownloadItem& item, Attempt& attempt) {
  if (item.wholeKept && UseWholeKept(item, attempt)) return;
  if (!item.localChecked && UseLocalCopy(item, attempt)) return;
  // Each source at most once per attempt; the batch's board chooses the order.
  std::vector<int> tried;
  for (;;) {
    const int address = batch_->ChooseSource(item, tried);
    if (address < 0) return;
    tried.push_back(address);
    const std::int64_t before = item.received;
    Attempt request;
    TransferFrom(item, address, request);
    const std::int64_t gained = item.received - before;
    const RequestEnd end = EndOfRequest(request, gained);
    batch_->SourceEnded(item, address, end, request.fault);
    request.startedOver = request.startedOver || attempt.startedOver;
    request.thisAttempt += attempt.thisAttempt;
    attempt = request;
    if (request.end == DownloadEnd::Done || Stopping()) return;
    // A source that lied or handed over: another goes on at once.
    if (request.fault != SourceFault::None || request.handedOver) continue;
    // The part grew, or the disk failed: the next attempt decides, as with one source.
    if (end == RequestEnd::Progressed || end == RequestEnd::Neutral) return;
  }
}

RequestEnd DownloadWorker::EndOfRequest(const Attempt& attempt, std::int64_t gained) const {
  if (attempt.end == DownloadEnd::Done) return RequestEnd::Delivered;
  if (attempt.fault != SourceFault::None) return RequestEnd::Faulted;
  if (Stopping() || attempt.handedOver) return RequestEnd::Neutral;
  switch (attempt.end) {
    case DownloadEnd::PartUnusable:
    case DownloadEnd::NotWritten:
    case DownloadEnd::DiskFull:
      // The player's disk, not the source.
      return RequestEnd::Neutral;
    case DownloadEnd::NotOnServer:
      return RequestEnd::Missing;
    default:
      return gained >= kProgressBytes ? RequestEnd::Progressed : RequestEnd::Wasted;
  }
}

void DownloadWorker::TransferFrom(DownloadItem& item, int index, Attempt& attempt) {
  std::unique_ptr<HttpAddress> address(new HttpAddress());  // 4.5 KiB: kept off the worker's stack
  if (!SplitHttpAddress(AddressOf(item, index), *address)) {
    attempt.systemError = ::GetLastError();
    return;
  }
  if (!session_) session_ = OpenHttpSession(DownloadTimeouts::kConnectMs, true);
  if (!session_) {
    attempt.systemError = ::GetLastError();
    return;
  }
  winlib::UniqueInternet connection, request;
  if (!OpenGetRequest(session_.Get(), *address, connection, request)) {
    attempt.systemError = ::GetLastError();
    return;
  }
  PartFile part(item.request.target);
  if (Request(request.Get(), address->secure, item, index, part, attempt)) {
    ReceiveBody(request.Get(), item, index, part, attempt);
    SettleRace(item, part, attempt);
    if (attempt.end == DownloadEnd::Done) {
      // A whole file gets the whole file's sidecar instead.
      note_ = BeginningNote();
      Finish(item, part, attempt);
    } else {
      NoteBeginningIfDue(item, true);
    }
    part.Close();
  }
  if (request && BodyLeftUnread(request.Get(), attempt.httpStatus, attempt.end, attempt.thisAttempt) &&
      DropConnection(request.Get(), !attempt.lineEnded)) {
    ::OutputDebugStringA("DownloadWorker: the connection of an answer left unread was dropped");
  }
  CloseRequest(request, attempt.bodyEnded);
  // A part that proved not to be the file, or that cannot be resumed (no answer said which
  // file it was), is worth nothing.
  bool unresumable = item.validator[0] == '\0' && item.received > 0 && !item.wholeKept;
  if (attempt.end != DownloadEnd::Done && (attempt.worthless || unresumable)) Forget(item, false);
}

bool DownloadWorker::Request(HINTERNET request, bool secure, DownloadItem& item, int address, PartFile& part,
                             Attempt& attempt) {
  // A part is resumed when the answer that began it said which file it was, and asked of the
  // server that gave it; a part of a file whose digest is known goes on from any source.
  const FileSources& sources = item.sources;
  const bool sameServer = sources.partAddress >= 0 && sources.sources[sources.partAddress] == sources.sources[address];
  const bool validated = item.validator[0] != '\0' && sameServer;
  // Whether a sidecar may lie beside the part from an earlier attempt or run.
  const bool mayHaveSidecar = item.keptMost > 0 || item.received > 0 || item.validator[0] != '\0';
  std::int64_t offset = 0;
  if (validated || sources.hashed) {
    offset = part.Length();
    if (offset <= 0) offset = 0;
  }
  if (offset != item.received) {
    batch_->AdjustKept(offset - item.received);
    item.received = offset;
  }
  if (offset == 0) item.validator[0] = '\0';
  DWORD sendError = 0;
  const std::string headers = validated ? ResumeHeaders(offset, item.validator) : RangeHeaders(offset);
  switch (SendRequest(request, headers, batch_->Timeouts().headersMs, StopEvent(), sendError)) {
    case CallEnd::Succeeded:
      break;
    case CallEnd::Failed:
      attempt.systemError = sendError;
      if (IsSecurityError(attempt.systemError)) attempt.end = DownloadEnd::Insecure;
      return false;
    case CallEnd::TimedOut:
      attempt.systemError = ERROR_INTERNET_TIMEOUT;
      return false;
    case CallEnd::Stopped:
      return false;
  }
  // A redirect may not take a secure download off TLS.
  if (secure && !AnsweredOverTls(request)) {
    ::OutputDebugStringA("DownloadWorker: a secure download was redirected to plain HTTP; the attempt is ended");
    attempt.systemError = ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
    attempt.end = DownloadEnd::Insecure;
    return false;
  }
  attempt.httpStatus = static_cast<std::int32_t>(QueryHeaderNumber(request, HTTP_QUERY_STATUS_CODE));
  std::int64_t length = QueryHeaderNumber(request, HTTP_QUERY_CONTENT_LENGTH);
  if (attempt.httpStatus == 200 || attempt.httpStatus == 206) {
    if (LooksLikeHtml(QueryHeaderText(request, HTTP_QUERY_CONTENT_TYPE), nullptr, 0)) {
      ::OutputDebugStringA(("DownloadWorker: an HTML page answered for " + AddressOf(item, address)).c_str());
      attempt.end = DownloadEnd::NotTheFile;
      attempt.fault = SourceFault::HtmlPage;
      return false;
    }
  }
  ResumeDecision decision =
      JudgeResumeAnswer(attempt.httpStatus, offset, length, QueryHeaderText(request, HTTP_QUERY_CONTENT_RANGE),
                        offset > 0 ? item.size : 0);
  if (decision.answer == ResumeAnswer::StartOver || decision.answer == ResumeAnswer::Append) {
    // Starting over frees what the part holds.
    const bool fromStart = decision.answer == ResumeAnswer::StartOver;
    std::int64_t room = FreeBytesBeside(item.request.target);
    if (room >= 0 && fromStart && item.received > 0) room += item.received;
    BodyAllowance allowance =
        AllowBody(item.request.declaredSize, item.request.byteBudget, decision.total, fromStart ? 0 : offset, room);
    attempt.contentLength = decision.total;
    switch (allowance.refusal) {
      case BodyRefusal::None:
        item.budget = allowance.budget;
        break;
      case BodyRefusal::NoRoom:
        // The part stays: room may be made before the next attempt.
        ::OutputDebugStringA("DownloadWorker: the file is larger than the room left on its drive; not fetched");
        attempt.systemError = ERROR_DISK_FULL;
        attempt.end = DownloadEnd::DiskFull;
        return false;
      case BodyRefusal::NoLength:
      case BodyRefusal::OtherSize:
      case BodyRefusal::OverLimit:
        // A server file of another length than the one vouched for, or more than the file
        // may hold, is not the file: not fetched.
        attempt.end = DownloadEnd::NotTheFile;
        if (allowance.refusal == BodyRefusal::OtherSize) attempt.fault = SourceFault::WrongSize;
        // Another server's answer says nothing of a part one server began.
        if (sameServer || sources.partAddress < 0) Forget(item, false);
        return false;
    }
    if (decision.total != item.size) {
      batch_->LengthLearnt(item.size, decision.total);
      item.size = decision.total;
    }
  }
  DWORD error = 0;
  switch (decision.answer) {
    case ResumeAnswer::Fail:
      attempt.end = EndOfRefusedStatus(attempt.httpStatus);
      return false;
    case ResumeAnswer::Discard:
      attempt.end = EndOfRefusedStatus(attempt.httpStatus);
      if (sameServer || sources.partAddress < 0) Forget(item, false);
      return false;
    case ResumeAnswer::StartOver: {
      attempt.startedOver = true;
      batch_->AdjustKept(-item.received);
      item.received = 0;
      // Only after a 200 answer with a length: a refused download leaves no file behind.
      if (!part.Begin(error)) {
        attempt.systemError = error;
        attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
        Forget(item, false);
        return false;
      }
      std::string validator =
          ChooseValidator(QueryHeaderText(request, HTTP_QUERY_ETAG), QueryHeaderText(request, HTTP_QUERY_LAST_MODIFIED),
                          sizeof item.validator);
      std::memcpy(item.validator, validator.c_str(), validator.size() + 1);
      item.sources.partAddress = address;
      // What began the part, so that a later run asks for the rest of the same file. A sidecar
      // of what the part held before must not outlive it meanwhile.
      if (item.request.keep) {
        if (mayHaveSidecar) RemoveDownloadInfo(item.request.target);
        NoteBeginningLater(part, item, address, validator);
      }
      return true;
    }
    case ResumeAnswer::Append: {
      if (!part.Resume(offset, error)) {
        attempt.systemError = error;
        attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
        Forget(item, false);
        return false;
      }
      if (!sameServer) {
        // The part goes on from this server now: its validator ties the rest to it.
        std::string validator =
            ChooseValidator(QueryHeaderText(request, HTTP_QUERY_ETAG),
                            QueryHeaderText(request, HTTP_QUERY_LAST_MODIFIED), sizeof item.validator);
        std::memcpy(item.validator, validator.c_str(), validator.size() + 1);
        item.sources.partAddress = address;
        if (item.request.keep) part.NoteBeginning(AddressOf(item, address), item.size, validator);
      }
      return true;
    }
  }
  return false;
}

void DownloadWorker::ReceiveBody(HINTERNET request, DownloadItem& item, int address, PartFile& part, Attempt& attempt) {
  // Kept items record the digest of every whole file, so it can be checked when found again.
  // The digest is made beside the body's reading, what earlier attempts kept first.
  const bool hashed = item.request.expectedSha256 || item.request.keep;
  // A small fresh part is hashed as it is written and never read back: no reader to open.
  const bool readBack = PartHasher::ReadsBack(item.received, item.size);
  if (hashed && !hasher_.Begin(readBack ? part.OpenReader() : winlib::UniqueFileHandle(), item.received)) {
    attempt.systemError = ::GetLastError();
    attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
    return;
  }
  throttle_.BeginItem();
  percent_ = 0;
  const DownloadTimeouts& timeouts = batch_->Timeouts();
  BodySink sink(*this, item, part.Handle(), hashed ? &hasher_ : nullptr, timeouts.stallWindowMs,
                timeouts.stallMinBytes);
  // From the answer on, an attempt that gets no byte had an answer it could not use.
  attempt.end = DownloadEnd::UnusableAnswer;
  ConnectionWatch watch(*batch_, *this, sink, item, address);
  RequestBody body(request, StopEvent());
  BodyReadEnd end = ReadBody(body, watch, readBuffer_.get(), kReadSize);
  attempt.lineEnded = end == BodyReadEnd::Ended || end == BodyReadEnd::Failed;
  attempt.bodyEnded = end == BodyReadEnd::Ended;
  switch (watch.EndedBy()) {
    case ConnectionWatch::End::None:
      break;
    case ConnectionWatch::End::RaceWon:
      attempt.raceWon = true;
      break;
    case ConnectionWatch::End::SourceSilent:
      attempt.systemError = ERROR_INTERNET_TIMEOUT;
      break;
    case ConnectionWatch::End::HandedOver:
      attempt.handedOver = true;
      break;
  }
  // A connection the board ended is not a stalled one.
  if (watch.EndedBy() != ConnectionWatch::End::None && end == BodyReadEnd::Stalled) end = BodyReadEnd::Refused;
  watch.BodyEnded(end == BodyReadEnd::Ended);
  JudgeEndedBody(end, body.Error(), item, address, part, sink, attempt);
  if (attempt.end != DownloadEnd::Done) hasher_.Cancel();
}

void DownloadWorker::JudgeEndedBody(BodyReadEnd end, DWORD readError, DownloadItem& item, int address, PartFile& part,
                                    const BodySink& sink, Attempt& attempt) {
  attempt.thisAttempt = sink.thisAttempt;
  if (sink.writeFailed) {
    attempt.systemError = sink.writeError;
    attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::NotWritten);
    return;
  }
  if (sink.html) {
    ::OutputDebugStringA(("DownloadWorker: an HTML page answered for " + AddressOf(item, address)).c_str());
    attempt.end = DownloadEnd::NotTheFile;
    attempt.fault = SourceFault::HtmlPage;
    attempt.worthless = true;
    return;
  }
  if (sink.overBudget) {
    // A body longer than it may be (a chunked one ignores its Content-Length) is not the
    // file, whatever came before.
    ::OutputDebugStringA("DownloadWorker: the body went past the download's byte budget; the attempt is ended");
    attempt.end = DownloadEnd::NotTheFile;
    attempt.fault = SourceFault::WrongSize;
    attempt.worthless = true;
    LARGE_INTEGER size = {};
    if (::GetFileSizeEx(part.Handle(), &size)) attempt.onDisk = size.QuadPart;
    return;
  }
  if (sink.dripped) {
    attempt.systemError = ERROR_INTERNET_TIMEOUT;
    ::OutputDebugStringA("DownloadWorker: the body dripped too slowly; the attempt is ended");
  } else if (end == BodyReadEnd::Stalled) {
    attempt.systemError = ERROR_INTERNET_TIMEOUT;
    ::OutputDebugStringA("DownloadWorker: the body stalled; the attempt is ended");
  } else if (end == BodyReadEnd::Failed) {
    attempt.systemError = readError;
  }
  if (IsSecurityError(attempt.systemError)) {
    attempt.end = DownloadEnd::Insecure;
    return;
  }
  const bool lineFailed = IsLineError(attempt.systemError);
  if (!sink.wrote) {
    if (lineFailed) attempt.end = DownloadEnd::LineFailed;
    return;
  }
  ReportProgress(item, true);
  const DownloadEnd notTheFile = lineFailed ? DownloadEnd::BodyCut : DownloadEnd::NotTheFile;
  LARGE_INTEGER size = {};
  if (::GetFileSizeEx(part.Handle(), &size)) attempt.onDisk = size.QuadPart;
  switch (JudgeBody(attempt.onDisk, item.size, item.request.declaredSize)) {
    case BodyVerdict::Complete:
      break;
    case BodyVerdict::Short:
      attempt.end = notTheFile;
      return;
    case BodyVerdict::Wrong:
      attempt.end = notTheFile;
      attempt.worthless = true;
      if (item.request.declaredSize > 0) attempt.fault = SourceFault::WrongSize;
      return;
  }
  if (item.request.expectedSha256 || item.request.keep) {
    Sha256Digest digest{};
    DWORD error = 0;
    if (!hasher_.Finish(StopEvent(), digest, error)) {
      // A stop leaves the part as it is, for later.
      if (error == 0) return;
      attempt.systemError = error;
      attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
      return;
    }
    if (item.request.expectedSha256 && digest != *item.request.expectedSha256) {
      ::OutputDebugStringA("DownloadWorker: the file's SHA-256 is not the expected one");
      attempt.end = notTheFile;
      attempt.worthless = true;
      attempt.fault = SourceFault::WrongBytes;
      return;
    }
    digest_ = digest;
  }
  attempt.end = DownloadEnd::Done;
}

void DownloadWorker::Finish(DownloadItem& item, PartFile& part, Attempt& attempt) {
  if (item.request.keep) {
    part.NoteWhole(PartAddressOf(item), item.size, digest_, item.validator);
    RememberWholeDownload(item.request.target, digest_);
  }
  DWORD error = 0;
  if (part.PutInPlace(error)) {
    item.validator[0] = '\0';
    item.wholeKept = false;
    return;
  }
  // The checked part stays: the next attempt finds it whole and only moves it.
  attempt.systemError = error;
  attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::NotWritten);
  item.wholeKept = item.request.keep;
  item.wholeDigest = digest_;
}

void DownloadWorker::NoteBeginningLater(PartFile& part, const DownloadItem& item, int address,
                                        const std::string& validator) {
  note_.part = &part;
  note_.address = AddressOf(item, address);
  note_.length = item.size;
  note_.validator = validator;
  note_.dueAt = ::GetTickCount64() + kNoteBeginningAfterMs;
}

void DownloadWorker::NoteBeginningIfDue(const DownloadItem& item, bool attemptEnded) {
  if (note_.part == nullptr || (!attemptEnded && ::GetTickCount64() < note_.dueAt)) return;
  // A part that was forgotten, or never got a byte, is not worth one.
  if (item.received > 0 && item.validator[0] != '\0')
    note_.part->NoteBeginning(note_.address, note_.length, note_.validator);
  note_ = BeginningNote();
}

void DownloadWorker::CloseRequest(winlib::UniqueInternet& request, bool bodyEnded) {
  if (!request) return;
  // Nothing left to read: the close returns at once, and a hand-off to the call's thread and
  // back would cost more than the close itself.
  if (bodyEnded) {
    request.Reset();
    return;
  }
  if (!call_.StartClose(request.Get())) return;
  request.Release();
  if (call_.Wait(kCloseWaitMs, StopEvent()) == AbortableHttpCall::Outcome::Done) return;
  // A server still sending what was refused: the close finishes on its own thread.
  ::OutputDebugStringA("DownloadWorker: the server goes on sending a refused body; the connection is left to close");
  call_.Abandon();
}

void DownloadWorker::ReportProgress(const DownloadItem& item, bool last) {
  if (raced_ != nullptr) return;
  percent_ = ItemPercent(item.received, item.size, percent_);
  if (throttle_.ShouldPost(::GetTickCount64(), percent_, last)) batch_->PostProgress(item, percent_);
}
