#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/archive/ExtractionFailure.h"
#include "winlib/Handles_win.h"

// A file being unpacked, written in the staging folder and moved over its destination once
// whole; until then the game never sees it. A file whose folder this run created has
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
  friend class StagingFolder;
  ExtractionFailure& failure_;
  winlib::UniqueFileHandle handle_;
  std::wstring path_;  // as handed to the system
  bool inPlace_ = false;
};

// The one folder below the target that holds staged files ("~ltunpack"), so that a later
// start finds what a killed run left in one place. Made when the first file is staged (its
// parent, the target, exists by then); Remove deletes it once it is empty.
class StagingFolder {
 public:
  StagingFolder(std::wstring folder, ExtractionFailure& failure);
  bool Create(StagedFile& file, std::uint64_t bytesLeft);
  void Remove();

 private:
  std::wstring folder_;  // full path with its closing "\"
  ExtractionFailure& failure_;
  bool made_ = false;
  unsigned serial_;
};
