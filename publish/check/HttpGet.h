#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A plain HTTP/1.0 GET as the launcher's WinInet calls make it: up to five redirects are
// followed (http:// to http:// only), then status 200 and a Content-Length are required and
// the body must match it.

// Whether a body of `length` bytes may be read; false with a reason leaves it unread.
using AcceptLength = std::function<bool(std::uint64_t length, std::string& reason)>;
// Receives the body piece by piece; false stops the transfer.
using BodySink = std::function<bool(const char* data, std::size_t size)>;

bool HttpFetch(const std::string& url, const AcceptLength& accept, const BodySink& sink, std::string& error);

// What the last answer of a fetch said of itself (after any redirect).
struct HttpAnswerHead {
  int status = 0;  // 0 when no answer came
  std::string statusLine;
  std::string contentType;
  bool hasLength = false;
  std::uint64_t length = 0;
};
// The same fetch, telling the caller the answer's head, whatever its status.
bool HttpFetch(const std::string& url, const AcceptLength& accept, const BodySink& sink, HttpAnswerHead& answer,
               std::string& error);

// A small body whole: at most `limit` bytes.
bool HttpGet(const std::string& url, std::uint64_t limit, std::string& body, std::string& error);

// Where a redirect's Location leads from `base`: an absolute address as it is, a path from
// the root or a relative path against the base's host and folder.
std::string ResolveLocation(const std::string& base, const std::string& location);
