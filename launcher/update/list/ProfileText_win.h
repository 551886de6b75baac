#pragma once

#include <string>

// The bytes of an INI file as the profile-file functions take them, in the ANSI code page: a
// text that starts with a UTF-8 or UTF-16 byte-order mark is converted from that encoding,
// any other text is read in the ANSI code page; either way every character goes through the
// system's own conversion, so what the code page cannot hold comes out as the system shows
// it. The mark itself is dropped.
std::string ProfileTextOf(const std::string& bytes);
