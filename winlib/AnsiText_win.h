#pragma once

#include <string>

namespace winlib {

// Text in the system's ANSI code page as UTF-16; empty for null, empty or unconvertible text.
std::wstring WideFromAnsi(const char* text);
inline std::wstring WideFromAnsi(const std::string& text) { return WideFromAnsi(text.c_str()); }

}  // namespace winlib
