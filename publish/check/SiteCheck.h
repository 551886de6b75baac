#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "launcher/update/list/ListVerification.h"

// Everything a launcher acts on in a published list, checked the way launchers read it:
// every package (size and hash, the launcher package's contents and version), every
// deletion, every version group. `sign` runs it on the list it is about to sign and
// `verify` on a published site.

struct PackageBytes {
  std::uint64_t size = 0;
  Sha256Digest sha256{};
};

// Where a list's packages are read from: the site folder (by the file name of each
// address) or the server.
class PackageSource {
 public:
  virtual ~PackageSource() = default;
  // Streams the package through SHA-256, as a launcher fetches it: exactly `limit` bytes
  // when `exact`, else at most `limit`; a package of another size is not read. `copyPath`,
  // when not empty, receives the bytes. False with the reason.
  virtual bool Read(const std::string& url, std::uint64_t limit, bool exact, PackageBytes& bytes,
                    const std::string& copyPath, std::string& error) = 0;
  // The site's own file of the package, when the site is a folder.
  virtual bool LocalFile(const std::string& url, std::string& path) = 0;
};

class FolderSource : public PackageSource {
 public:
  explicit FolderSource(const std::string& folder) : folder_(folder) {}
  bool Read(const std::string& url, std::uint64_t limit, bool exact, PackageBytes& bytes, const std::string& copyPath,
            std::string& error) override;
  bool LocalFile(const std::string& url, std::string& path) override;

 private:
  std::string folder_;
  std::map<std::string, PackageBytes> measured_;  // each file is hashed once per run
};

class ServerSource : public PackageSource {
 public:
  // `caFile`: the certificates that vouch for an https server; empty for the system's.
  explicit ServerSource(const std::string& caFile = std::string()) : caFile_(caFile) {}
  bool Read(const std::string& url, std::uint64_t limit, bool exact, PackageBytes& bytes, const std::string& copyPath,
            std::string& error) override;
  bool LocalFile(const std::string&, std::string&) override { return false; }

 private:
  std::string caFile_;
};

struct SiteReport {
  std::vector<std::string> faults;    // a launcher would refuse or misapply something
  std::vector<std::string> warnings;  // works with today's launchers, but worth a look
  int packagesChecked = 0;
};

struct SiteCheckOptions {
  // The folder published at the patches' from tag (verify --old): each patch is applied to it.
  std::string oldFolder;
  // Without it, each patch is applied to the package the list says was published at its from
  // tag (PublishedFromTag.h); a patch without that line is a fault when this is set (sign),
  // else it is only held to its entry's package.
  bool requirePublishedFromTag = false;
  // Where the list came from: an https list whose packages come over plain http is warned of.
  std::string listAddress;
};

// Patch packages (`Patch_<group>`) are checked like the others, and against their entry's
// package: every file a patch brings must be that package's copy. Applied to the from tag's
// files, the result must hold every file of the entry's package. A list that names Stage0
// entries of which no package could be checked is a fault.
void CheckSite(const UpdateListText& list, const std::string& listBytes, PackageSource& source, SiteReport& report,
               const SiteCheckOptions& options = SiteCheckOptions());

// Launchers read a list as bytes in the ANSI code page, or UTF-8 after its byte-order mark; a
// list that begins with any other byte-order mark (UTF-16 or UTF-32 either way round, UTF-7,
// GB 18030's...) is one the tool refuses: `which` names it.
bool HasForeignByteOrderMark(const std::string& listBytes, std::string& which);

// The package size a list's text states, as launchers read it ("1130223"; at most what an
// int holds); false for anything else.
bool ParseLauncherPackageSize(const std::string& text, std::uint64_t& size);
