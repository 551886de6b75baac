#pragma once

#include <string>

namespace winlib {

// Text in the system's ANSI code page as UTF-16; empty for null, empty or unconvertible text.
std::wstring WideFromAnsi(const char* text);
inline std::wstring WideFromAnsi(const std::string& text) { return WideFromAnsi(text.c_str()); }

// UTF-16 text in the system's ANSI code page (characters it lacks become its default
// character); empty for null, empty or unconvertible text.
std::string AnsiFromWide(const wchar_t* text);

}  // namespace winlib
