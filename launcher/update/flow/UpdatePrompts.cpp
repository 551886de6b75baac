/*
 * Formats text for update prompts. DriveName gives the drive or network share a path lies on.
 * ByteCountText gives a byte count rounded up to whole KB, or to MB or GB with one decimal. Both
 * are plain functions that share no state.
 */
#include "launcher/update/flow/UpdatePrompts.h"

#include <cwchar>
#include <cwctype>

std::wstring DriveName(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':' && std::iswalpha(path[0])) {
    return std::wstring(1, static_cast<wchar_t>(std::towupper(path[0]))) + L":";
  }
  // A UNC path keeps "\\server\share" up to the backslash after the share. With no such backslash,
  // npos makes substr take the rest of the path, and with no backslash after the server either,
  // the whole path is returned.
  if (path.compare(0, 2, L"\\\\") == 0) {
    std::size_t server = path.find(L'\\', 2);
    std::size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    return path.substr(0, share);
  }
  return std::wstring();
}

std::wstring ByteCountText(unsigned long long bytes) {
  constexpr unsigned long long kKilo = 1024;
  constexpr unsigned long long kMega = kKilo * 1024;
  constexpr unsigned long long kGiga = kMega * 1024;
  wchar_t text[32];
  if (bytes < kMega) {
    // Below 1 MiB whole kilobytes are shown, rounded up: 1 byte shows as "1 KB" and 0 bytes as "0
    // KB".
    std::swprintf(text, 32, L"%llu KB", (bytes + kKilo - 1) / kKilo);
  } else {
    // Below 1 GiB the unit is MB, otherwise GB. Example: 1,600,000 bytes gives (16,000,000 +
    // 1,048,575) / 1,048,576 = 16 tenths, shown as "1.6 MB".
    unsigned long long unit = bytes < kGiga ? kMega : kGiga;
    // Tenths of the unit, rounded up.
    unsigned long long tenths = (bytes * 10 + unit - 1) / unit;
    std::swprintf(text, 32, L"%llu.%llu %ls", tenths / 10, tenths % 10, unit == kMega ? L"MB" : L"GB");
  }
  return text;
}
