#pragma once

#include <array>
#include <cstdint>
#include <string>

// What a kept download knows of itself, in a small text file beside its part or its whole
// file, so that a later run can go on with it: the address it came from, the whole file's
// length, the validator of the answer that began the part (ETag or Last-Modified) and, once
// the whole file was checked, its SHA-256. Lines "key=value", CR LF.
struct DownloadInfo {
  std::string url;
  std::int64_t length = 0;
  std::string validator;
  bool whole = false;  // the bytes were checked whole: `sha256` is their digest
  std::array<std::uint8_t, 32> sha256{};
};

std::string FormatDownloadInfo(const DownloadInfo& info);
// False for text that is not such a file (missing or malformed lines, a length below 1, a
// part without a validator): it is then worth nothing.
bool ParseDownloadInfo(const std::string& text, DownloadInfo& info);

// Whether a kept download serves an item: the same address, the declared size when one
// was given (0: none), the list's digest when it gives one (null: none).
bool DownloadInfoFits(const DownloadInfo& info, const std::string& url, std::int64_t declaredSize,
                      const std::uint8_t* expectedSha256);
