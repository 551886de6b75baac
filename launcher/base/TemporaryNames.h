#pragma once

#include <string>

// The launcher's own files in the game directory carry these names, so a later start can
// tell what a run left behind from the game's files and keep or remove just that.

// A download in progress: the target's full path plus this suffix, beside the target.
constexpr char kDownloadPartSuffix[] = ".ltpart";
// A second fetch of a download's rest from another source, racing a slow one: the target's
// full path plus this suffix (its own part beside it while it comes).
constexpr char kDownloadRaceSuffix[] = ".ltrace";
// What a download knows of itself beside its part or its whole file: the answer that began
// the part (to resume it in a later run), or the digest of the whole file.
constexpr char kDownloadInfoSuffix[] = ".ltinfo";
// Downloaded packages wait in this folder of the game directory until they are unpacked.
constexpr char kDownloadFolder[] = "~ltdownload";
// Unpacked files wait in this folder of the extraction target until they are whole.
constexpr char kExtractStagingFolder[] = "~ltunpack";
// A file of that folder naming the staging folders the run made on other volumes, one full
// path (UTF-8) a line: each is made only after its line was written.
constexpr char kStagingLedgerName[] = "volumes.txt";
// The second stage of a self-update copies itself beside the old launcher under a name of
// GetTempFileName's with this prefix ("ltu1A2B.tmp").
constexpr char kSelfUpdateCopyPrefix[] = "ltu";

inline bool EndsWithSuffix(const std::string& fileName, const char* suffix) {
  const std::size_t n = std::char_traits<char>::length(suffix);
  return fileName.size() > n && fileName.compare(fileName.size() - n, n, suffix) == 0;
}

inline bool IsDownloadPartName(const std::string& fileName) { return EndsWithSuffix(fileName, kDownloadPartSuffix); }

// "ltu" + one to four hex digits + ".tmp", as GetTempFileName names it (any case).
inline bool IsSelfUpdateCopyName(const std::string& fileName) {
  const std::size_t prefix = sizeof kSelfUpdateCopyPrefix - 1;
  if (fileName.size() < prefix + 5 || fileName.size() > prefix + 8) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < prefix; ++i) {
    if (lower(fileName[i]) != kSelfUpdateCopyPrefix[i]) return false;
  }
  std::size_t dot = fileName.size() - 4;
  for (std::size_t i = prefix; i < dot; ++i) {
    char c = lower(fileName[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return lower(fileName[dot + 1]) == 't' && lower(fileName[dot + 2]) == 'm' && lower(fileName[dot + 3]) == 'p' &&
         fileName[dot] == '.';
}
