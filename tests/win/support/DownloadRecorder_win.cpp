/*
 * Test helpers for the download queue and for the test HTTP server. RecorderWindow is a
 * message-only window that records each message at or above kWmUser with its tick, and for
 * UM_ITEM_DONE it also copies the finished item. PumpUntil and PumpFor dispatch this thread's
 * messages so that such a window receives them. TestServer finds the server's folder and ports
 * from files the server writes, asks it over HTTP to take or release port 21, and reads its log
 * files back. PatternBytes and FileRequest build bodies and requests for the tests.
 */
#include "DownloadRecorder_win.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "TestFiles_win.h"
#include "launcher/base/Messages.h"
#include "winlib/Handles_win.h"
#include "winlib/InternetHandle_win.h"

namespace {

const char kRecorderClass[] = "Zv:TestRecorder";

}  // namespace

RecorderWindow::RecorderWindow() {
  RegisterWindowClass(kRecorderClass, 0, nullptr, nullptr, nullptr, nullptr);
  // HWND_MESSAGE as the parent makes the window message-only: it receives messages but is never
  // shown.
  Create(kRecorderClass, HWND_MESSAGE, 0, 0, 0, 0, "", 0, 0, nullptr);
}

RecorderWindow::~RecorderWindow() {
  if (Hwnd() != nullptr) ::DestroyWindow(Hwnd());
}

std::vector<ReceivedMessage> RecorderWindow::Of(UINT msg) const {
  std::vector<ReceivedMessage> out;
  // Copies come back in the order they were received.
  for (const ReceivedMessage& m : messages) {
    if (m.msg == msg) out.push_back(m);
  }
  return out;
}

LRESULT RecorderWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // System messages below kWmUser go to default handling and are not recorded.
  if (msg < kWmUser) return DefaultHandling(msg, wParam, lParam);
  ReceivedMessage m{msg, wParam, lParam, ::GetTickCount64(), {}};
  // The item is copied while its pointer is valid, and the copy is recorded before onItemDone
  // runs. The record therefore shows the item as it was delivered, not any change the callback
  // makes to it.
  if (msg == UM_ITEM_DONE && lParam != 0) {
    auto* item = reinterpret_cast<DownloadItem*>(lParam);
    m.item = *item;
    messages.push_back(m);
    if (onItemDone) onItemDone(*item);
    return 0;
  }
  messages.push_back(m);
  return 0;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  while (!done()) {
    ULONGLONG now = ::GetTickCount64();
    // At the deadline the result is done() once more, so a condition met during the last pass
    // still counts.
    if (now >= deadline) return done();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now < 50 ? deadline - now : 50),
                                QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return true;
}

void PumpFor(DWORD ms) {
  // The condition never holds, so this always runs for the whole time.
  PumpUntil([] { return false; }, ms);
}

TestServer::TestServer() {
#ifdef HTTP_TEST_SERVER_DIR
  // Wine shows the whole Linux tree as drive Z:.
  folder_ = std::string("Z:") + HTTP_TEST_SERVER_DIR;
  // Slashes become backslashes and a final one is added: a folder "/a/b" becomes "Z:\a\b\".
  for (char& c : folder_) {
    if (c == '/') c = '\\';
  }
  folder_ += '\\';
  std::string text;
  // The server writes its port numbers into these files. An unreadable file or non-numeric text
  // leaves the port at 0, so Ready() stays false.
  if (ReadWholeFile(folder_ + "port", text)) port_ = std::atoi(text.c_str());
  if (ReadWholeFile(folder_ + "kept_port", text)) keptPort_ = std::atoi(text.c_str());
#endif
}

RootFixture TestServer::ListenOnPort21(bool listen) const {
  RootFixture port;
  // This detail stands unless the server answers with a status.
  port.detail = "the test server did not answer about port 21";
  winlib::UniqueInternet session(::InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!session) return port;
  // Allows 90 s for the answer, because binding may wait until another test server releases the
  // port.
  DWORD timeout = 90000;
  ::InternetSetOptionA(session.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  std::string url = Url(listen ? "/port21/bind" : "/port21/release");
  winlib::UniqueInternet request(::InternetOpenUrlA(session.Get(), url.c_str(), nullptr, 0,
                                                    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  if (!request) return port;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::HttpQueryInfoA(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    return port;
  }
  char text[512] = {};
  DWORD read = 0;
  ::InternetReadFile(request.Get(), text, sizeof text - 1, &read);
  std::string answer(text, read);
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  // 200 means the request was carried out, and 403 means the server could not bind without root.
  // Any other status keeps the answer text as the detail.
  if (status == 200) {
    port.state = RootFixtureState::Ready;
  } else if (status == 403) {
    port.state = RootFixtureState::NotRoot;
    port.detail = "the test server listening on port 21";
  } else {
    port.detail = answer;
  }
  return port;
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TestServer::Requests(const std::string& token) const {
  std::vector<std::string> found;
  std::string log;
  // requests.log holds blocks separated by a blank line, and only each block's first line is
  // matched against the token.
  if (!ReadWholeFile(folder_ + "requests.log", log)) return found;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\n\n", start);
    if (end == std::string::npos) end = log.size();
    // Each header line keeps its "\n", the last one included.
    std::string block = log.substr(start, end - start + 1);
    std::size_t lineEnd = block.find('\n');
    if (block.substr(0, lineEnd).find(token) != std::string::npos) found.push_back(block);
    start = end + 2;
  }
  return found;
}

std::int64_t TestServer::BytesSent(const std::string& token) const {
  std::string log;
  std::int64_t total = 0;
  if (!ReadWholeFile(folder_ + "sent.log", log)) return 0;
  std::size_t start = 0;
  // Each sent.log line ends in a blank and a byte count. The part before the last blank is matched
  // and the counts are summed, and a last line without "\n" is not read. With "/x 100\n/x 50\n/y
  // 7\n" and the token "/x", the total is 150.
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = log.substr(start, end - start);
    std::size_t space = line.rfind(' ');
    if (space != std::string::npos && line.substr(0, space).find(token) != std::string::npos) {
      total += std::atoll(line.c_str() + space + 1);
    }
  }
  return total;
}

std::string TestServer::KeptUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(keptPort_) + path;
}

std::vector<TestServer::TimedRequest> TestServer::TimedRequests(const std::string& token) const {
  std::vector<TimedRequest> found;
  std::string log;
  if (!ReadWholeFile(folder_ + "connections.log", log)) return found;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TimedRequest request{};
    // Each line has four whitespace-separated fields; a line that does not parse is skipped.
    if (fields >> request.connection >> request.arrived >> request.answered >> request.path &&
        request.path.find(token) != std::string::npos) {
      found.push_back(request);
    }
  }
  return found;
}

bool TestServer::PutStatic(const std::string& name, const std::string& bytes) const {
  return WriteWholeFile(folder_ + "static\\" + name, bytes);
}

std::string PatternBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // Byte 250 is 250, and byte 251 wraps back to 0.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

DownloadRequest FileRequest(const std::string& url, const std::string& target, std::int64_t declared,
                            const Sha256Digest* digest, std::int64_t budget, bool keep) {
  DownloadRequest request(url, target);
  request.declaredSize = declared;
  request.byteBudget = budget;
  // The digest is copied only when one is given; otherwise the request keeps its own default.
  if (digest != nullptr) request.expectedSha256 = *digest;
  request.keep = keep;
  return request;
}
