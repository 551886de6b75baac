#include "launcher/update/transfer/HttpCalls_win.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/base/BackgroundThread_win.h"
#include "launcher/base/Trace_win.h"
#include "winlib/Handles_win.h"

namespace {

constexpr DWORD kHeaderTextSize = 512;
// Never through the system's URL cache: a package would be written twice, and a copy of every
// package would stay in the player's profile.
constexpr DWORD kGetRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION;

enum CallKind { kOpenUrl, kClose };
enum CallState : long { kRunning, kFinished, kAbandoned };

}  // namespace

// What the status callback of an asynchronous session is told of the calls on one request
// that answered ERROR_IO_PENDING: how the last one ended, and a signal for whoever waits.
// Given to WinInet as the request handle's context; WinInet's last word on a handle (its
// closing, after every call on it ended) frees it, so a call given up may still end into it.
struct RequestCompletion {
  winlib::UniqueKernelHandle done{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  // Written before `done` is set, read after it was seen set.
  DWORD result = 0;
  DWORD error = 0;
};

namespace {

void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
  // Only requests opened by OpenGetRequest have a context; no callback comes without one.
  auto* completion = reinterpret_cast<RequestCompletion*>(context);
  if (completion == nullptr) return;
  if (status == INTERNET_STATUS_REQUEST_COMPLETE && length >= sizeof(INTERNET_ASYNC_RESULT)) {
    const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(information);
    completion->result = static_cast<DWORD>(result->dwResult);
    completion->error = result->dwError;
    ::SetEvent(completion->done.Get());
  } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
    delete completion;
  }
}

RequestCompletion* CompletionOf(HINTERNET request) {
  DWORD_PTR context = 0;
  DWORD size = sizeof context;
  if (!::InternetQueryOptionA(request, INTERNET_OPTION_CONTEXT_VALUE, &context, &size)) return nullptr;
  return reinterpret_cast<RequestCompletion*>(context);
}

// Waits for the end of a call that answered ERROR_IO_PENDING, until `deadline` (a tick of
// GetTickCount64) or `stopEvent`.
CallEnd AwaitCompletion(RequestCompletion& completion, ULONGLONG deadline, HANDLE stopEvent, DWORD& error) {
  ULONGLONG now = ::GetTickCount64();
  ULONGLONG left = deadline > now ? deadline - now : 0;
  DWORD timeout = left < INFINITE ? static_cast<DWORD>(left) : INFINITE - 1;
  HANDLE waits[2] = {completion.done.Get(), stopEvent};
  DWORD result = ::WaitForMultipleObjects(stopEvent != nullptr ? 2 : 1, waits, FALSE, timeout);
  if (result == WAIT_OBJECT_0) {
    if (completion.result != FALSE) return CallEnd::Succeeded;
    error = completion.error;
    return CallEnd::Failed;
  }
  if (result == WAIT_OBJECT_0 + 1) return CallEnd::Stopped;
  if (result == WAIT_TIMEOUT) return CallEnd::TimedOut;
  error = ::GetLastError();
  return CallEnd::Failed;
}

}  // namespace

// Shared by the owner and the call's thread; freed by whichever lets go last.
struct AbortableHttpCall::Block {
  std::atomic<long> refs{2};
  std::atomic<long> state{kFinished};
  std::atomic<bool> quit{false};
  winlib::UniqueKernelHandle go{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  winlib::UniqueKernelHandle done{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  int kind = kOpenUrl;
  HINTERNET handle = nullptr;
  std::string text;
  DWORD flags = 0;
  bool ok = false;
  DWORD error = 0;
  HINTERNET opened = nullptr;

  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }

  void Run() {
    ok = false;
    error = 0;
    opened = nullptr;
    switch (kind) {
      case kOpenUrl:
        opened = ::InternetOpenUrlA(handle, text.c_str(), nullptr, 0, flags, 0);
        ok = opened != nullptr;
        break;
      case kClose:
        ok = ::InternetCloseHandle(handle) != FALSE;
        break;
    }
    if (!ok) error = ::GetLastError();
  }

  static unsigned __stdcall ThreadProc(void* argument) {
    auto* block = static_cast<Block*>(argument);
    for (;;) {
      ::WaitForSingleObject(block->go.Get(), INFINITE);
      if (block->quit.load()) break;
      block->Run();
      if (block->state.exchange(kFinished) == kAbandoned) {
        if (block->opened != nullptr) ::InternetCloseHandle(block->opened);
        break;
      }
      ::SetEvent(block->done.Get());
    }
    block->Release();
    return 0;
  }
};

winlib::UniqueInternet OpenHttpSession(DWORD timeoutMs, bool async) {
  winlib::UniqueInternet session(
      ::InternetOpenA(kHttpUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, async ? INTERNET_FLAG_ASYNC : 0));
  if (!session) {
    TraceFailure("InternetOpenA", kHttpUserAgent);
    return session;
  }
  // The requests' handles take the callback over from the session.
  if (async && ::InternetSetStatusCallbackA(session.Get(), &OnRequestStatus) == INTERNET_INVALID_STATUS_CALLBACK) {
    TraceFailure("InternetSetStatusCallbackA", kHttpUserAgent);
    session.Reset();
    return session;
  }
  if (timeoutMs == 0) return session;
  ::InternetSetOptionA(session.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeoutMs, sizeof timeoutMs);
  ::InternetSetOptionA(session.Get(), INTERNET_OPTION_SEND_TIMEOUT, &timeoutMs, sizeof timeoutMs);
  ::InternetSetOptionA(session.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof timeoutMs);
  return session;
}

bool SplitHttpAddress(const std::string& url, HttpAddress& parts) {
  URL_COMPONENTSA c = {};
  c.dwStructSize = sizeof c;
  // Each part goes into its buffer of the address.
  auto into = [](char* buffer, DWORD size, LPSTR& text, DWORD& length) {
    text = buffer;
    length = size;
  };
  into(parts.scheme, sizeof parts.scheme, c.lpszScheme, c.dwSchemeLength);
  into(parts.host, sizeof parts.host, c.lpszHostName, c.dwHostNameLength);
  into(parts.user, sizeof parts.user, c.lpszUserName, c.dwUserNameLength);
  into(parts.password, sizeof parts.password, c.lpszPassword, c.dwPasswordLength);
  into(parts.path, sizeof parts.path, c.lpszUrlPath, c.dwUrlPathLength);
  into(parts.extra, sizeof parts.extra, c.lpszExtraInfo, c.dwExtraInfoLength);
  if (!::InternetCrackUrlA(url.c_str(), 0, ICU_ESCAPE, &c)) return false;
  parts.port = c.nPort;
  parts.secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  // No host means nothing to connect to, whatever the splitter thought of the text.
  return parts.host[0] != '\0';
}

bool OpenGetRequest(HINTERNET session, const HttpAddress& address, winlib::UniqueInternet& connection,
                    winlib::UniqueInternet& request) {
  connection.Reset(::InternetConnectA(session, address.host, address.port, address.user, address.password,
                                      INTERNET_SERVICE_HTTP, 0, 0));
  const char* accept[] = {"*/*", nullptr};
  const DWORD flags = kGetRequestFlags | (address.secure ? INTERNET_FLAG_SECURE : 0);
  std::unique_ptr<RequestCompletion> completion(new RequestCompletion());
  if (!connection || !completion->done) return false;
  request.Reset(::HttpOpenRequestA(connection.Get(), "GET", address.path, nullptr, nullptr, accept, flags,
                                   reinterpret_cast<DWORD_PTR>(completion.get())));
  if (!request) return false;
  // The handle's closing frees it.
  completion.release();
  return true;
}

CallEnd SendRequest(HINTERNET request, const std::string& headers, DWORD timeoutMs, HANDLE stopEvent, DWORD& error) {
  RequestCompletion* completion = CompletionOf(request);
  if (completion == nullptr) {
    error = ERROR_INVALID_HANDLE;
    return CallEnd::Failed;
  }
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  ::ResetEvent(completion->done.Get());
  // The headers are taken over before the call returns; the call given up uses nothing more.
  if (::HttpSendRequestA(request, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                         nullptr, 0)) {
    return CallEnd::Succeeded;
  }
  error = ::GetLastError();
  if (error != ERROR_IO_PENDING) return CallEnd::Failed;
  error = 0;
  return AwaitCompletion(*completion, deadline, stopEvent, error);
}

// A body is read with InternetReadFileEx and IRF_NO_WAIT on an asynchronous session. What this
// relies on, as documented and as Wine's conformance tests of its WinInet (run on Windows)
// check: such a read returns at once with what has arrived, up to the buffer; TRUE with no
// bytes only at the body's end; and with nothing there, ERROR_IO_PENDING without touching the
// buffer, then INTERNET_STATUS_REQUEST_COMPLETE once something came, for the next read to take.
// Under Wine a synchronous read hands a body out in steps of its own 8 KiB buffer (and
// InternetQueryDataAvailable says no more than that); this read takes that buffer and then
// whatever the connection holds, so a fast body comes in whole buffers.
RequestBody::RequestBody(HINTERNET request, HANDLE stopEvent)
    : request_(request), completion_(CompletionOf(request)), stopEvent_(stopEvent) {}

BodySource::Read RequestBody::ReadArrived(char* buffer, std::uint32_t size, std::uint32_t& got) {
  if (completion_ == nullptr) {
    error_ = ERROR_INVALID_HANDLE;
    return Read::Failed;
  }
  INTERNET_BUFFERSA buffers = {};
  buffers.dwStructSize = sizeof buffers;
  buffers.lpvBuffer = buffer;
  buffers.dwBufferLength = size;
  if (::InternetReadFileExA(request_, &buffers, IRF_NO_WAIT, reinterpret_cast<DWORD_PTR>(completion_))) {
    if (buffers.dwBufferLength > size) {
      error_ = ERROR_INVALID_DATA;
      return Read::Failed;
    }
    got = buffers.dwBufferLength;
    return got > 0 ? Read::Got : Read::Ended;
  }
  error_ = ::GetLastError();
  return error_ == ERROR_IO_PENDING ? Read::NotYet : Read::Failed;
}

BodySource::Wait RequestBody::WaitForArrival(std::uint64_t deadline) {
  switch (AwaitCompletion(*completion_, deadline, stopEvent_, error_)) {
    case CallEnd::Succeeded:
      return Wait::Arrived;
    case CallEnd::TimedOut:
      return Wait::TimedOut;
    case CallEnd::Stopped:
      return Wait::Stopped;
    case CallEnd::Failed:
      break;
  }
  return Wait::Failed;
}

std::string QueryHeaderText(HINTERNET request, DWORD query) {
  char text[kHeaderTextSize] = {};
  DWORD size = sizeof text;
  if (!::HttpQueryInfoA(request, query, text, &size, nullptr)) return std::string();
  return std::string(text, size < sizeof text ? size : sizeof text - 1);
}

std::int64_t QueryHeaderNumber(HINTERNET request, DWORD query) {
  std::string text = QueryHeaderText(request, query);
  if (text.empty()) return -1;
  return std::strtoll(text.c_str(), nullptr, 10);
}

std::string AnsweredUrl(HINTERNET request) {
  DWORD size = 0;
  ::InternetQueryOptionA(request, INTERNET_OPTION_URL, nullptr, &size);
  if (size == 0) return std::string();
  std::string url(size + 1, '\0');
  if (!::InternetQueryOptionA(request, INTERNET_OPTION_URL, &url[0], &size)) return std::string();
  url.resize(std::strlen(url.c_str()));
  return url;
}

bool AnsweredOverTls(HINTERNET request) {
  const std::string url = AnsweredUrl(request);
  static const char kSecure[] = "https://";
  if (url.size() < sizeof kSecure - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kSecure; ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSecure[i]) return false;
  }
  return true;
}

AbortableHttpCall::~AbortableHttpCall() {
  if (pending_) {
    Abandon();
    return;
  }
  if (block_ == nullptr) return;
  block_->quit.store(true);
  ::SetEvent(block_->go.Get());
  block_->Release();
}

bool AbortableHttpCall::Start(int kind, HINTERNET handle, const std::string& text, DWORD flags) {
  if (pending_) return false;
  if (block_ == nullptr) {
    std::unique_ptr<Block> block(new Block());
    if (!block->go || !block->done) return false;
    // The thread holds its own reference; nobody waits for it by handle.
    if (!StartDetachedThread(&Block::ThreadProc, block.get(), "AbortableHttpCall")) return false;
    block_ = block.release();
  }
  block_->kind = kind;
  block_->handle = handle;
  block_->text = text;
  block_->flags = flags;
  block_->state.store(kRunning);
  pending_ = true;
  ::SetEvent(block_->go.Get());
  return true;
}

bool AbortableHttpCall::StartOpenUrl(HINTERNET session, const std::string& url, DWORD flags) {
  return Start(kOpenUrl, session, url, flags);
}

bool AbortableHttpCall::StartClose(HINTERNET handle) { return Start(kClose, handle, std::string(), 0); }

AbortableHttpCall::Outcome AbortableHttpCall::Wait(DWORD timeoutMs, HANDLE stopEvent) {
  if (!pending_) return Outcome::Done;
  HANDLE waits[2] = {block_->done.Get(), stopEvent};
  DWORD n = stopEvent != nullptr ? 2 : 1;
  DWORD result = ::WaitForMultipleObjects(n, waits, FALSE, timeoutMs);
  if (result == WAIT_OBJECT_0) {
    pending_ = false;
    return Outcome::Done;
  }
  return result == WAIT_OBJECT_0 + 1 ? Outcome::Stopped : Outcome::TimedOut;
}

void AbortableHttpCall::Abandon() {
  if (!pending_ || block_ == nullptr) return;
  pending_ = false;
  Block* block = block_;
  block_ = nullptr;
  long was = block->state.exchange(kAbandoned);
  if (was == kFinished) {
    // It finished just now: its thread waits for the next call, which never comes.
    if (block->opened != nullptr) ::InternetCloseHandle(block->opened);
    block->quit.store(true);
    ::SetEvent(block->go.Get());
  }
  block->Release();
}

bool AbortableHttpCall::Succeeded() const { return block_ != nullptr && !pending_ && block_->ok; }
DWORD AbortableHttpCall::Error() const { return block_ != nullptr && !pending_ ? block_->error : 0; }

HINTERNET AbortableHttpCall::TakeOpened() {
  if (block_ == nullptr || pending_) return nullptr;
  HINTERNET opened = block_->opened;
  block_->opened = nullptr;
  return opened;
}
