#include "publish/check/HttpGet.h"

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
constexpr int kMaxRedirects = 5;
constexpr std::size_t kMaxHeadBytes = 64 << 10;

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

struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first != nullptr) ::freeaddrinfo(first);
  }
};

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

struct Target {
  std::string host;
  std::string port = "80";
  std::string hostPort;
  std::string path;
};

bool ParseTarget(const std::string& url, Target& target) {
  if (!StartsWithIgnoringCase(url, kScheme)) return false;
  std::string rest = url.substr(sizeof kScheme - 1);
  std::size_t slash = rest.find('/');
  target.hostPort = rest.substr(0, slash);
  target.path = slash == std::string::npos ? "/" : rest.substr(slash);
  std::size_t hash = target.path.find('#');
  if (hash != std::string::npos) target.path.resize(hash);
  target.host = target.hostPort;
  std::size_t colon = target.hostPort.rfind(':');
  if (colon != std::string::npos) {
    target.host = target.hostPort.substr(0, colon);
    target.port = target.hostPort.substr(colon + 1);
  }
  return !target.host.empty() && !target.port.empty();
}

int Connect(const Target& target, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList found;
  if (::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found.first) != 0) {
    error = "cannot resolve " + target.host;
    return -1;
  }
  int lastError = 0;
  for (addrinfo* a = found.first; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    timeval timeout{kTimeoutSeconds, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0 &&
        ::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      return fd;
    }
    lastError = errno;
    ::close(fd);
  }
  error = std::string("cannot connect (") + std::strerror(lastError) + ")";
  return -1;
}

bool SendAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t sent = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

// The answer's head up to its blank line, and whatever of the body came with it.
bool ReadHead(int fd, std::string& head, std::string& rest, std::string& error) {
  std::string received;
  char buffer[16384];
  for (;;) {
    std::size_t end = received.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = received.substr(0, end);
      rest = received.substr(end + 4);
      return true;
    }
    if (received.size() > kMaxHeadBytes) {
      error = "the answer's head is over 64 KiB";
      return false;
    }
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      error = got < 0 ? std::string("receiving failed (") + std::strerror(errno) + ")" : "no complete answer";
      return false;
    }
    received.append(buffer, static_cast<std::size_t>(got));
  }
}

// The value of the head's first field of that name (lowercase), trimmed; false without one.
bool HeaderField(const std::string& head, const std::string& name, std::string& value) {
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    std::size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == name) {
      std::size_t begin = line.find_first_not_of(" \t", colon + 1);
      std::size_t last = line.find_last_not_of(" \t");
      value = begin == std::string::npos ? std::string() : line.substr(begin, last - begin + 1);
      return true;
    }
    start = end;
  }
  return false;
}

bool ParseLength(const std::string& text, std::uint64_t& length) {
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  length = value;
  return true;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string ResolveLocation(const std::string& base, const std::string& location) {
  std::size_t scheme = location.find("://");
  if (scheme != std::string::npos && location.find('/') > scheme) return location;
  Target target;
  if (!ParseTarget(base, target)) return location;
  if (location.compare(0, 2, "//") == 0) return "http:" + location;
  if (!location.empty() && location[0] == '/') return kScheme + target.hostPort + location;
  std::string folder = target.path.substr(0, target.path.rfind('/') + 1);
  return kScheme + target.hostPort + folder + location;
}

bool HttpFetch(const std::string& url, const AcceptLength& accept, const BodySink& sink, std::string& error) {
  HttpAnswerHead answer;
  return HttpFetch(url, accept, sink, answer, error);
}

bool HttpFetch(const std::string& url, const AcceptLength& accept, const BodySink& sink, HttpAnswerHead& answer,
               std::string& error) {
  answer = HttpAnswerHead();
  std::string address = url;
  for (int redirects = 0;; ++redirects) {
    Target target;
    if (!ParseTarget(address, target)) {
      error = address + (redirects == 0 ? ": only http:// addresses can be fetched"
                                        : ": a redirect leaves http://, which launchers do not follow");
      return false;
    }
    Socket sock(Connect(target, error));
    if (sock.Get() < 0) {
      error = address + ": " + error;
      return false;
    }
    std::string request =
        "GET " + target.path + " HTTP/1.0\r\nHost: " + target.hostPort + "\r\nConnection: close\r\n\r\n";
    std::string head, body;
    if (!SendAll(sock.Get(), request)) {
      error = address + ": cannot send the request";
      return false;
    }
    if (!ReadHead(sock.Get(), head, body, error)) {
      error = address + ": " + error;
      return false;
    }
    std::string status = head.substr(0, head.find("\r\n"));
    std::size_t space = status.find(' ');
    int code = space == std::string::npos ? 0 : std::atoi(status.c_str() + space + 1);
    answer = HttpAnswerHead();
    answer.status = code;
    answer.statusLine = status;
    HeaderField(head, "content-type", answer.contentType);
    std::string location;
    if (IsRedirect(code) && HeaderField(head, "location", location) && !location.empty()) {
      if (redirects == kMaxRedirects) {
        error = url + ": more than " + std::to_string(kMaxRedirects) + " redirects";
        return false;
      }
      address = ResolveLocation(address, location);
      continue;
    }
    if (code != 200) {
      error = address + ": the server answered \"" + status + "\"";
      return false;
    }
    std::string field;
    std::uint64_t length = 0;
    if (HeaderField(head, "transfer-encoding", field)) {
      error = address + ": the answer is sent in pieces (Transfer-Encoding), without the Content-Length launchers need";
      return false;
    }
    if (!HeaderField(head, "content-length", field) || !ParseLength(field, length)) {
      error = address + ": the answer has no Content-Length";
      return false;
    }
    answer.hasLength = true;
    answer.length = length;
    std::string reason;
    if (!accept(length, reason)) {
      error = address + ": " + reason;
      return false;
    }
    std::uint64_t received = 0;
    char buffer[65536];
    const char* piece = body.data();
    std::size_t pieceSize = body.size();
    for (;;) {
      if (pieceSize > length - received) pieceSize = static_cast<std::size_t>(length - received);
      if (pieceSize != 0 && !sink(piece, pieceSize)) {
        error = address + ": the transfer was stopped";
        return false;
      }
      received += pieceSize;
      if (received == length) return true;
      ssize_t got = ::recv(sock.Get(), buffer, sizeof buffer, 0);
      if (got <= 0) {
        error = address + ": " + std::to_string(received) + " bytes arrived, Content-Length says " +
                std::to_string(length) + (got < 0 ? std::string(" (") + std::strerror(errno) + ")" : "");
        return false;
      }
      piece = buffer;
      pieceSize = static_cast<std::size_t>(got);
    }
  }
}

bool HttpGet(const std::string& url, std::uint64_t limit, std::string& body, std::string& error) {
  std::string received;
  auto accept = [limit](std::uint64_t length, std::string& reason) {
    if (length <= limit) return true;
    reason = std::to_string(length) + " bytes, more than the " + std::to_string(limit) + " launchers read";
    return false;
  };
  auto sink = [&received](const char* data, std::size_t size) {
    received.append(data, size);
    return true;
  };
  if (!HttpFetch(url, accept, sink, error)) return false;
  body.swap(received);
  return true;
}
