/*
 * Converts a profile file's raw bytes to text in the ANSI code page. After a UTF-8 byte-order mark
 * the rest is read as UTF-8. A UTF-16 mark in either byte order is decoded by hand, and any other
 * bytes are read in the ANSI code page. Each path converts through wide characters.
 */
#include "launcher/update/list/ProfileText_win.h"

#include <windows.h>

#include <cstring>

namespace {

std::string AnsiFromWide(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  int size = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  // The first call sizes the output; if sizing fails, the result is an empty string.
  std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) ::WideCharToMultiByte(CP_ACP, 0, text, length, &bytes[0], size, nullptr, nullptr);
  return bytes;
}

std::string ThroughWide(UINT codePage, const char* text, int length) {
  if (length <= 0) return std::string();
  int size = ::MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
  if (size <= 0) return std::string();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(codePage, 0, text, length, &wide[0], size);
  return AnsiFromWide(wide.data(), size);
}

}  // namespace

std::string ProfileTextOf(const std::string& bytes) {
  const int length = static_cast<int>(bytes.size());
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) {
    return ThroughWide(CP_UTF8, bytes.data() + 3, length - 3);
  }
  // The same test the profile functions make: only a UTF-16 byte-order mark counts.
  INT flags = IS_TEXT_UNICODE_SIGNATURE | IS_TEXT_UNICODE_REVERSE_SIGNATURE | IS_TEXT_UNICODE_ODD_LENGTH;
  ::IsTextUnicode(bytes.data(), length, &flags);
  if ((flags & (IS_TEXT_UNICODE_SIGNATURE | IS_TEXT_UNICODE_REVERSE_SIGNATURE)) != 0) {
    // Without the plain signature flag the mark was the reversed one, so each character's first
    // byte is its high byte.
    const bool swapped = (flags & IS_TEXT_UNICODE_SIGNATURE) == 0;
    // The two mark bytes are skipped, and halving drops an odd trailing byte: 7 bytes give 2
    // characters.
    std::wstring wide((bytes.size() - 2) / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
      unsigned char first = static_cast<unsigned char>(bytes[2 + 2 * i]);
      unsigned char second = static_cast<unsigned char>(bytes[3 + 2 * i]);
      wide[i] = static_cast<wchar_t>(swapped ? (first << 8) | second : (second << 8) | first);
    }
    return AnsiFromWide(wide.data(), static_cast<int>(wide.size()));
  }
  return ThroughWide(CP_ACP, bytes.data(), length);
}
