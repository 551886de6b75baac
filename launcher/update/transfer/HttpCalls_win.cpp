#include "launcher/update/transfer/HttpCalls_win.h"

#include <process.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/base/Trace_win.h"
#include "winlib/Handles_win.h"

namespace {

constexpr DWORD kHeaderTextSize = 512;
// Never through the system's URL cache: a package would be written twice, and a copy of every
// package would stay in the player's profile.
constexpr DWORD kGetRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION;

enum CallKind { kSend, kReadBody, kOpenUrl, kClose };
enum CallState : long { kRunning, kFinished, kAbandoned };

// A request's body as WinInet hands it out: a synchronous InternetQueryDataAvailable waits
// for the first byte and says how many are there.
class InternetBody : public BodySource {
 public:
  explicit InternetBody(HINTERNET request) : request_(request) {}
  bool Available(std::uint32_t& bytes) override {
    DWORD available = 0;
    if (!::InternetQueryDataAvailable(request_, &available, 0, 0)) return false;
    bytes = available;
    return true;
  }
  bool Read(char* buffer, std::uint32_t size, std::uint32_t& got) override {
    DWORD read = 0;
    bool ok = ::InternetReadFile(request_, buffer, size, &read) != FALSE;
    got = read;
    return ok;
  }

 private:
  HINTERNET request_;
};

}  // namespace

// Shared by the owner and the call's thread; freed by whichever lets go last.
struct AbortableHttpCall::Block {
  std::atomic<long> refs{2};
  std::atomic<long> state{kFinished};
  std::atomic<bool> quit{false};
  // Held while the taker takes bytes, so that Abandon returns only once it no longer does.
  winlib::CriticalSection sinkLock;
  BodyTaker* sink = nullptr;
  winlib::UniqueKernelHandle go{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  winlib::UniqueKernelHandle done{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  int kind = kSend;
  HINTERNET handle = nullptr;
  std::string text;
  DWORD flags = 0;
  std::unique_ptr<char[]> buffer{new char[kReadSize]};
  bool ok = false;
  DWORD error = 0;
  HINTERNET opened = nullptr;

  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }

  // Hands the taker its bytes unless the call was given up meanwhile.
  class GuardedTaker : public BodyTaker {
   public:
    explicit GuardedTaker(Block& block) : block_(block) {}
    bool Take(const char* data, std::uint32_t size) override {
      winlib::Lock hold(block_.sinkLock);
      return block_.state.load() != kAbandoned && block_.sink->Take(data, size);
    }

   private:
    Block& block_;
  };

  bool ReadBody() {
    InternetBody body(handle);
    GuardedTaker taker(*this);
    return ::ReadBody(body, taker, buffer.get(), kReadSize) != BodyReadEnd::Failed;
  }

  void Run() {
    ok = false;
    error = 0;
    opened = nullptr;
    switch (kind) {
      case kSend:
        ok = ::HttpSendRequestA(handle, text.empty() ? nullptr : text.c_str(), static_cast<DWORD>(text.size()), nullptr,
                                0) != FALSE;
        break;
      case kReadBody:
        ok = ReadBody();
        break;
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

winlib::UniqueInternet OpenHttpSession(DWORD timeoutMs) {
  winlib::UniqueInternet session(::InternetOpenA(kHttpUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) {
    TraceFailure("InternetOpenA", kHttpUserAgent);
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
  request.Reset(connection
                    ? ::HttpOpenRequestA(connection.Get(), "GET", address.path, nullptr, nullptr, accept, flags, 0)
                    : nullptr);
  return static_cast<bool>(request);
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

bool AbortableHttpCall::Start(int kind, HINTERNET handle, const std::string& text, DWORD flags, BodyTaker* sink) {
  if (pending_) return false;
  if (block_ == nullptr) {
    std::unique_ptr<Block> block(new Block());
    if (!block->go || !block->done) return false;
    uintptr_t thread = ::_beginthreadex(nullptr, 0, &Block::ThreadProc, block.get(), 0, nullptr);
    if (thread == 0) {
      TraceFailure("_beginthreadex", "AbortableHttpCall");
      return false;
    }
    // The thread holds its own reference; nobody waits for it by handle.
    ::CloseHandle(reinterpret_cast<HANDLE>(thread));
    block_ = block.release();
  }
  block_->kind = kind;
  block_->handle = handle;
  block_->text = text;
  block_->flags = flags;
  block_->sink = sink;
  block_->state.store(kRunning);
  pending_ = true;
  ::SetEvent(block_->go.Get());
  return true;
}

bool AbortableHttpCall::StartSend(HINTERNET request, const std::string& headers) {
  return Start(kSend, request, headers, 0);
}

bool AbortableHttpCall::StartReadBody(HINTERNET request, BodyTaker& taker) {
  return Start(kReadBody, request, std::string(), 0, &taker);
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
  long was;
  {
    winlib::Lock hold(block->sinkLock);
    was = block->state.exchange(kAbandoned);
  }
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
