#pragma once

#include <cstddef>
#include <string>

// Copies a zero-terminated text from an address this process was handed by someone else
// (a message parameter), reading page by page through the system so that a made-up address
// fails the copy instead of the process. False when the address cannot be read or no
// terminator comes within `maxLength` bytes; `text` is then left alone.
bool CopyTextAt(const void* address, std::size_t maxLength, std::string& text);
