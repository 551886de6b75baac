#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "launcher/base/Sha256Digest.h"

// What one client update check does, decided from the list's `Delete_<group>` and
// `Stage0_<group>` values (read in order "0", "1", ...) and the tags the local record holds
// for the same numbers. Tags are compared byte-wise and case-sensitively: any difference
// means the entry has not been applied.

// What the local record holds for the list's entries (the record room reads it): entry n's
// tag once its package was unpacked, or once its deletion was done; empty when none is.
class RecordedTags {
 public:
  virtual std::string PackageTag(int number) const = 0;
  virtual std::string DeletionTag(int number) const = 0;

 protected:
  ~RecordedTags() = default;
};

struct PlannedDeletion {
  int number;        // the entry's key, also its key in the record's deletions
  std::string tag;   // recorded once the file is deleted
  std::string path;  // relative to the launcher's folder, never leaving it
};

// One file a list entry can be fetched as.
struct PackageFile {
  std::string url;
  // The name the player is told (PackageShownName); never the name of a file on disk.
  std::string fileName;
  // The size the list gives (0 when it gives none above 0). Exact only where the list's hash
  // vouches for the file: the download must then be this long. Otherwise a hint for the
  // progress and the disk check, and the download is held to what its server announces.
  std::int64_t size = 0;
  // The list's hash of it: the download must match it.
  std::optional<Sha256Digest> sha256;

  // The size the download is held to: the list's where its hash vouches for it, else none (0).
  std::int64_t ExactSize() const { return sha256 ? size : 0; }
};

// A patch package the list offers for an entry: it brings the entry from the tag the record
// holds (`fromTag`) to the entry's own tag. The entry's full package stays the way forward
// whenever the patch cannot be fetched or applied.
struct PatchOffer {
  std::string fromTag;
  PackageFile file;
};

// One `Stage0_<group>` entry to bring in place, whole from the list to the record.
struct PlannedPackage {
  int number = 0;
  std::string tag;  // what the record gets once the package is in place
  PackageFile full;
  // The patch fetched and applied instead of the full package, when the list offers one
  // from the tag the record holds and it has not failed in this run.
  std::optional<PatchOffer> patch;

  bool IsPatch() const { return patch.has_value(); }
  // What is downloaded for the entry: its patch, or its full package.
  const PackageFile& Fetched() const { return patch ? patch->file : full; }
  // The name it is downloaded under (see DownloadNames.h).
  std::string DownloadName() const;
};

struct ClientUpdatePlan {
  std::vector<PlannedDeletion> deletions;
  std::vector<PlannedPackage> packages;
};

// Entries the launcher cannot apply safely are left out: a deletion path that would leave
// the launcher's folder (absolute, with a drive, a ".." part) or names what the launcher
// keeps there (LauncherFiles.h), a package whose address the launcher does not fetch. A
// package's size need not be usable: without the list's hash it only feeds the progress and
// the disk check.
ClientUpdatePlan PlanClientUpdate(const std::vector<std::string>& deleteValues,
                                  const std::vector<std::string>& stage0Values, const RecordedTags& record);

// True when a relative path from the list can only name a file inside the launcher's folder.
bool StaysInsideFolder(const std::string& relativePath);

// The local name of a package on the operator's site: `UrlFileName`'s, when it names a file
// inside a folder. False for a URL that does not begin with "http://", "https://" or "ftp://",
// that ends with "/", or whose last part is no plain file name.
bool PackageFileName(const std::string& url, std::string& fileName);

// The name the player is told a package is: the last part of its address, or the whole
// address when that part is empty. False for an address the launcher does not fetch (one
// that does not begin with "http://", "https://" or "ftp://"). Downloads are stored under
// names of their own (DownloadNames.h), so any last part will do: "a|b.7z" too.
bool PackageShownName(const std::string& url, std::string& name);

class UpdateListText;

// The list's side of a client update check for a version group: its deletions and packages
// against the record's tags, each package held to the list's hash of it, and the patches the
// list offers in place of full packages, but for those whose download names are in
// `givenUpPatches` (patches that failed in this run). With `keyBuiltIn`, packages and patches
// the signed list gives no hash of are left out; with or without it, so are those whose hash
// comes without a size above 0 (a hash makes the size exact). `refused` names their addresses.
struct ClientUpdateReading {
  ClientUpdatePlan plan;
  std::vector<std::string> refused;
};
ClientUpdateReading ReadClientUpdatePlan(const UpdateListText& list, const RecordedTags& record,
                                         const std::string& group, bool keyBuiltIn,
                                         const std::vector<std::string>& givenUpPatches);
