#pragma once

// Kept apart from any winhttp.h user: wininet.h must not meet winhttp.h in one file.
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "launcher/update/transfer/BodyReadLoop.h"
#include "winlib/InternetHandle_win.h"

// The launcher's one user agent, for downloads and reports alike.
constexpr char kHttpUserAgent[] = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)";

// A WinInet session of the launcher: its agent and the system's proxy settings; with
// `timeoutMs` (not 0) the same connect, send and receive time-outs, else the system's. With
// `async`, the calls of its requests go on without their caller (INTERNET_FLAG_ASYNC) and
// report their end to the request (SendRequest, RequestBody): the thread of a download waits
// for them itself, gives up at its own deadline or on a stop, and reads a body as it arrives.
winlib::UniqueInternet OpenHttpSession(DWORD timeoutMs = 0, bool async = false);

// An address split the way WinInet splits it. False when it cannot be, or names no host.
struct HttpAddress {
  char scheme[32];
  char host[256];
  char user[128];
  char password[128];
  char path[2048];
  char extra[2048];
  INTERNET_PORT port;
  bool secure;  // "https://": fetched over TLS, its certificate checked by the system
};
bool SplitHttpAddress(const std::string& url, HttpAddress& address);

// A GET request of `address` on a connection of `session` (an asynchronous one, see
// OpenHttpSession): "https://" over TLS, every other scheme plain HTTP to the address's host
// and port. Never through the system's URL cache, and the connection kept alive for the next
// request. False (with GetLastError) when either handle could not be made.
bool OpenGetRequest(HINTERNET session, const HttpAddress& address, winlib::UniqueInternet& connection,
                    winlib::UniqueInternet& request);

// What a request of an asynchronous session is told of its calls (HttpCalls_win.cpp).
struct RequestCompletion;

// How a call on a request of an asynchronous session ended for the thread that waited.
enum class CallEnd { Succeeded, Failed, TimedOut, Stopped };

// Sends a request opened by OpenGetRequest with extra `headers` and waits for the answer's
// head, at most `timeoutMs` or until `stopEvent` (may be null) is set. Failed gives the
// system's `error`. A call given up goes on alone until the request is closed (or longer,
// under Wine); it uses nothing of the caller's.
CallEnd SendRequest(HINTERNET request, const std::string& headers, DWORD timeoutMs, HANDLE stopEvent, DWORD& error);

// The body of a request opened by OpenGetRequest and sent, read as it arrives: each read
// takes what has come, up to the whole buffer, and never waits for more; with nothing there
// the reader waits until something comes, its deadline passes or `stopEvent` is set.
class RequestBody : public BodySource {
 public:
  RequestBody(HINTERNET request, HANDLE stopEvent);

  Read ReadArrived(char* buffer, std::uint32_t size, std::uint32_t& got) override;
  Wait WaitForArrival(std::uint64_t deadline) override;
  // The system's error after Failed.
  DWORD Error() const { return error_; }

 private:
  HINTERNET request_;
  RequestCompletion* completion_;
  HANDLE stopEvent_;
  DWORD error_ = 0;
};

// A header of an answer as text, the way the server wrote it; empty when absent.
std::string QueryHeaderText(HINTERNET request, DWORD query);
// A numeric header; -1 when absent.
std::int64_t QueryHeaderNumber(HINTERNET request, DWORD query);
// The address the answer came from, after any redirect; empty when WinInet does not say.
std::string AnsweredUrl(HINTERNET request);
// Whether the answer came from an "https://" address, after any redirect.
bool AnsweredOverTls(HINTERNET request);

// Ends the connection of `request`, an answer whose body was not read to its end, before its
// handle is closed (ConnectionDrop_win.cpp). Closing the handle alone does not end it
// everywhere: Windows discards what is left of the body, but Wine's WinInet reads the rest
// first, to keep the connection, and goes on while bytes keep coming, so a server that sends
// without end would push as much as the link carries past every budget. The connection's
// socket is shut both ways: what the server sends next resets it, and WinInet, finding it
// shut, drops it. Windows names the socket of a request; Wine does not, and there it is the
// one socket of the process connected to that server that holds bytes nobody has read.
// Where none can be told apart nothing is done, and the close stays bounded by its wait.
// `serverSending`: the body was refused while the line still carried it, so a socket with no
// unread bytes yet is looked at again for a little while; a line that failed has nothing left
// to drop, and one look is enough. True when a connection was ended.
bool DropConnection(HINTERNET request, bool serverSending);

// One blocking WinInet call at a time, run on a thread of its own so that whoever waits for
// it can give up: at a deadline of its own or when a stop event is set. Closing a handle
// from another thread ends a blocked call on Windows but not under Wine, and neither ends a
// body that drips; a call that was given up finishes alone on its thread and frees what it
// used there. Owned and used by one thread.
class AbortableHttpCall {
 public:
  enum class Outcome { Done, TimedOut, Stopped };

  AbortableHttpCall() = default;
  ~AbortableHttpCall();
  AbortableHttpCall(const AbortableHttpCall&) = delete;
  AbortableHttpCall& operator=(const AbortableHttpCall&) = delete;

  // Each starts one call; false when no thread could be had (nothing was started).
  bool StartOpenUrl(HINTERNET session, const std::string& url, DWORD flags);
  // Closes a handle; on success the call owns it. Closing an answer whose body was not read
  // to its end makes WinInet read the rest first: under Wine it keeps reading while bytes
  // keep coming, so a server that sends without end would hold whoever closed it.
  bool StartClose(HINTERNET handle);

  // Waits up to `timeoutMs` for the call, or until `stopEvent` (may be null) is set.
  Outcome Wait(DWORD timeoutMs, HANDLE stopEvent);
  // Leaves a call that has not finished to its thread. Close the handle it works on
  // afterwards, so the call returns where the system allows it.
  void Abandon();

  // Results of the finished call.
  bool Succeeded() const;
  DWORD Error() const;
  // The handle an opening call returned; the caller owns it.
  HINTERNET TakeOpened();

 private:
  struct Block;
  bool Start(int kind, HINTERNET handle, const std::string& text, DWORD flags);

  Block* block_ = nullptr;
  bool pending_ = false;
};
