#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "launcher/update/list/ClientUpdatePlan.h"

// The local record of a game directory (ExpData\Updata.ini): what of the update lists is in
// place there. Entry n's tag once its package is in place, entry n's tag of the deletions once
// the file is deleted, the highest list serial a launcher with a key accepted, and the newest
// root version a launcher with a root took. Nothing else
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

  // The newest root version taken; 0 when none is recorded.
  std::uint64_t NewestRootVersion() const;
  // Raises it to `version`; never lowers it, whatever a later walk along the chain ends at.
  bool RecordNewestRootVersion(std::uint64_t version) const;

 private:
  std::string path_;
};
