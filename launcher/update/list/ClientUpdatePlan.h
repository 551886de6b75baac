#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What one client update check does, decided from the list's `Delete_<group>` and
// `Stage0_<group>` values (read in order "0", "1", ...) and the tags the local record holds
// for the same numbers. Tags are compared byte-wise and case-sensitively: any difference
// means the entry has not been applied.

struct PlannedDeletion {
  int number;        // the entry's key, also its key in the record's `Delete` section
  std::string tag;   // written to the record once the file is deleted
  std::string path;  // relative to the launcher's folder, never leaving it
};

struct PlannedPackage {
  int number;
  std::string url;
  std::string fileName;    // the last part of its address: the name the player is told
  std::int64_t size;       // as the list declares it
  std::string note;        // "n=version": what the record gets once the package is unpacked
  bool hasSha256 = false;  // the list's hash of the package: the download must match it
  std::array<std::uint8_t, 32> sha256{};
  std::string downloadName{};  // the entry's own file in the download folder (number and tag)
  // Not empty: this is the entry's patch package from the tag the record holds, not its
  // full package (see PatchOffers.h).
  std::string patchFrom{};
};

struct ClientUpdatePlan {
  std::vector<PlannedDeletion> deletions;
  std::vector<PlannedPackage> packages;
};

// `recordedDeleteTags[n]` and `recordedStage0Tags[n]` are the record's tags for entry n
// (empty when missing; shorter vectors mean missing). Entries the launcher cannot apply
// safely are left out: a deletion path that would leave the launcher's folder (absolute,
// with a drive, a ".." part), a package whose URL names no local file or whose size is
// missing or not positive (its download could not be bounded).
ClientUpdatePlan PlanClientUpdate(const std::vector<std::string>& deleteValues,
                                  const std::vector<std::string>& recordedDeleteTags,
                                  const std::vector<std::string>& stage0Values,
                                  const std::vector<std::string>& recordedStage0Tags);

// True when a relative path from the list can only name a file inside the launcher's folder.
bool StaysInsideFolder(const std::string& relativePath);

// True when a relative path names what the launcher keeps in its folder: its program, its
// settings file, and ExpData\ (the local record among them). Parts compare as Windows
// compares names: without case, trailing dots and blanks dropped, "/" as a separator, and
// the program's short name "LOGINT~1.EXE" counts too.
bool IsLauncherOwnedPath(const std::string& relativePath);

// The local name of a package: `UrlFileName`'s, when it names a file inside the launcher's
// folder. False for a URL that does not begin with "http://", "https://" or "ftp://", that ends with
// "/", or whose last part is no plain file name.
bool PackageFileName(const std::string& url, std::string& fileName);

// "n=version" of a queued package.
std::string PackageNote(int number, const std::string& version);
// Splits a note at its first "="; false when there is none or it comes first.
bool SplitPackageNote(const std::string& note, std::string& key, std::string& value);
