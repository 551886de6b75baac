#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "launcher/archive/ExtractionFailure.h"

// Creates the folders along destinations during one extraction, remembering what it made
// or found so that the next file in the same folder costs no system call.
class FolderMaker {
 public:
  explicit FolderMaker(ExtractionFailure& failure) : failure_(failure) {}

  // Every folder along the full path `path` (what follows its last "\" is a file name and
  // is not created). A file where a folder belongs fails. `bytesLeft` is reported when the
  // disk is full.
  bool MakeFoldersOf(const std::wstring& path, std::uint64_t bytesLeft);

  // Whether the folder holding `path` was created by this run: nothing in it can be in the
  // way of a file, so the file needs no probe.
  bool MadeFolderOf(const std::wstring& path) const;

  // Whether MakeFoldersOf(path) would find every folder already made or met (and make none).
  bool KnowsFoldersOf(const std::wstring& path) const;

 private:
  ExtractionFailure& failure_;
  std::unordered_set<std::wstring> known_;
  std::unordered_set<std::wstring> made_;
};
