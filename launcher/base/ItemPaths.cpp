/*
 * Checks item names from archives, lists and patch manifests part by part and turns accepted ones
 * into target-relative, full and long-form paths. ANSI names go through IsSafeItemName, whose
 * lead-byte test keeps double-byte characters whole. Wide names go through ItemRelativePath, which
 * GamePackagePath and its UTF-8 form share. Both apply the same part rules: refused characters,
 * parts made only of dots and spaces, and device names.
 */
#include "launcher/base/ItemPaths.h"

#include <cstring>
#include <type_traits>

#include "launcher/base/LauncherFiles.h"

namespace {

// Windows opens a device for these whatever extension follows and ignores trailing blanks.
template <typename Text>
bool IsDeviceName(const Text& part) {
  // Example: "nul .txt" keeps "nul ", loses the blank and matches NUL, so it opens the device.
  Text base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::string upper;
  for (auto c : base) {
    unsigned long code = static_cast<typename std::make_unsigned<typename Text::value_type>::type>(c);
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code > 0xFF) return false;
    upper += static_cast<char>(code);
  }
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (upper == device) return true;
  }
  if (upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0)) {
    unsigned char digit = static_cast<unsigned char>(upper[3]);
    // 1-9 and the superscripts 1, 2, 3 (the same code points in Unicode and the Western code pages).
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  }
  return false;
}

template <typename Text>
bool IsRealPartName(const Text& part) {
  if (part.empty()) return false;
  for (auto c : part) {
    // The first character other than a dot or a space settles the answer.
    if (c != '.' && c != ' ') return !IsDeviceName(part);
  }
  return false;  // ".", "..", ". ." and the like
}

bool IsRefusedCharacter(unsigned long c) {
  // Bytes from 0x80 up are never looked up, so multibyte text passes; a zero is refused by the
  // first test.
  return c < 0x20 || (c < 0x80 && std::strchr(":*?\"<>|", static_cast<int>(c)) != nullptr);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool SameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i] >= L'A' && a[i] <= L'Z' ? a[i] - L'A' + L'a' : a[i];
    wchar_t y = b[i] >= L'A' && b[i] <= L'Z' ? b[i] - L'A' + L'a' : b[i];
    if (x != y) return false;
  }
  return true;
}

// The length of the root of a full path: "C:\", "\\server\share\", "\\?\C:\",
// "\\?\UNC\server\share\"; 0 for anything else.
std::size_t RootLength(const std::wstring& path) {
  std::size_t start = 0;
  bool share = false;
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    start = 8;
    share = true;
  } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
    start = 4;
  } else if (path.compare(0, 2, L"\\\\") == 0) {
    start = 2;
    share = true;
  }
  if (!share) {
    // The drive letter itself is not checked, only the ":" and "\" after it; "C:" without a "\"
    // gives 0.
    return path.size() >= start + 3 && path[start + 1] == L':' && path[start + 2] == L'\\' ? start + 3 : 0;
  }
  std::size_t server = path.find(L'\\', start);
  if (server == std::wstring::npos) return 0;
  std::size_t shareEnd = path.find(L'\\', server + 1);
  // The length includes the "\" after the share name, so "\\server\share" alone has no root.
  return shareEnd == std::wstring::npos ? 0 : shareEnd + 1;
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF) as UTF-16 units,
// whatever the width of wchar_t, so that part lengths count as Windows counts them.
bool Utf16FromUtf8(const std::string& text, std::wstring& wide) {
  wide.clear();
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A length of 0 marks a continuation byte, or a lead byte from 0xF8 up, in the lead position.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    unsigned long point = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms fall below the smallest value for their length: C0 80 gives 0, which is under
    // 0x80.
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    if (point >= 0x10000) {
      point -= 0x10000;
      // Example: U+1F600 minus 0x10000 is 0xF600, giving the units D83D and DE00.
      wide += static_cast<wchar_t>(0xD800 + (point >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(point);
    }
    i += length;
  }
  return true;
}

}  // namespace

void ReplaceForwardSlashes(std::string& name) {
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
}

bool IsSafeItemName(const std::string& name, LeadByteTest isLeadByte) {
  if (name.empty() || name[0] == '\\') return false;
  std::string part;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // A lead byte takes the next byte with it untested, so a trail byte of 0x5C or 0x7C neither
    // splits the part nor is refused. A lead byte in the last position is tested as a plain byte.
    if (isLeadByte(c) && i + 1 < name.size()) {
      part += name[i];
      part += name[++i];
      continue;
    }
    if (c == '\\') {
      // An empty part here also refuses doubled and trailing "\".
      if (!IsRealPartName(part)) return false;
      part.clear();
      continue;
    }
    if (IsRefusedCharacter(c)) return false;
    part += name[i];
  }
  return IsRealPartName(part);
}

bool ItemRelativePath(const std::wstring& stored, const std::vector<std::wstring>& reservedFolders,
                      std::wstring& relative, bool isDirectory) {
  relative.clear();
  // One leading separator is skipped; a second one is caught below as a share or device path.
  std::size_t start = !stored.empty() && IsSeparator(stored[0]) ? 1 : 0;
  std::size_t end = stored.size();
  if (isDirectory && end > start && IsSeparator(stored[end - 1])) --end;
  if (start >= end || IsSeparator(stored[start])) return false;
  std::wstring part;
  // The loop runs through i == end, so the last part is checked like the others.
  for (std::size_t i = start; i <= end; ++i) {
    if (i < end && !IsSeparator(stored[i])) {
      if (IsRefusedCharacter(static_cast<unsigned long>(stored[i]))) return false;
      part += stored[i];
      continue;
    }
    if (!IsRealPartName(part)) return false;
    while (part.back() == L'.' || part.back() == L' ') part.pop_back();
    if (part.size() > kPartMaxUnits) return false;
    if (relative.empty()) {
      for (const std::wstring& reserved : reservedFolders) {
        if (SameIgnoringAsciiCase(part, reserved)) return false;
      }
    }
    if (!relative.empty()) relative += L'\\';
    relative += part;
    part.clear();
  }
  return true;
}

PackagePath GamePackagePath(const std::wstring& stored, std::wstring& relative, bool isDirectory) {
  if (!ItemRelativePath(stored, std::vector<std::wstring>(), relative, isDirectory)) return PackagePath::Unsafe;
  return IsLauncherOwnedPath(relative) ? PackagePath::LauncherOwned : PackagePath::Usable;
}

PackagePath GamePackagePathUtf8(const std::string& stored, std::wstring& relative) {
  std::wstring wide;
  if (!Utf16FromUtf8(stored, wide)) {
    relative.clear();
    return PackagePath::Unsafe;
  }
  return GamePackagePath(wide, relative);
}

std::wstring ItemDestination(const std::wstring& target, const std::wstring& relative, bool isDirectory) {
  // Example: "D:\Game" and the folder item "data" give "D:\Game\data\".
  std::wstring destination = target;
  if (destination.empty() || destination.back() != L'\\') destination += L'\\';
  destination += relative;
  if (isDirectory) destination += L'\\';
  return destination;
}

std::wstring LongPathForm(const std::wstring& fullPath) {
  if (fullPath.size() < kPlainPathMaxUnits || fullPath.compare(0, 4, L"\\\\?\\") == 0) return fullPath;
  // Any path starting with "\\" that is not already in long form is treated as a share:
  // "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (fullPath.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + fullPath.substr(2);
  if (RootLength(fullPath) == 0) return fullPath;
  return L"\\\\?\\" + fullPath;
}

std::vector<std::size_t> FolderPrefixEnds(const std::wstring& fullPath) {
  std::vector<std::size_t> ends;
  for (std::size_t i = RootLength(fullPath); i < fullPath.size(); ++i) {
    // Example: "C:\a\b\c.txt" gives 4 and 6, the lengths of "C:\a" and "C:\a\b"; a "\" right after
    // another is skipped.
    if (fullPath[i] == L'\\' && i > 0 && fullPath[i - 1] != L'\\') ends.push_back(i);
  }
  return ends;
}
