#pragma once

#include <cstddef>
#include <string>

// A server that cannot serve a file often answers 200 with an HTML page instead (an error
// page, a login portal, a parking page). No file the launcher fetches is one: packages are
// archives, the list is INI text. An answer is such a page by its type, or by its first bytes
// when the type says nothing.

// `contentType` as the server sent it (may be empty); `head` the body's first bytes (as many
// as have come; a few hundred are enough).
bool LooksLikeHtml(const std::string& contentType, const char* head, std::size_t size);
