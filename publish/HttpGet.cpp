/*
 * Fetches one URL over plain HTTP/1.0 with POSIX sockets and returns the body only when the answer
 * is complete. The URL is split into host, port and path, and only the first address getaddrinfo
 * returns is connected. One GET with Connection: close is sent, and the reply is read until the
 * server closes. The status must be 200 and Content-Length must equal the bytes after the header;
 * any other outcome fills `error`.
 */
#include "publish/HttpGet.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kScheme[] = "http://";
constexpr int kTimeoutSeconds = 30;

// Owns a descriptor and closes it on destruction, so every early return in HttpGet releases the
// socket; copying is deleted so only one owner closes it.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// ASCII-only lowercasing: 'A'..'Z' move up by 32, other bytes stay, so header names match whatever
// their case.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

}  // namespace

bool HttpGet(const std::string& url, std::string& body, std::string& error) {
  if (url.compare(0, sizeof kScheme - 1, kScheme) != 0) {
    error = url + ": only http:// addresses can be fetched";
    return false;
  }
  std::string rest = url.substr(sizeof kScheme - 1);
  std::size_t slash = rest.find('/');
  std::string hostPort = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  std::string host = hostPort, port = "80";
  std::size_t colon = hostPort.rfind(':');
  if (colon != std::string::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    error = url + ": cannot resolve " + host;
    return false;
  }
  Socket sock(::socket(found->ai_family, found->ai_socktype, found->ai_protocol));
  // The receive timeout makes a silent server end the read loop with an error instead of blocking.
  timeval timeout{kTimeoutSeconds, 0};
  bool connected = sock.Get() >= 0 &&
                   ::setsockopt(sock.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0 &&
                   ::connect(sock.Get(), found->ai_addr, found->ai_addrlen) == 0;
  ::freeaddrinfo(found);
  if (!connected) {
    error = url + ": cannot connect (" + std::strerror(errno) + ")";
    return false;
  }
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + hostPort + "\r\nConnection: close\r\n\r\n";
  if (::send(sock.Get(), request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
    error = url + ": cannot send the request";
    return false;
  }
  std::string response;
  char buffer[65536];
  ssize_t got;
  while ((got = ::recv(sock.Get(), buffer, sizeof buffer, 0)) > 0) response.append(buffer, static_cast<size_t>(got));
  // recv returns 0 when the server closes, the normal end under Connection: close; a negative
  // value, a timeout included, is a failure.
  if (got < 0) {
    error = url + ": receiving failed (" + std::strerror(errno) + ")";
    return false;
  }

  std::size_t headerEnd = response.find("\r\n\r\n");
  if (headerEnd == std::string::npos) {
    error = url + ": no complete answer";
    return false;
  }
  std::string head = response.substr(0, headerEnd);
  std::size_t lineEnd = head.find("\r\n");
  std::string status = head.substr(0, lineEnd);
  std::size_t space = status.find(' ');
  // For "HTTP/1.0 200 OK" the first space is at 8 and the three characters after it are "200"; any
  // other status, redirects included, is refused.
  if (space == std::string::npos || status.compare(space + 1, 3, "200") != 0) {
    error = url + ": the server answered \"" + status + "\"";
    return false;
  }
  long long length = -1;
  std::string headers = Lower(head);
  // The leading CR LF only matches a field at the start of a header line, never the status line;
  // 17 is that pattern's length, and atoll skips spaces after the colon.
  std::size_t field = headers.find("\r\ncontent-length:");
  if (field != std::string::npos) length = std::atoll(headers.c_str() + field + 17);
  // The body is stored before the length checks, so on those failures `body` still holds what
  // arrived.
  body = response.substr(headerEnd + 4);
  if (length < 0) {
    error = url + ": the answer has no Content-Length";
    return false;
  }
  if (static_cast<unsigned long long>(length) != body.size()) {
    error = url + ": " + std::to_string(body.size()) + " bytes arrived, Content-Length says " + std::to_string(length);
    return false;
  }
  return true;
}
