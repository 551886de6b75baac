/*
 * Fetches one address with a plain HTTP/1.0 GET and resolves where redirects lead. HttpFetch runs
 * one round per hop. In each round ParseTarget splits the address, a new ServerConnection sends
 * the request, and ReadHead collects the head plus any body bytes that came with it. The status
 * then decides the outcome: follow Location through ResolveLocation (built on Split,
 * RemoveDotSegments and Joined), fail, or hand the Content-Length body to ReadBody. The caller's
 * AcceptLength sees the length before any body byte is delivered, and its BodySink receives every
 * piece; HttpGet wraps both to gather a small body into a string.
 */
#include "publish/check/HttpGet.h"

#include <cctype>
#include <cstdlib>

#include "publish/check/ServerConnection.h"

namespace {

constexpr int kMaxRedirects = 5;
// 64 << 10 is 65536 bytes; ReadHead gives up once more than this has arrived without the blank
// line.
constexpr std::size_t kMaxHeadBytes = 64 << 10;

// Folds only ASCII A to Z by adding 32 ('A' 65 becomes 'a' 97); every other byte, non-ASCII
// included, passes unchanged.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// An address's parts, as RFC 3986 cuts them.
struct Reference {
  bool hasScheme = false, hasAuthority = false, hasQuery = false;
  std::string scheme, authority, path, query;
};

Reference Split(const std::string& text) {
  Reference r;
  // The fragment is cut off first, so a '#' never reaches the scheme, authority, path or query.
  std::string rest = text.substr(0, text.find('#'));
  std::size_t colon = rest.find(':');
  std::size_t delimiter = rest.find_first_of("/?");
  // A scheme counts only when the text starts with a letter and the first colon comes before any
  // '/' or '?': in "a/b:c" the '/' at 1 precedes the colon at 3, so the whole text stays a path.
  if (colon != std::string::npos && colon > 0 && (delimiter == std::string::npos || colon < delimiter) &&
      std::isalpha(static_cast<unsigned char>(rest[0]))) {
    bool valid = true;
    for (std::size_t i = 0; i < colon; ++i) {
      char c = rest[i];
      valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
    }
    if (valid) {
      r.hasScheme = true;
      r.scheme = Lower(rest.substr(0, colon));
      rest = rest.substr(colon + 1);
    }
  }
  // The authority runs from after "//" to the next '/' or '?', or to the end; "//h?q" gives
  // authority "h" and leaves "?q" for the query step.
  if (rest.compare(0, 2, "//") == 0) {
    std::size_t end = rest.find_first_of("/?", 2);
    r.hasAuthority = true;
    r.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
  }
  std::size_t question = rest.find('?');
  if (question != std::string::npos) {
    r.hasQuery = true;
    r.query = rest.substr(question + 1);
    rest.resize(question);
  }
  r.path = rest;
  return r;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string in) {
  std::string out;
  while (!in.empty()) {
    // Leading "../" and "./" are dropped without touching the output.
    if (in.compare(0, 3, "../") == 0) {
      in.erase(0, 3);
    } else if (in.compare(0, 2, "./") == 0) {
      in.erase(0, 2);
    } else if (in.compare(0, 3, "/./") == 0) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
      in = in.size() == 3 ? "/" : in.substr(3);
      // A "/.." segment pops the last output segment with its slash: out "/a/b" with in "/../c"
      // leaves out "/a" and in "/c".
      std::size_t last = out.rfind('/');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // Any other text moves its first segment, leading '/' included, to the output; searching
      // from 1 skips that slash.
      std::size_t next = in.find('/', 1);
      out += in.substr(0, next);
      in = next == std::string::npos ? std::string() : in.substr(next);
    }
  }
  return out;
}

// Always writes the scheme and a colon; authority and query appear whenever their flags are set,
// even if they are empty.
std::string Joined(const Reference& r) {
  std::string text = r.scheme + ":";
  if (r.hasAuthority) text += "//" + r.authority;
  text += r.path;
  if (r.hasQuery) text += "?" + r.query;
  return text;
}

struct Target {
  bool tls = false;
  std::string host;
  std::string port;
  std::string hostPort;
  std::string path;  // with its query
};

// Fills target from an absolute http or https address; returns false for any other scheme, a
// missing authority, user info ('@'), or an empty host or port.
bool ParseTarget(const std::string& url, Target& target) {
  Reference r = Split(url);
  if (!r.hasScheme || (r.scheme != "http" && r.scheme != "https") || !r.hasAuthority) return false;
  target.tls = r.scheme == "https";
  target.hostPort = r.authority;
  if (target.hostPort.find('@') != std::string::npos) return false;
  // The port is split at the last colon only when it lies after any ']', so "[::1]:8080" yields
  // port "8080" while "[::1]" keeps the default.
  std::size_t bracket = target.hostPort.rfind(']');
  std::size_t colon = target.hostPort.rfind(':');
  target.host = target.hostPort;
  target.port = target.tls ? "443" : "80";
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    target.host = target.hostPort.substr(0, colon);
    target.port = target.hostPort.substr(colon + 1);
  }
  // An empty path becomes "/" so the request line always names a path; the query stays after '?'.
  target.path = (r.path.empty() ? "/" : r.path) + (r.hasQuery ? "?" + r.query : "");
  return !target.host.empty() && !target.port.empty();
}

// The answer's head up to its blank line, and whatever of the body came with it.
bool ReadHead(ServerConnection& connection, std::string& head, std::string& rest, std::string& error) {
  std::string received;
  char buffer[16384];
  for (;;) {
    // The blank line is searched in everything received so far, so a terminator split across two
    // receives is still found; the bytes after it begin the body.
    std::size_t end = received.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = received.substr(0, end);
      rest = received.substr(end + 4);
      return true;
    }
    // The size check comes after the search, so a head completed within the last chunk is still
    // accepted.
    if (received.size() > kMaxHeadBytes) {
      error = "the answer's head is over 64 KiB";
      return false;
    }
    std::string why;
    long got = connection.Receive(buffer, sizeof buffer, why);
    if (got <= 0) {
      // Zero means the peer closed before the blank line; a negative count carries the
      // connection's reason.
      error = got < 0 ? "receiving failed (" + why + ")" : "no complete answer";
      return false;
    }
    received.append(buffer, static_cast<std::size_t>(got));
  }
}

// The value of the head's first field of that name (lowercase), trimmed; false without one.
bool HeaderField(const std::string& head, const std::string& name, std::string& value) {
  // Starts after the status line, so it is never taken as a field; each step reads one
  // CRLF-delimited line.
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    std::size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == name) {
      std::size_t begin = line.find_first_not_of(" \t", colon + 1);
      std::size_t last = line.find_last_not_of(" \t");
      // Spaces and tabs are trimmed on both sides; a field with nothing after its colon yields an
      // empty value but still returns true.
      value = begin == std::string::npos ? std::string() : line.substr(begin, last - begin + 1);
      return true;
    }
    start = end;
  }
  return false;
}

bool ParseLength(const std::string& text, std::uint64_t& length) {
  // At most 18 digits keeps the value below 10^18, well inside uint64_t, so the multiply-add
  // cannot overflow; signs, spaces and empty text are refused.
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

// Reads the body of `length` bytes after the `first` bytes that came with the head.
bool ReadBody(ServerConnection& connection, const std::string& address, std::uint64_t length, const std::string& first,
              const BodySink& sink, std::string& error) {
  std::uint64_t received = 0;
  char buffer[65536];
  const char* piece = first.data();
  std::size_t pieceSize = first.size();
  for (;;) {
    // Early bytes beyond the length are cut off: with length 10 and 15 early bytes, only 10 reach
    // the sink and no receive follows.
    if (pieceSize > length - received) pieceSize = static_cast<std::size_t>(length - received);
    if (pieceSize != 0 && !sink(piece, pieceSize)) {
      error = address + ": the transfer was stopped";
      return false;
    }
    received += pieceSize;
    // A zero length returns true at once, without calling the sink or receiving.
    if (received == length) return true;
    std::string why;
    long got = connection.Receive(buffer, sizeof buffer, why);
    if (got <= 0) {
      // An early close or a receive error reports how many of the promised bytes arrived.
      error = address + ": " + std::to_string(received) + " bytes arrived, Content-Length says " +
              std::to_string(length) + (got < 0 ? " (" + why + ")" : "");
      return false;
    }
    piece = buffer;
    pieceSize = static_cast<std::size_t>(got);
  }
}

}  // namespace

std::string ResolveLocation(const std::string& base, const std::string& location) {
  Reference b = Split(base), r = Split(location), t;
  if (r.hasScheme) {
    t = r;
    t.path = RemoveDotSegments(r.path);
  } else {
    t.hasScheme = true;
    t.scheme = b.scheme;
    if (r.hasAuthority) {
      t.hasAuthority = true;
      t.authority = r.authority;
      t.path = RemoveDotSegments(r.path);
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    } else {
      t.hasAuthority = b.hasAuthority;
      t.authority = b.authority;
      if (r.path.empty()) {
        t.path = b.path;
        t.hasQuery = r.hasQuery || b.hasQuery;
        t.query = r.hasQuery ? r.query : b.query;
      } else {
        if (r.path[0] == '/') {
          t.path = RemoveDotSegments(r.path);
        } else {
          std::string merged =
              b.hasAuthority && b.path.empty() ? "/" + r.path : b.path.substr(0, b.path.rfind('/') + 1) + r.path;
          t.path = RemoveDotSegments(merged);
        }
        t.hasQuery = r.hasQuery;
        t.query = r.query;
      }
    }
  }
  return Joined(t);
}

bool HttpFetch(const std::string& url, const AcceptLength& accept, const BodySink& sink, std::string& error,
               const std::string& caFile, int* status) {
  HttpAnswerHead answer;
  bool fetched = HttpFetch(url, accept, sink, answer, error, caFile);
  // status is written whether or not the fetch succeeded; it is 0 when no answer head was read.
  if (status != nullptr) *status = answer.status;
  return fetched;
}

bool HttpFetch(const std::string& url, const AcceptLength& accept, const BodySink& sink, HttpAnswerHead& answer,
               std::string& error, const std::string& caFile) {
  // Reset here and again for each answer, so answer describes only the last head read, or stays
  // empty when none came.
  answer = HttpAnswerHead();
  std::string address = url;
  bool wasTls = false;
  // redirects counts the hops taken so far; each round opens a new connection to the current
  // address.
  for (int redirects = 0;; ++redirects) {
    Target target;
    if (!ParseTarget(address, target)) {
      // Only the first address is the caller's; any later one came from a Location field.
      error = address + (redirects == 0 ? ": only http:// and https:// addresses can be fetched"
                                        : ": a redirect to an address launchers do not follow");
      return false;
    }
    // wasTls remembers the previous hop, so https redirecting to http fails while http to https is
    // allowed.
    if (wasTls && !target.tls) {
      error = address + ": a redirect from https to http, which launchers refuse";
      return false;
    }
    wasTls = target.tls;
    ServerConnection connection;
    if (!connection.Open(target.host, target.port, target.tls, caFile, error)) {
      error = address + ": " + error;
      return false;
    }
    // hostPort keeps any explicit port in the Host field.
    std::string request =
        "GET " + target.path + " HTTP/1.0\r\nHost: " + target.hostPort + "\r\nConnection: close\r\n\r\n";
    std::string head, body;
    if (!connection.SendAll(request)) {
      error = address + ": cannot send the request";
      return false;
    }
    if (!ReadHead(connection, head, body, error)) {
      error = address + ": " + error;
      return false;
    }
    std::string status = head.substr(0, head.find("\r\n"));
    std::size_t space = status.find(' ');
    // The code is the number after the first space: "HTTP/1.1 301 Moved" gives 301. A line without
    // a space gives 0, which neither the redirect nor the 200 branch accepts.
    int code = space == std::string::npos ? 0 : std::atoi(status.c_str() + space + 1);
    answer = HttpAnswerHead();
    answer.status = code;
    answer.statusLine = status;
    HeaderField(head, "content-type", answer.contentType);
    std::string location;
    // A redirect status without a non-empty Location is not followed; it ends below as a non-200
    // answer.
    if (IsRedirect(code) && HeaderField(head, "location", location) && !location.empty()) {
      // With kMaxRedirects at 5, five redirects are followed and a sixth redirect answer fails;
      // the message names the original url.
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
    // Any Transfer-Encoding is refused, whatever its value, before Content-Length is looked at.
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
    // accept runs before any body byte reaches the sink, so a refused length delivers nothing to
    // it.
    if (!accept(length, reason)) {
      error = address + ": " + reason;
      return false;
    }
    return ReadBody(connection, address, length, body, sink, error);
  }
}

bool HttpGet(const std::string& url, std::uint64_t limit, std::string& body, std::string& error,
             const std::string& caFile, int* status) {
  std::string received;
  // The limit is checked against Content-Length, so an over-long body is refused before it reaches
  // the sink.
  auto accept = [limit](std::uint64_t length, std::string& reason) {
    if (length <= limit) return true;
    reason = std::to_string(length) + " bytes, more than the " + std::to_string(limit) + " launchers read";
    return false;
  };
  auto sink = [&received](const char* data, std::size_t size) {
    received.append(data, size);
    return true;
  };
  if (!HttpFetch(url, accept, sink, error, caFile, status)) return false;
  // body changes only on success; on failure it keeps its earlier contents.
  body.swap(received);
  return true;
}
