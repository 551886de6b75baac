#pragma once

#include <string>
#include <vector>

// The other sources of the tests of many sources: the operator site's mirrors
// (tests/support/operator_site.py) and the caching edges (tests/support/caching_edge.sh).

// "http://127.0.0.1:<port>" of a mirror of the site's download server: "healthy", "slow"
// (256 KB/s per connection) or "lying" (serves mirror-lying/ and an HTML page for *-html.7z).
std::string SiteMirror(const std::string& name);

// A caching edge the tests started, by the folder it runs in (a Linux path).
class CachingEdge {
 public:
  explicit CachingEdge(const std::string& folder);
  bool Ready() const { return !address_.empty(); }
  // "http://127.0.0.1:<port>": the edge in front of the download server.
  const std::string& Address() const { return address_; }
  // The lines of its access log (one per request, with its verdict: TCP_MISS/200, TCP_HIT/200,
  // ...) that hold `token`.
  std::vector<std::string> Requests(const std::string& token) const;

 private:
  std::string folder_;
  std::string address_;
};
