/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page functions. Each conversion runs in
 * two passes: the first asks for the output length, and the second converts into a string of
 * exactly that size.
 */
#include "winlib/Utf8Text_win.h"

#include <windows.h>

namespace winlib {

namespace {

// The conversion functions count in int.
constexpr std::size_t kLongestText = 0x7FFFFFFF;

}  // namespace

std::wstring WideFromUtf8(const std::string& text) {
  // Inputs longer than the largest int cannot be passed as a count, so they give empty output, as
  // empty input does.
  if (text.empty() || text.size() > kLongestText) return std::wstring();
  const int size = static_cast<int>(text.size());
  // With an explicit length and no buffer, the call returns the needed count with no terminator.
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 return 0 instead of being replaced. For example,
  // the 6 bytes of "héllo" give 5 units.
  int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  // A count that differs from the first pass is treated as failure.
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], units) != units) {
    return std::wstring();
  }
  return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty() || text.size() > kLongestText) return std::string();
  const int size = static_cast<int>(text.size());
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &utf8[0], bytes, nullptr, nullptr) != bytes) {
    return std::string();
  }
  return utf8;
}

}  // namespace winlib
