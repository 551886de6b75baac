/*
 * Decides whether an answer is an HTML page: first by its content type, matched without regard to
 * case after leading blanks; otherwise by its body's first bytes, past a UTF-8 byte order mark and
 * whitespace, against a few opening tags.
 */
#include "launcher/update/transfer/HtmlAnswer.h"

#include <cstring>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const char* text, std::size_t size, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  if (size < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // Only the text is lowered, so every prefix passed here must already be lowercase.
    if (Lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

bool LooksLikeHtml(const std::string& contentType, const char* head, std::size_t size) {
  std::size_t start = contentType.find_first_not_of(" \t");
  if (start != std::string::npos) {
    const char* type = contentType.c_str() + start;
    std::size_t length = contentType.size() - start;
    if (StartsWithNoCase(type, length, "text/html") || StartsWithNoCase(type, length, "application/xhtml+xml")) {
      return true;
    }
  }
  if (head == nullptr) return false;
  std::size_t i = 0;
  if (size >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < size && IsBlank(head[i])) ++i;
  static const char* const kOpenings[] = {"<!doctype html", "<html", "<head", "<body", "<!--", "<title", "<meta"};
  for (const char* opening : kOpenings) {
    // `i` never passes `size`, so `size - i` cannot wrap; an all-blank head matches nothing.
    if (StartsWithNoCase(head + i, size - i, opening)) return true;
  }
  return false;
}
