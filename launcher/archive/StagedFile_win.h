#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/archive/ExtractionFailure.h"
#include "launcher/base/OwnFolder_win.h"
#include "winlib/Handles_win.h"

// A file being unpacked, written in a staging folder on its destination's volume and moved
// over its destination once whole; until then the game never sees it. A file whose folder this run created has
// nothing to replace and is written under its own name instead, which spares a create
// and a move per file. Closed and deleted when it was not put in place.
class StagedFile {
 public:
  explicit StagedFile(ExtractionFailure& failure) : failure_(failure) {}
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // False (and the failure recorded) when an existing destination must not be replaced: a
  // folder, a read-only, hidden or system file. A file another program holds open fails
  // PutInPlace instead.
  static bool DestinationReplaceable(const std::wstring& destination, ExtractionFailure& failure);

  // Creates the file under its own name, failing if anything is already there (another
  // item of the same name, in any case); the caller then stages it. Records no failure.
  bool CreateInPlace(const std::wstring& destination);

  // `destination` and `bytesLeft` only describe a failure to the player.
  bool Write(const unsigned char* data, std::size_t size, const std::wstring& destination, std::uint64_t bytesLeft);
  // When it was staged, moves it over its destination; then closes it.
  bool PutInPlace(const std::wstring& destination, std::uint64_t bytesLeft);

 private:
  friend class StagingFolders;
  ExtractionFailure& failure_;
  winlib::UniqueFileHandle handle_;
  std::wstring path_;  // as handed to the system
  bool inPlace_ = false;
};

// The folders that hold staged files ("~ltunpack"): one below the target, and one on each
// other volume a destination lies on (a folder of the game linked to another disk), at the
// topmost folder of the target's tree on that volume, since a file moves into place only
// within its volume. Each is made when its first file is staged; the ones on other volumes
// are listed in the target's first, so that a later start finds what a killed run left.
// A staging folder is never a link: one found in its place fails the extraction, and nothing
// is written through it. Remove deletes them once they are empty.
class StagingFolders {
 public:
  StagingFolders(std::wstring target, ExtractionFailure& failure);
  // A new staged file for `destination` (a full path whose folder exists).
  bool Create(StagedFile& file, const std::wstring& destination, std::uint64_t bytesLeft);
  void Remove();

 private:
  struct Folder {
    std::wstring path;  // full path with its closing "\"
    unsigned long volume;
    bool made;
    OwnFolder hold;  // held from when it is made, never through a link
  };
  // The volume of an existing folder; false when the system cannot tell.
  bool VolumeOf(const std::wstring& folder, unsigned long& volume);
  // The staging folder for files of `folder`, made as needed; null (failure recorded) when
  // it cannot be had.
  Folder* FolderFor(const std::wstring& folder, std::uint64_t bytesLeft);
  bool Make(Folder& folder, std::uint64_t bytesLeft);
  bool ListInLedger(const std::wstring& path, std::uint64_t bytesLeft);

  std::wstring target_;  // full path without its closing "\"
  ExtractionFailure& failure_;
  bool targetVolumeKnown_ = false;
  std::vector<Folder> folders_;  // the target's first
  std::unordered_map<std::wstring, unsigned long> volumes_;
  unsigned serial_;
};
