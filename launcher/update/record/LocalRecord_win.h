#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

// The local record of a game directory (ExpData\Updata.ini): what of the update lists is in
// place there. Entry n's tag once its package is in place, entry n's tag of the deletions once
// the file is deleted, the highest list serial a launcher with a key accepted, the newest root
// version a launcher with a root took, and the patch packages that failed under the list
// accepted last (so that the next start does not fetch them again). Nothing else
// reads or writes the file; it is an INI file read and written through the profile-file
// functions, as the game directory has always kept it.
class LocalRecord final : public RecordedTags {
 public:
  explicit LocalRecord(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // Empty when none is recorded.
  std::string PackageTag(int number) const override;
  std::string DeletionTag(int number) const override;
  // From now on entry `number` counts as applied at `tag` (as deleted, for a deletion).
  bool RecordPackage(int number, const std::string& tag) const;
  bool RecordDeletion(int number, const std::string& tag) const;

  // The highest list serial accepted; false when none is recorded or the text is no serial.
  bool HighestSerial(std::uint64_t& serial) const;
  bool RecordHighestSerial(std::uint64_t serial) const;

  // A list was accepted; `listDigest` tells it from any other (the SHA-256 of its bytes). When
  // it is not the list the failed patches were recorded under, they are forgotten: a new list
  // may offer them anew. Nothing is written while no patch failed.
  void ListAccepted(const std::string& listDigest) const;
  // The download names of the patch packages that failed under the list accepted last.
  std::vector<std::string> FailedPatches() const;
  // The patch package `downloadName` failed under the list of `listDigest` (`why` is for
  // whoever reads the file); false when no list is named or the file cannot be written.
  bool RecordFailedPatch(const std::string& listDigest, const std::string& downloadName, const std::string& why) const;

  // The newest root version taken; 0 when none is recorded.
  std::uint64_t NewestRootVersion() const;
  // Raises it to `version`; never lowers it, whatever a later walk along the chain ends at.
  bool RecordNewestRootVersion(std::uint64_t version) const;

 private:
  std::string path_;
};
