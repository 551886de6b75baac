#include "launcher/update/transfer/DownloadWorker_win.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/base/FastSha256.h"
#include "launcher/update/transfer/DownloadBatch_win.h"
#include "launcher/update/transfer/DownloadEnd_win.h"
#include "launcher/update/transfer/KeptDownloads_win.h"
#include "launcher/update/transfer/PartFile_win.h"
#include "launcher/update/transfer/TransferRules.h"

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

// The address an attempt asks; every address of a request serves the same file.
const std::string& AddressOf(const DownloadItem& item) {
  static const std::string kNone;
  return item.request.addresses.empty() ? kNone : item.request.addresses.front();
}

}  // namespace

bool DownloadWorker::Stopping() const { return StopRequested() || batch_->StopRequested(); }

void DownloadWorker::Arrived(std::int64_t bytes) { batch_->AddArrived(bytes); }

void DownloadWorker::Progressed(const DownloadItem& item) { ReportProgress(item, false); }

int DownloadWorker::run() {
  session_ = OpenHttpSession(DownloadTimeouts::kConnectMs);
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
  // A call still blocked on a stalled server finishes on its own thread.
  call_.Abandon();
  session_.Reset();
  return 0;
}

void DownloadWorker::Forget(DownloadItem& item, bool whole) {
  item.validator[0] = '\0';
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

void DownloadWorker::Transfer(DownloadItem& item, Attempt& attempt) {
  if (item.wholeKept && UseWholeKept(item, attempt)) return;
  std::unique_ptr<HttpAddress> address(new HttpAddress());  // 4.5 KiB: kept off the worker's stack
  if (!SplitHttpAddress(AddressOf(item), *address)) {
    attempt.systemError = ::GetLastError();
    return;
  }
  if (!session_) session_ = OpenHttpSession(DownloadTimeouts::kConnectMs);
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
  if (Request(request.Get(), address->secure, item, part, attempt)) {
    ReceiveBody(request.Get(), item, part, attempt);
    if (attempt.end == DownloadEnd::Done) Finish(item, part, attempt);
    part.Close();
  }
  // A read still running on a stalled connection is left to end when the handle closes.
  call_.Abandon();
  if (request && BodyLeftUnread(request.Get(), attempt.httpStatus, attempt.end, attempt.thisAttempt) &&
      DropConnection(request.Get())) {
    ::OutputDebugStringA("DownloadWorker: the connection of an answer left unread was dropped");
  }
  CloseRequest(request);
  // A part that proved not to be the file, or that cannot be resumed (no answer said which
  // file it was), is worth nothing.
  bool unresumable = item.validator[0] == '\0' && item.received > 0 && !item.wholeKept;
  if (attempt.end != DownloadEnd::Done && (attempt.worthless || unresumable)) Forget(item, false);
}

bool DownloadWorker::Request(HINTERNET request, bool secure, DownloadItem& item, PartFile& part, Attempt& attempt) {
  // A part is resumed only when the answer that began it said which file it was.
  std::int64_t offset = 0;
  if (item.validator[0] != '\0') {
    offset = part.Length();
    if (offset <= 0) offset = 0;
  }
  if (offset != item.received) {
    batch_->AdjustKept(offset - item.received);
    item.received = offset;
  }
  if (offset == 0) item.validator[0] = '\0';
  std::string headers = ResumeHeaders(offset, item.validator);
  if (!call_.StartSend(request, headers)) return false;
  switch (call_.Wait(batch_->Timeouts().headersMs, batch_->StopEvent())) {
    case AbortableHttpCall::Outcome::Done:
      break;
    case AbortableHttpCall::Outcome::TimedOut:
      attempt.systemError = ERROR_INTERNET_TIMEOUT;
      return false;
    case AbortableHttpCall::Outcome::Stopped:
      return false;
  }
  if (!call_.Succeeded()) {
    attempt.systemError = call_.Error();
    if (IsSecurityError(attempt.systemError)) attempt.end = DownloadEnd::Insecure;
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
  ResumeDecision decision =
      JudgeResumeAnswer(attempt.httpStatus, offset, length, QueryHeaderText(request, HTTP_QUERY_CONTENT_RANGE),
                        offset > 0 ? item.size : 0);
  // A server file of another length than the declared one, or larger than the budget, is
  // not the file: not fetched.
  const std::int64_t declared = item.request.declaredSize;
  bool otherSize = (declared > 0 && decision.total != declared) || !WithinBudget(decision.total, item.request.Budget());
  if (otherSize && (decision.answer == ResumeAnswer::StartOver || decision.answer == ResumeAnswer::Append)) {
    attempt.contentLength = decision.total;
    attempt.end = DownloadEnd::NotTheFile;
    Forget(item, false);
    return false;
  }
  DWORD error = 0;
  switch (decision.answer) {
    case ResumeAnswer::Fail:
      attempt.end = EndOfRefusedStatus(attempt.httpStatus);
      return false;
    case ResumeAnswer::Discard:
      attempt.end = EndOfRefusedStatus(attempt.httpStatus);
      Forget(item, false);
      return false;
    case ResumeAnswer::StartOver: {
      attempt.contentLength = decision.total;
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
      item.size = decision.total;
      // What began the part, so that a later run asks for the rest of the same file.
      if (item.request.keep) part.NoteBeginning(AddressOf(item), item.size, validator);
      return true;
    }
    case ResumeAnswer::Append: {
      attempt.contentLength = decision.total;
      if (!part.Resume(offset, error)) {
        attempt.systemError = error;
        attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
        Forget(item, false);
        return false;
      }
      item.size = decision.total;
      return true;
    }
  }
  return false;
}

void DownloadWorker::ReceiveBody(HINTERNET request, DownloadItem& item, PartFile& part, Attempt& attempt) {
  // Kept items record the digest of every whole file, so it can be checked when found again.
  std::unique_ptr<FastSha256> hash;
  if (item.request.expectedSha256 || item.request.keep) {
    hash.reset(new FastSha256());
    // What earlier attempts kept is hashed first, so the digest covers the whole file.
    bool ready = item.received == 0 || part.Hash(*hash, [this] { return Stopping(); });
    LARGE_INTEGER end = {};
    if (!ready || !::SetFilePointerEx(part.Handle(), end, nullptr, FILE_END)) {
      attempt.systemError = ::GetLastError();
      attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
      return;
    }
  }
  throttle_.BeginItem();
  percent_ = 0;
  const DownloadTimeouts& timeouts = batch_->Timeouts();
  BodySink sink(*this, item, part.Handle(), hash.get(), ::GetTickCount64(), timeouts.stallWindowMs,
                timeouts.stallMinBytes);
  // From the answer on, an attempt that gets no byte had an answer it could not use.
  attempt.end = DownloadEnd::UnusableAnswer;
  if (!call_.StartReadBody(request, sink)) return;
  bool ended = false;
  for (;;) {
    ULONGLONG now = ::GetTickCount64();
    ULONGLONG deadline = sink.Deadline();
    AbortableHttpCall::Outcome outcome =
        call_.Wait(deadline > now ? static_cast<DWORD>(deadline - now) : 0, batch_->StopEvent());
    if (outcome == AbortableHttpCall::Outcome::Done) {
      ended = true;
      break;
    }
    if (outcome == AbortableHttpCall::Outcome::Stopped) break;
    if (sink.Stalled(::GetTickCount64())) {
      attempt.systemError = ERROR_INTERNET_TIMEOUT;
      ::OutputDebugStringA("DownloadWorker: the body stalled; the attempt is ended");
      break;
    }
  }
  // From here on the read thread hands no more bytes to the sink.
  if (!ended) call_.Abandon();
  attempt.thisAttempt = sink.thisAttempt;
  if (sink.writeFailed) {
    attempt.systemError = sink.writeError;
    attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::NotWritten);
    return;
  }
  if (sink.overBudget) {
    // A body longer than it may be (a chunked one ignores its Content-Length) is not the
    // file, whatever came before.
    ::OutputDebugStringA("DownloadWorker: the body went past the download's byte budget; the attempt is ended");
    attempt.end = DownloadEnd::NotTheFile;
    attempt.worthless = true;
    LARGE_INTEGER size = {};
    if (::GetFileSizeEx(part.Handle(), &size)) attempt.onDisk = size.QuadPart;
    return;
  }
  if (sink.dripped) {
    attempt.systemError = ERROR_INTERNET_TIMEOUT;
    ::OutputDebugStringA("DownloadWorker: the body dripped too slowly; the attempt is ended");
  } else if (ended && !call_.Succeeded()) {
    attempt.systemError = call_.Error();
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
      return;
  }
  if (hash) {
    const Sha256Digest digest = hash->Finish();
    if (item.request.expectedSha256 && digest != *item.request.expectedSha256) {
      ::OutputDebugStringA("DownloadWorker: the file's SHA-256 is not the expected one");
      attempt.end = notTheFile;
      attempt.worthless = true;
      return;
    }
    digest_ = digest;
  }
  attempt.end = DownloadEnd::Done;
}

void DownloadWorker::Finish(DownloadItem& item, PartFile& part, Attempt& attempt) {
  if (item.request.keep) {
    part.NoteWhole(AddressOf(item), item.size, digest_);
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

void DownloadWorker::CloseRequest(winlib::UniqueInternet& request) {
  if (!request) return;
  if (!call_.StartClose(request.Get())) return;
  request.Release();
  if (call_.Wait(kCloseWaitMs, batch_->StopEvent()) == AbortableHttpCall::Outcome::Done) return;
  // A server still sending what was refused: the close finishes on its own thread.
  ::OutputDebugStringA("DownloadWorker: the server goes on sending a refused body; the connection is left to close");
  call_.Abandon();
}

void DownloadWorker::ReportProgress(const DownloadItem& item, bool last) {
  percent_ = ItemPercent(item.received, item.size, percent_);
  if (throttle_.ShouldPost(::GetTickCount64(), percent_, last)) batch_->PostProgress(item, percent_);
}
