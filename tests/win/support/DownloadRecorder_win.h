#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DebugOutput_win.h"
#include "RootFixture_win.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "winlib/Window_win.h"

// Plays the launcher window for the download queue: a message-only window that records
// every queue message it receives.
struct ReceivedMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  ULONGLONG tick;
  DownloadItem item;  // copy of the finished item for UM_ITEM_DONE (the pointer dies with the call)
};

class RecorderWindow : public winlib::Window {
 public:
  RecorderWindow();
  ~RecorderWindow() override;

  std::vector<ReceivedMessage> messages;
  // Runs inside UM_ITEM_DONE, on this thread, while the worker waits.
  std::function<void(DownloadItem&)> onItemDone;

  std::vector<ReceivedMessage> Of(UINT msg) const;
  std::size_t CountOf(UINT msg) const { return Of(msg).size(); }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Dispatches this thread's messages until `done` holds or `timeoutMs` passed; the result
// of `done` at the end.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Dispatches for `ms` whatever arrives.
void PumpFor(DWORD ms);

// The test HTTP server started by the ctest fixture (tests/support/http_test_server.sh).
class TestServer {
 public:
  TestServer();
  bool Ready() const { return port_ != 0; }
  int Port() const { return port_; }
  // Has the server listen on port 21 as well (waiting while another test server holds it),
  // or stop listening there. Binding port 21 needs root.
  RootFixture ListenOnPort21(bool listen) const;
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;
  // Request blocks ("REQUEST <line>" and its headers) whose request line holds `token`.
  std::vector<std::string> Requests(const std::string& token) const;
  // Body bytes the server wrote for the requests whose path holds `token`, all together.
  std::int64_t BytesSent(const std::string& token) const;
  // Makes `name` servable as /static/<name>.
  bool PutStatic(const std::string& name, const std::string& bytes) const;

  // The second server, which keeps every connection open and times every request there:
  // "http://127.0.0.1:<its port>" + path.
  std::string KeptUrl(const std::string& path) const;
  struct TimedRequest {
    int connection;   // numbered in the order the server accepted them
    double arrived;   // the request's first byte reached the server (seconds)
    double answered;  // its answer was written whole
    std::string path;
  };
  // That server's requests whose path holds `token`, in the order they were answered.
  std::vector<TimedRequest> TimedRequests(const std::string& token) const;

 private:
  std::string folder_;
  int port_ = 0;
  int keptPort_ = 0;
};

// The server's body bytes: byte i is i % 251.
std::string PatternBytes(std::size_t count);

// One address into one file, kept across runs as a package's download is (`keep` false: as
// the list's), with a declared size (0: none), the expected digest (null: none) and, for a
// file without a size, a byte budget.
DownloadRequest FileRequest(const std::string& url, const std::string& target, std::int64_t declared,
                            const Sha256Digest* digest = nullptr, std::int64_t budget = 0, bool keep = true);
