/*
 * Turns the launcher's list-address setting and a list's [Mirrors] section into the servers a
 * package may come from. Addresses are split, trimmed and cut to their download server's root.
 * AddCopy deduplicates them by comparing scheme and host without regard to case, and caps them at
 * kMaxPackageCopies. PackageAddresses then rewrites a package URL that starts with the origin to
 * the same path on each copy.
 */
#include "launcher/update/list/PackageSources.h"

#include <cstring>

#include "launcher/update/list/UpdateListText.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Where "scheme://host[:port]" ends: at the first "/", "?" or "#" after the scheme.
std::size_t AuthorityEnd(const std::string& address) {
  std::size_t start = address.find("://");
  if (start == std::string::npos) return std::string::npos;
  std::size_t end = address.find_first_of("/?#", start + 3);
  return end == std::string::npos ? address.size() : end;
}

// `address` begins with `server`, followed by "/": scheme and host without regard to case.
bool BeginsWithServer(const std::string& address, const std::string& server) {
  if (server.empty() || address.size() <= server.size() || address[server.size()] != '/') return false;
  std::size_t authority = AuthorityEnd(server);
  if (authority == std::string::npos) return false;
  for (std::size_t i = 0; i < server.size(); ++i) {
    bool same = i < authority ? Lower(address[i]) == Lower(server[i]) : address[i] == server[i];
    if (!same) return false;
  }
  return true;
}

bool SameServer(const std::string& a, const std::string& b) {
  // Appending "/" to an address of the same length reuses the prefix test as a full comparison.
  return a.size() == b.size() && BeginsWithServer(a + "/", b);
}

std::string WithoutTrailingSlash(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

void AddCopy(PackageSources& sources, const std::string& copy) {
  // A copy equal to the origin or to an earlier copy is skipped, and past the cap new ones are
  // dropped, so whatever is added first wins.
  if (SameServer(copy, sources.origin)) return;
  for (const std::string& known : sources.copies) {
    if (SameServer(copy, known)) return;
  }
  if (sources.copies.size() < kMaxPackageCopies) sources.copies.push_back(copy);
}

}  // namespace

std::vector<std::string> SplitListAddresses(const std::string& setting) {
  std::vector<std::string> addresses;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = setting.find(';', start);
    std::string one = Trim(setting.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!one.empty()) addresses.push_back(one);
    if (end == std::string::npos) return addresses;
    start = end + 1;
  }
}

bool IsServerAddress(const std::string& address) {
  std::size_t scheme = StartsWithNoCase(address, "http://") ? 7 : StartsWithNoCase(address, "https://") ? 8 : 0;
  if (scheme == 0) return false;
  std::size_t authority = AuthorityEnd(address);
  if (authority <= scheme) return false;
  // No blanks or controls: the address goes into a request line as it is.
  for (char c : address) {
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  return true;
}

std::string DownloadServerOf(const std::string& listAddress) {
  const std::size_t pathLength = std::strlen(kListPathOnServer);
  std::size_t authority = AuthorityEnd(listAddress);
  if (authority == std::string::npos) return listAddress;
  // For an address ending in kListPathOnServer, everything before that path is kept, including any
  // prefix path; for any other address, only the authority is kept.
  if (listAddress.size() >= authority + pathLength &&
      listAddress.compare(listAddress.size() - pathLength, pathLength, kListPathOnServer) == 0) {
    return listAddress.substr(0, listAddress.size() - pathLength);
  }
  return listAddress.substr(0, authority);
}

// The scratch sources have an empty origin, which never matches, so AddCopy here only deduplicates
// and caps.
std::vector<std::string> ReadMirrors(const UpdateListText& list) {
  PackageSources read;
  for (const std::string& value : list.NumberedValues(kMirrorsSection)) {
    std::string mirror = WithoutTrailingSlash(Trim(value));
    if (IsServerAddress(mirror)) AddCopy(read, mirror);
  }
  return read.copies;
}

PackageSources SourcesOf(const std::vector<std::string>& listAddresses, const std::vector<std::string>& mirrors) {
  PackageSources sources;
  // With no addresses the origin stays empty, so PackageAddresses offers each package only its own
  // URL.
  if (listAddresses.empty()) return sources;
  sources.origin = WithoutTrailingSlash(DownloadServerOf(listAddresses.front()));
  for (const std::string& mirror : mirrors) AddCopy(sources, mirror);
  for (std::size_t i = 1; i < listAddresses.size(); ++i) {
    std::string server = WithoutTrailingSlash(DownloadServerOf(listAddresses[i]));
    if (IsServerAddress(server)) AddCopy(sources, server);
  }
  return sources;
}

std::vector<std::string> PackageAddresses(const std::string& url, const PackageSources& sources) {
  std::vector<std::string> addresses{url};
  if (!BeginsWithServer(url, sources.origin)) return addresses;
  const std::string rest = url.substr(sources.origin.size());
  for (const std::string& copy : sources.copies) addresses.push_back(copy + rest);
  return addresses;
}
