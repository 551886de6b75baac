#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A plain GET as the launcher's WinInet calls make it, over "http://" or "https://" (TLS, the
// server's certificate checked against the system's trust store, or against the certificates
// of `caFile` for a private authority): up to five redirects are followed, never from https
// to http, then status 200 and a Content-Length are required and the body must match it.

// Whether a body of `length` bytes may be read; false with a reason leaves it unread.
using AcceptLength = std::function<bool(std::uint64_t length, std::string& reason)>;
// Receives the body piece by piece; false stops the transfer.
using BodySink = std::function<bool(const char* data, std::size_t size)>;

// `caFile`, when given, is the only trust for https; `status`, when given, receives the last
// answer's status (0 when none came).
bool HttpFetch(const std::string& url, const AcceptLength& accept, const BodySink& sink, std::string& error,
               const std::string& caFile = std::string(), int* status = nullptr);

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
               std::string& error, const std::string& caFile = std::string());

// A small body whole: at most `limit` bytes.
bool HttpGet(const std::string& url, std::uint64_t limit, std::string& body, std::string& error,
             const std::string& caFile = std::string(), int* status = nullptr);

// Where a redirect's Location leads from `base`: the reference resolved against it as
// RFC 3986 resolves one (dot segments removed, the fragment dropped).
std::string ResolveLocation(const std::string& base, const std::string& location);
