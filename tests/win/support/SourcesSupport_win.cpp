/*
 * Finds the helper servers that the test scripts started, using the port files they write, and
 * reads the access log of a caching edge. Paths are Linux paths, seen through Wine's Z: drive.
 */
#include "SourcesSupport_win.h"

#include "TestFiles_win.h"
#include "UpdateTestSupport_win.h"

namespace {

// A Linux path as Wine shows it, through drive Z:.
std::string Seen(const std::string& path) {
  std::string seen = "Z:" + path;
  for (char& c : seen) {
    if (c == '/') c = '\\';
  }
  return seen;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string SiteMirror(const std::string& name) {
  std::string port;
  if (!ReadWholeFile(OperatorSitePath("mirror-" + name + "-port"), port)) return std::string();
  return "http://127.0.0.1:" + Trimmed(port);
}

CachingEdge::CachingEdge(const std::string& folder) : folder_(Seen(folder)) {
  std::string port;
  // The address stays empty, and Ready false, when the port file is missing or blank.
  if (ReadWholeFile(folder_ + "\\port", port) && !Trimmed(port).empty()) address_ = "http://127.0.0.1:" + Trimmed(port);
}

std::vector<std::string> CachingEdge::Requests(const std::string& token) const {
  std::string bytes;
  std::vector<std::string> lines;
  // The log is read again on every call, so newer requests show up.
  ReadWholeFile(folder_ + "\\access.log", bytes);
  std::size_t begin = 0;
  // Only lines ending in '\n' are taken, so a last line that is still being written is left out.
  for (std::size_t end; (end = bytes.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = bytes.substr(begin, end - begin);
    if (line.find(token) != std::string::npos) lines.push_back(line);
  }
  return lines;
}
