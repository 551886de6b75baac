#include "launcher/update/transfer/DownloadWorker_win.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/base/ItemPaths.h"
#include "launcher/base/FastSha256.h"
#include "launcher/base/OpenFileRename_win.h"
#include "launcher/update/transfer/DownloadBatch_win.h"
#include "launcher/update/transfer/DownloadEnd_win.h"
#include "launcher/update/transfer/KeptDownloads_win.h"
#include "launcher/update/transfer/TransferRules.h"
#include "winlib/AnsiText_win.h"

namespace {

constexpr DWORD kHeaderTextSize = 512;
// Never through the system's URL cache: a package would be written twice, and a copy of every
// package would stay in the player's profile.
constexpr DWORD kDownloadRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION;
// Reading back a kept file to hash it.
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

std::wstring SystemPath(const std::string& path) { return LongPathForm(winlib::WideFromAnsi(path)); }

std::int64_t FileSizeOfWide(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void TraceAttempt(DownloadEnd end, std::int64_t contentLength, std::int64_t onDisk, std::int64_t thisAttempt) {
  char text[160];
  std::snprintf(text, sizeof text,
                "ErrorCode=%d, FileSize=%" PRId64 ", RealFileSize=%" PRId64 ", DownloadedSize=%" PRId64,
                static_cast<int>(DownloadResultCode(end)), contentLength, onDisk, thisAttempt);
  ::OutputDebugStringA(text);
}

}  // namespace

// Takes a body's bytes on the read thread: writes, hashes and counts them, and tells the
// watchdog of each piece as it comes. The worker reads its results once the read has ended
// or been abandoned.
class DownloadWorker::BodyWriter : public BodyTaker {
 public:
  BodyWriter(DownloadWorker& worker, DownloadItem& item, HANDLE file, FastSha256* hash)
      : worker_(worker),
        item_(item),
        file_(file),
        hash_(hash),
        watch_(::GetTickCount64(), worker.batch_->Timeouts().stallWindowMs, worker.batch_->Timeouts().stallMinBytes) {}

  bool Take(const char* data, std::uint32_t size) override {
    thisAttempt += size;
    if (!WithinBudget(item_.received + size, item_.byteBudget)) {
      overBudget = true;
      return false;
    }
    DWORD written = 0;
    if (!::WriteFile(file_, data, size, &written, nullptr) || written != size) {
      writeError = ::GetLastError();
      writeFailed = true;
      // What did reach the file is a sound beginning of it: kept.
      item_.received += written;
      worker_.batch_->AddArrived(written);
      return false;
    }
    if (hash_ != nullptr) hash_->Update(data, size);
    item_.received += size;
    worker_.batch_->AddArrived(size);
    worker_.ReportProgress(item_, false);
    wrote = true;
    winlib::Lock hold(watchLock_);
    if (!watch_.Arrived(::GetTickCount64(), size)) {
      dripped = true;
      return false;
    }
    return !worker_.Stopping();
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
  FastSha256* hash_;
  winlib::CriticalSection watchLock_;
  StallWatch watch_;
};

bool DownloadWorker::Stopping() const { return StopRequested() || batch_->StopRequested(); }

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
    // A failed update list ends its batch: it is not fetched again until asked anew.
    if (attempt.end != DownloadEnd::Done && item->kind == kUpdateListItem) batch_->DiscardItems();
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
  if (item.keep) {
    ForgetDownload(item.targetPath, whole);
  } else {
    ::DeleteFileW(SystemPath(PartPathOf(item.targetPath)).c_str());
  }
}

bool DownloadWorker::HashFile(HANDLE file, FastSha256& hash) const {
  std::unique_ptr<char[]> buffer(new char[kRehashChunk]);
  LARGE_INTEGER start = {};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  for (;;) {
    if (Stopping()) return false;
    DWORD got = 0;
    if (!::ReadFile(file, buffer.get(), kRehashChunk, &got, nullptr)) return false;
    if (got == 0) return true;
    hash.Update(buffer.get(), got);
  }
}

bool DownloadWorker::UseWholeKept(DownloadItem& item, Attempt& attempt) {
  const std::wstring target = SystemPath(item.targetPath);
  const std::wstring part = SystemPath(PartPathOf(item.targetPath));
  const bool asTarget = FileSizeOfWide(target) == item.size;
  DownloadInfo info;
  bool checked = ReadDownloadInfo(item.targetPath, info) && info.whole;
  winlib::UniqueFileHandle file(::CreateFileW((asTarget ? target : part).c_str(), GENERIC_READ | DELETE,
                                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  FastSha256 hash;
  std::array<std::uint8_t, kSha256Size> digest{};
  bool hashed = file && HashFile(file.Get(), hash);
  if (hashed) digest = hash.Finish();
  if (!hashed && Stopping()) return true;
  bool sound = hashed && (!checked || std::memcmp(digest.data(), info.sha256.data(), kSha256Size) == 0) &&
               (!item.hasExpectedSha256 || std::memcmp(digest.data(), item.expectedSha256, kSha256Size) == 0);
  if (!sound) {
    ::OutputDebugStringA("DownloadWorker: a kept download is not the file it was; it is fetched again");
    file.Reset();
    Forget(item, asTarget);
    return false;
  }
  std::memcpy(digest_, digest.data(), kSha256Size);
  attempt.contentLength = item.size;
  attempt.onDisk = item.size;
  if (asTarget) {
    attempt.end = DownloadEnd::Done;
    return true;
  }
  // A part checked whole whose move failed: it is moved now.
  attempt.end = DownloadEnd::Done;
  Finish(item, part, file, attempt);
  return true;
}

void DownloadWorker::Transfer(DownloadItem& item, Attempt& attempt) {
  if (item.wholeKept && UseWholeKept(item, attempt)) return;
  std::unique_ptr<UrlParts> parts(new UrlParts());  // 4.5 KiB: kept off the worker's stack
  if (!SplitUrl(item.url.c_str(), *parts)) {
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
  std::wstring partPath = SystemPath(PartPathOf(item.targetPath));
  winlib::UniqueFileHandle file;
  if (Request(request.Get(), parts->secure, item, partPath, attempt, file)) {
    ReceiveBody(request.Get(), item, file.Get(), attempt);
    if (attempt.end == DownloadEnd::Done) Finish(item, partPath, file, attempt);
    file.Reset();
  }
  // A read still running on a stalled connection is left to end when the handle closes.
  call_.Abandon();
  CloseRequest(request);
  // A part that proved not to be the file, or that cannot be resumed (no answer said which
  // file it was), is worth nothing.
  bool unresumable = item.validator[0] == '\0' && item.received > 0 && !item.wholeKept;
  if (attempt.end != DownloadEnd::Done && (attempt.worthless || unresumable)) Forget(item, false);
}

bool DownloadWorker::Request(HINTERNET request, bool secure, DownloadItem& item, const std::wstring& partPath,
                             Attempt& attempt, winlib::UniqueFileHandle& file) {
  // A part file is resumed only when the answer that began it said which file it was.
  std::int64_t offset = 0;
  if (item.validator[0] != '\0') {
    offset = FileSizeOfWide(partPath);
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
    Forget(item, false);
    return false;
  }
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
      file.Reset(::CreateFileW(partPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) {
        attempt.systemError = ::GetLastError();
        attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
        Forget(item, false);
        return false;
      }
      std::string validator = ChooseValidator(QueryText(request, HTTP_QUERY_ETAG),
                                              QueryText(request, HTTP_QUERY_LAST_MODIFIED), sizeof item.validator);
      std::memcpy(item.validator, validator.c_str(), validator.size() + 1);
      item.size = decision.total;
      if (item.keep) {
        // What began the part, so that a later run asks for the rest of the same file.
        DownloadInfo info;
        info.url = item.url;
        info.length = item.size;
        info.validator = validator;
        if (validator.empty() || !WriteDownloadInfo(item.targetPath, info)) RemoveDownloadInfo(item.targetPath);
      }
      return true;
    }
    case ResumeAnswer::Append: {
      attempt.contentLength = decision.total;
      file.Reset(::CreateFileW(partPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      LARGE_INTEGER end = {};
      if (!file || !::SetFilePointerEx(file.Get(), end, &end, FILE_END) || end.QuadPart != offset) {
        attempt.systemError = ::GetLastError();
        attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::PartUnusable);
        file.Reset();
        Forget(item, false);
        return false;
      }
      item.size = decision.total;
      return true;
    }
  }
  return false;
}

void DownloadWorker::ReceiveBody(HINTERNET request, DownloadItem& item, HANDLE file, Attempt& attempt) {
  // Kept items record the digest of every whole file, so it can be checked when found again.
  std::unique_ptr<FastSha256> hash;
  if (item.hasExpectedSha256 || item.keep) {
    hash.reset(new FastSha256());
    // What earlier attempts kept is hashed first, so the digest covers the whole file.
    bool ready = item.received == 0 || HashFile(file, *hash);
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
        call_.Wait(deadline > now ? static_cast<DWORD>(deadline - now) : 0, batch_->StopEvent());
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
    attempt.worthless = true;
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
      attempt.worthless = true;
      return;
  }
  if (hash) {
    const std::array<std::uint8_t, kSha256Size> digest = hash->Finish();
    if (item.hasExpectedSha256 && std::memcmp(digest.data(), item.expectedSha256, kSha256Size) != 0) {
      ::OutputDebugStringA("DownloadWorker: the file's SHA-256 is not the expected one");
      attempt.end = notTheFile;
      attempt.worthless = true;
      return;
    }
    std::memcpy(digest_, digest.data(), kSha256Size);
  }
  attempt.end = DownloadEnd::Done;
}

void DownloadWorker::Finish(DownloadItem& item, const std::wstring& partPath, winlib::UniqueFileHandle& file,
                            Attempt& attempt) {
  if (item.keep) {
    DownloadInfo info;
    info.url = item.url;
    info.length = item.size;
    info.whole = true;
    std::memcpy(info.sha256.data(), digest_, kSha256Size);
    WriteDownloadInfo(item.targetPath, info);
  }
  // The target is replaced only by a whole file, in one step: through the part's own handle
  // where the system allows it, else by name once the part is closed.
  std::wstring target = SystemPath(item.targetPath);
  bool renamed = !target.empty() && RenameOpenFile(file.Get(), target);
  file.Reset();
  if (renamed || ::MoveFileExW(partPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    item.validator[0] = '\0';
    item.wholeKept = false;
    return;
  }
  // The checked part stays: the next attempt finds it whole and only moves it.
  attempt.systemError = ::GetLastError();
  attempt.end = EndOfFileError(attempt.systemError, DownloadEnd::NotWritten);
  item.wholeKept = item.keep;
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
