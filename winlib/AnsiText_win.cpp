/*
 * Converts between the system ANSI code page and UTF-16 in two calls, one to size the result and
 * one to convert; null, empty and failed input all give an empty string.
 */
#include "winlib/AnsiText_win.h"

#include <windows.h>

namespace winlib {

std::wstring WideFromAnsi(const char* text) {
  if (text == nullptr || *text == '\0') return std::wstring();
  int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n) != n) return std::wstring();
  // With length -1 the count includes the terminator: "ab" gives n = 3, which is trimmed here to
  // 2.
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

std::string AnsiFromWide(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return std::string();
  int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string ansi(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, &ansi[0], n, nullptr, nullptr);
  ansi.resize(static_cast<std::size_t>(n - 1));
  return ansi;
}

}  // namespace winlib
