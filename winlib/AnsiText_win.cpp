#include "winlib/AnsiText_win.h"

#include <windows.h>

namespace winlib {

std::wstring WideFromAnsi(const char* text) {
  if (text == nullptr || *text == '\0') return std::wstring();
  int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n) != n) return std::wstring();
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

}  // namespace winlib
