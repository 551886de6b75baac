#pragma once

#include <string>

namespace winlib {

// UTF-8 text as UTF-16; empty for empty text or text that is not well-formed UTF-8.
std::wstring WideFromUtf8(const std::string& text);
// UTF-16 text as UTF-8; empty for empty text or text the system cannot convert.
std::string Utf8FromWide(const std::wstring& text);

}  // namespace winlib
