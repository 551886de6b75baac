#include "launcher/update/transfer/DownloadWorker_win.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/base/OpenFileRename_win.h"
#include "launcher/base/Sha256_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/transfer/DownloadEnd_win.h"
#include "launcher/update/transfer/DownloadQueue_win.h"
#include "launcher/update/transfer/TransferRules.h"
#include "winlib/AnsiText_win.h"

namespace {

constexpr DWORD kHeaderTextSize = 512;
// Never through the system's URL cache: a package would be written twice, and a copy of every
// package would stay in the player's profile.
constexpr DWORD kDownloadRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION;
// Reading back a kept part file to hash it before appending.
constexpr DWORD kRehashChunk = 65536;
// Closing a request whose body went unread: what a well-behaved server has left arrives
// well within this.
constexpr DWORD kCloseWaitMs = 1000;

struct UrlParts {
  char scheme[32];
  char host[256];
  char user[128];
  char password[128];
  char path[2048];
  char extra[2048];
  INTERNET_PORT port;
  bool secure;
};

bool SplitUrl(const char* url, UrlParts& parts) {
  URL_COMPONENTSA c = {};
  c.dwStructSize = sizeof c;
  c.lpszScheme = parts.scheme;
  c.dwSchemeLength = sizeof parts.scheme;
  c.lpszHostName = parts.host;
  c.dwHostNameLength = sizeof parts.host;
  c.lpszUserName = parts.user;
  c.dwUserNameLength = sizeof parts.user;
  c.lpszPassword = parts.password;
  c.dwPasswordLength = sizeof parts.password;
  c.lpszUrlPath = parts.path;
  c.dwUrlPathLength = sizeof parts.path;
  c.lpszExtraInfo = parts.extra;
  c.dwExtraInfoLength = sizeof parts.extra;
  if (!::InternetCrackUrlA(url, 0, ICU_ESCAPE, &c)) return false;
  parts.port = c.nPort;
  parts.secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  // No host means nothing to connect to, whatever the splitter thought of the text.
  return parts.host[0] != '\0';
}

// A header as text, the way the server wrote it; empty when absent.
std::string QueryText(HINTERNET request, DWORD query) {
  char text[kHeaderTextSize] = {};
  DWORD size = sizeof text;
  if (!::HttpQueryInfoA(request, query, text, &size, nullptr)) return std::string();
  return std::string(text, size < sizeof text ? size : sizeof text - 1);
}

// A numeric header; -1 when absent.
std::int64_t QueryNumber(HINTERNET request, DWORD query) {
  std::string text = QueryText(request, query);
  if (text.empty()) return -1;
  return std::strtoll(text.c_str(), nullptr, 10);
}

// Whether the answer came from an "https://" address, after any redirect.
bool AnsweredOverTls(HINTERNET request) {
  DWORD size = 0;
  ::InternetQueryOptionA(request, INTERNET_OPTION_URL, nullptr, &size);
  if (size == 0) return false;
  std::string url(size + 1, '\0');
  if (!::InternetQueryOptionA(request, INTERNET_OPTION_URL, &url[0], &size)) return false;
  url.resize(std::strlen(url.c_str()));
  static const char kSecure[] = "https://";
  if (url.size() < sizeof kSecure - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kSecure; ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSecure[i]) return false;
  }
  return true;
}

std::int64_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void Forget(DownloadItem& item, const std::string& partPath) {
  item.validator[0] = '\0';
  ::DeleteFileA(partPath.c_str());
}

bool HashFile(HANDLE file, Sha256& hash) {
  std::unique_ptr<char[]> buffer(new char[kRehashChunk]);
  LARGE_INTEGER start = {};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer.get(), kRehashChunk, &got, nullptr)) return false;
    if (got == 0) return true;
    if (!hash.Update(buffer.get(), got)) return false;
  }
}

void TraceAttempt(DownloadEnd end, std::int64_t contentLength, std::int64_t onDisk, std::int64_t thisAttempt) {
  char text[160];
  std::snprintf(text, sizeof text,
                "ErrorCode=%d, FileSize=%" PRId64 ", RealFileSize=%" PRId64 ", DownloadedSize=%" PRId64,
                static_cast<int>(DownloadResultCode(end)), contentLength, onDisk, thisAttempt);
  ::OutputDebugStringA(text);
}

}  // namespace

// Takes a body's bytes on the read thread: writes, hashes and counts them, and judges the link
// by what arrives. The worker reads its results once the read has ended or been abandoned.
class DownloadWorker::BodyWriter : public AbortableHttpCall::BodySink {
 public:
  BodyWriter(DownloadWorker& worker, DownloadItem& item, HANDLE file, Sha256* hash)
      : worker_(worker),
        item_(item),
        file_(file),
        hash_(hash),
        watch_(::GetTickCount64(), worker.queue_->Timeouts().stallWindowMs, worker.queue_->Timeouts().stallMinBytes) {}

  bool Take(const char* data, DWORD size) override {
    thisAttempt += size;
    if (!WithinBudget(item_.received + size, item_.byteBudget)) {
      overBudget = true;
      return false;
    }
    DWORD written = 0;
    if (!::WriteFile(file_, data, size, &written, nullptr) || written != size) {
      writeError = ::GetLastError();
      writeFailed = true;
      return false;
    }
    if (hash_ != nullptr) hash_->Update(data, size);
    item_.received += size;
    worker_.queue_->AddReceived(size);
    worker_.ReportProgress(item_, false);
    wrote = true;
    winlib::Lock hold(watchLock_);
    if (!watch_.Arrived(::GetTickCount64(), size)) {
      dripped = true;
      return false;
    }
    return !worker_.StopRequested();
  }

  // The tick by which the link has to be judged again.
  ULONGLONG Deadline() {
    winlib::Lock hold(watchLock_);
    return watch_.Deadline();
  }

  // Judges the link at `now` without new bytes; true when it stalled.
  bool Stalled(ULONGLONG now) {
    winlib::Lock hold(watchLock_);
    return !watch_.Check(now);
  }

  std::int64_t thisAttempt = 0;
  DWORD writeError = 0;
  bool writeFailed = false;
  bool wrote = false;
  bool dripped = false;
  bool overBudget = false;

 private:
  DownloadWorker& worker_;
  DownloadItem& item_;
  HANDLE file_;
  Sha256* hash_;
  winlib::CriticalSection watchLock_;
  StallWatch watch_;
};

int DownloadWorker::run() {
  session_ = OpenHttpSession(DownloadTimeouts::kConnectMs);
  while (!StopRequested() && queue_ != nullptr) {
    DownloadItem* item = queue_->WaitForItem();
    if (item == nullptr) break;
    Attempt attempt;
    Transfer(*item, attempt);
    if (attempt.end != DownloadEnd::Done) {
      TraceAttempt(attempt.end, attempt.contentLength, attempt.onDisk, attempt.thisAttempt);
    }
    bool progressed = attempt.thisAttempt >= kProgressBytes && item->validator[0] != '\0';
    queue_->FinishAttempt(*item, attempt.end, attempt.httpStatus, attempt.systemError, progressed);
    // Nobody acts on the items of a queue that is being stopped.
    if (!StopRequested()) queue_->SendItemDone(slot_, *item);
    if (StopRequested()) break;
    // A failed update list ends its batch: it is not fetched again until asked anew.
    if (attempt.end != DownloadEnd::Done && item->kind == kUpdateListItem) queue_->DiscardBatch();
    queue_->CheckBatchFinished();
  }
  // A call still blocked on a stalled server finishes on its own thread.
  call_.Abandon();
  session_.Reset();
  return 0;
}

void DownloadWorker::Transfer(DownloadItem& item, Attempt& attempt) {
  std::unique_ptr<UrlParts> parts(new UrlParts());  // 4.5 KiB: kept off the worker's stack
  if (!SplitUrl(item.url, *parts)) {
    attempt.systemError = ::GetLastError();
    return;
  }
  if (!session_) session_ = OpenHttpSession(DownloadTimeouts::kConnectMs);
  if (!session_) {
    attempt.systemError = ::GetLastError();
    return;
  }
  // "https://" is fetched over TLS, its certificate checked by the system and never
  // ignored; every other scheme speaks plain HTTP to the URL's host and port.
  winlib::UniqueInternet connection(::InternetConnectA(session_.Get(), parts->host, parts->port, parts->user,
                                                       parts->password, INTERNET_SERVICE_HTTP, 0, 0));
  const char* accept[] = {"*/*", nullptr};
  const DWORD flags = kDownloadRequestFlags | (parts->secure ? INTERNET_FLAG_SECURE : 0);
  winlib::UniqueInternet request(
      connection ? ::HttpOpenRequestA(connection.Get(), "GET", parts->path, nullptr, nullptr, accept, flags, 0)
                 : nullptr);
  if (!request) {
    attempt.systemError = ::GetLastError();
    return;
  }
  std::string partPath = std::string(item.targetPath) + kDownloadPartSuffix;
  winlib::UniqueFileHandle file;
  std::int64_t offset = 0;
  if (Request(request.Get(), parts->secure, item, partPath, attempt, file, offset)) {
    ReceiveBody(request.Get(), item, file.Get(), attempt);
    if (attempt.end == DownloadEnd::Done) Finish(item, partPath, file, attempt);
    file.Reset();
  }
  // A read still running on a stalled connection is left to end when the handle closes.
  call_.Abandon();
  CloseRequest(request);
  // A part that cannot be resumed is worth nothing: no answer said which file it was, or
  // it proved not to be the file.
  const bool notWritten = attempt.end == DownloadEnd::NotWritten || attempt.end == DownloadEnd::DiskFull;
  if (attempt.end != DownloadEnd::Done && (notWritten || item.validator[0] == '\0')) {
    Forget(item, partPath);
  }
}

bool DownloadWorker::Request(HINTERNET request, bool secure, DownloadItem& item, const std::string& partPath,
                             Attempt& attempt, winlib::UniqueFileHandle& file, std::int64_t& offset) {
  // A part file is resumed only when the answer that began it said which file it was.
  offset = 0;
  if (item.validator[0] != '\0') {
    offset = FileSizeOf(partPath);
    if (offset <= 0) {
      item.validator[0] = '\0';
      offset = 0;
    }
  }
  std::string headers = ResumeHeaders(offset, item.validator);
  if (!call_.StartSend(request, headers)) return false;
  switch (call_.Wait(queue_->Timeouts().headersMs, queue_->StopEvent())) {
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
  attempt.httpStatus = static_cast<std::int32_t>(QueryNumber(request, HTTP_QUERY_STATUS_CODE));
  std::int64_t length = QueryNumber(request, HTTP_QUERY_CONTENT_LENGTH);
  ResumeDecision decision = JudgeResumeAnswer(attempt.httpStatus, offset, length,
                                              QueryText(request, HTTP_QUERY_CONTENT_RANGE), offset > 0 ? item.size : 0);
  // A server file of another length than the declared one, or larger than the budget, is
  // not the file: not fetched.
  bool otherSize =
      (item.declaredSize > 0 && decision.total != item.declaredSize) || !WithinBudget(decision.total, item.byteBudget);
  if (otherSize && (decision.answer == ResumeAnswer::StartOver || decision.answer == ResumeAnswer::Append)) {
    attempt.contentLength = decision.total;
    attempt.end = DownloadEnd::NotTheFile;
    Forget(item, partPath);
    return false;
  }
  switch (decision.answer) {
    case ResumeAnswer::Fail:
      attempt.end = EndOfRefusedStatus(attempt.httpStatus);
      return false;
    case ResumeAnswer::Discard:
      attempt.end = EndOfRefusedStatus(attempt.httpStatus);
      Forget(item, partPath);
      return false;
    case ResumeAnswer::StartOver: {
      attempt.contentLength = decision.total;
      // Only after a 200 answer with a length: a refused download leaves no file behind.
      file.Reset(::CreateFileA(partPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) {
        attempt.systemError = ::GetLastError();
        attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
        item.validator[0] = '\0';
        return false;
      }
      std::string validator = ChooseValidator(QueryText(request, HTTP_QUERY_ETAG),
                                              QueryText(request, HTTP_QUERY_LAST_MODIFIED), sizeof item.validator);
      std::memcpy(item.validator, validator.c_str(), validator.size() + 1);
      item.size = decision.total;
      item.received = 0;
      offset = 0;
      return true;
    }
    case ResumeAnswer::Append: {
      attempt.contentLength = decision.total;
      file.Reset(::CreateFileA(partPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      LARGE_INTEGER end = {};
      if (!file || !::SetFilePointerEx(file.Get(), end, &end, FILE_END) || end.QuadPart != offset) {
        attempt.systemError = ::GetLastError();
        attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
        file.Reset();
        Forget(item, partPath);
        return false;
      }
      item.size = decision.total;
      item.received = offset;
      return true;
    }
  }
  return false;
}

void DownloadWorker::ReceiveBody(HINTERNET request, DownloadItem& item, HANDLE file, Attempt& attempt) {
  std::unique_ptr<Sha256> hash;
  if (item.hasExpectedSha256) {
    hash.reset(new Sha256());
    // What earlier attempts kept is hashed first, so the digest covers the whole file.
    bool ready = hash->Ready() && (item.received == 0 || HashFile(file, *hash));
    LARGE_INTEGER end = {};
    if (!ready || !::SetFilePointerEx(file, end, nullptr, FILE_END)) {
      attempt.systemError = ::GetLastError();
      attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
      return;
    }
  }
  throttle_.BeginItem();
  percent_ = 0;
  BodyWriter writer(*this, item, file, hash.get());
  // From the answer on, an attempt that gets no byte had an answer it could not use.
  attempt.end = DownloadEnd::UnusableAnswer;
  if (!call_.StartReadBody(request, writer)) return;
  bool ended = false;
  for (;;) {
    ULONGLONG now = ::GetTickCount64();
    ULONGLONG deadline = writer.Deadline();
    AbortableHttpCall::Outcome outcome =
        call_.Wait(deadline > now ? static_cast<DWORD>(deadline - now) : 0, queue_->StopEvent());
    if (outcome == AbortableHttpCall::Outcome::Done) {
      ended = true;
      break;
    }
    if (outcome == AbortableHttpCall::Outcome::Stopped) break;
    if (writer.Stalled(::GetTickCount64())) {
      attempt.systemError = ERROR_INTERNET_TIMEOUT;
      ::OutputDebugStringA("DownloadWorker: the body stalled; the attempt is ended");
      break;
    }
  }
  // From here on the read thread hands no more bytes to the writer.
  if (!ended) call_.Abandon();
  attempt.thisAttempt = writer.thisAttempt;
  if (writer.writeFailed) {
    attempt.systemError = writer.writeError;
    attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::NotWritten);
    return;
  }
  if (writer.overBudget) {
    // A body longer than it may be (a chunked one ignores its Content-Length) is not the
    // file, whatever came before.
    ::OutputDebugStringA("DownloadWorker: the body went past the download's byte budget; the attempt is ended");
    attempt.end = DownloadEnd::NotTheFile;
    item.validator[0] = '\0';
    LARGE_INTEGER size = {};
    if (::GetFileSizeEx(file, &size)) attempt.onDisk = size.QuadPart;
    return;
  }
  if (writer.dripped) {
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
  if (!writer.wrote) {
    if (lineFailed) attempt.end = DownloadEnd::LineFailed;
    return;
  }
  ReportProgress(item, true);
  const DownloadEnd notTheFile = lineFailed ? DownloadEnd::BodyCut : DownloadEnd::NotTheFile;
  LARGE_INTEGER size = {};
  if (::GetFileSizeEx(file, &size)) attempt.onDisk = size.QuadPart;
  switch (JudgeBody(attempt.onDisk, item.size, item.declaredSize)) {
    case BodyVerdict::Complete:
      break;
    case BodyVerdict::Short:
      attempt.end = notTheFile;
      return;
    case BodyVerdict::Wrong:
      attempt.end = notTheFile;
      item.validator[0] = '\0';
      return;
  }
  if (hash) {
    Sha256Digest digest;
    if (!hash->Finish(digest) || std::memcmp(digest.data(), item.expectedSha256, kSha256Size) != 0) {
      ::OutputDebugStringA("DownloadWorker: the file's SHA-256 is not the expected one");
      attempt.end = notTheFile;
      item.validator[0] = '\0';
      return;
    }
  }
  attempt.end = DownloadEnd::Done;
}

void DownloadWorker::Finish(DownloadItem& item, const std::string& partPath, winlib::UniqueFileHandle& file,
                            Attempt& attempt) {
  // The target is replaced only by a whole file, in one step: through the part's own handle
  // where the system allows it, else by name once the part is closed.
  std::wstring target = winlib::WideFromAnsi(item.targetPath);
  bool renamed = !target.empty() && RenameOpenFile(file.Get(), target);
  file.Reset();
  if (renamed || ::MoveFileExA(partPath.c_str(), item.targetPath, MOVEFILE_REPLACE_EXISTING)) {
    item.validator[0] = '\0';
    return;
  }
  attempt.systemError = ::GetLastError();
  attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::NotWritten);
}

void DownloadWorker::CloseRequest(winlib::UniqueInternet& request) {
  if (!request) return;
  if (!call_.StartClose(request.Get())) return;
  request.Release();
  if (call_.Wait(kCloseWaitMs, queue_->StopEvent()) == AbortableHttpCall::Outcome::Done) return;
  // A server still sending what was refused: the close finishes on its own thread.
  ::OutputDebugStringA("DownloadWorker: the server goes on sending a refused body; the connection is left to close");
  call_.Abandon();
}

void DownloadWorker::ReportProgress(const DownloadItem& item, bool last) {
  percent_ = ItemPercent(item.received, item.size, percent_);
  if (throttle_.ShouldPost(::GetTickCount64(), percent_, last)) queue_->PostProgress(item, percent_);
}
