#pragma once

#include <string>

// The launcher's own temporary files carry these names, so a later start can tell what a
// killed run left behind from the game's files and remove just that.

// A download in progress: the target's full path plus this suffix, beside the target.
constexpr char kDownloadPartSuffix[] = ".ltpart";
// Unpacked files wait in this folder of the extraction target until they are whole.
constexpr char kExtractStagingFolder[] = "~ltunpack";

inline bool IsDownloadPartName(const std::string& fileName) {
  const std::size_t n = sizeof kDownloadPartSuffix - 1;
  return fileName.size() > n && fileName.compare(fileName.size() - n, n, kDownloadPartSuffix) == 0;
}
