#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/base/Sha256Digest.h"
#include "publish/check/SiteCheck.h"

class UpdateListText;

// Mirrors are full copies of the operator's download server: launchers fetch a package from
// a mirror at the package's address with the origin's beginning replaced by the mirror's.
// A mirror is checked as launchers would use it: its list against the origin's, and every
// package the list names, fetched whole and hashed.

// A package every mirror has to hold as the origin does.
struct PublishedFile {
  std::string what;  // how the report names it ("Stage0_All entry 0", "the launcher package")
  std::string url;   // its address at the origin
  std::uint64_t size = 0;
  Sha256Digest sha256{};
};

// The packages of a list (every entry of every Stage0 and Patch section, every patch offer of
// every Patches section, the launcher package)
// with the size and digest a copy must have: the list's hash where it gives one, else that of
// the reference's own copy (the site folder's, or the origin server's). A package whose size
// or bytes cannot be told is a fault.
void ListPublishedFiles(const UpdateListText& list, PackageSource& reference, std::vector<PublishedFile>& files,
                        std::vector<std::string>& faults);

// Where mirrors are compared with: the origin's address, the list's path below it, and the
// list (and signature, empty when none) it publishes.
struct OriginCopy {
  std::string origin;
  std::string listPath;
  std::string listBytes;
  std::string signatureBytes;
};

struct MirrorReport {
  std::vector<std::string> faults;
  int filesChecked = 0;
  // Package bytes that came from the mirror, and how long they took.
  std::uint64_t bytes = 0;
  double seconds = 0;
};

// Checks one mirror: a list that is not the origin's (an older serial, or other bytes), a
// missing package, one of the wrong size or with other bytes, an HTML page answered with 200,
// anything else a server may answer instead of the file. `caFile`: the certificates that
// vouch for an https mirror; empty for the system's. Without `withList` the mirror's list is
// not looked at (the packages are checked before the list goes out).
void CheckMirror(const std::string& mirror, const OriginCopy& origin, const std::vector<PublishedFile>& files,
                 const std::string& caFile, bool withList, MirrorReport& report);
