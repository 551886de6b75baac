/*
 * Reads settings-style text. AppendTextLines cuts raw bytes into non-empty lines, SplitKeyValue
 * cuts a line at its first "=" into trimmed halves, and FindKeyValue walks the lines, matching
 * keys with EqualsIgnoreCaseMultiByte. Trimming and comparison both step over code page 936
 * double-byte characters as units, so a trail byte is never trimmed as a blank or folded as a
 * letter. The decimal readers stand apart from the rest: the 64-bit reader does the parsing and
 * the int reader clamps its result.
 */
#include "launcher/base/KeyValueLines.h"

#include <climits>

namespace {

// The six characters isspace treats as blank in the C locale.
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Trims blanks at both ends, stepping over double-byte characters whole.
std::string TrimBlanks(const std::string& s) {
  std::size_t begin = 0;
  while (begin < s.size() && IsBlank(static_cast<unsigned char>(s[begin]))) ++begin;
  std::size_t end = begin;  // one past the last non-blank character
  // Walks by characters so a lead byte and its trail move together; `end` only advances past a
  // non-blank or a double-byte character, so blanks after the last one are cut. A lead byte that
  // is the string's last byte has width 1 and counts as non-blank.
  for (std::size_t i = begin; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t width = (IsLeadByte936(c) && i + 1 < s.size()) ? 2 : 1;
    if (width == 2 || !IsBlank(c)) end = i + width;
    i += width;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

bool IsLeadByte936(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

void AppendTextLines(const char* data, std::size_t size, TextLines& lines) {
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    char c = data[i];
    // A run of separators such as CRLF yields no empty line, and a partial line is not carried
    // over from one call to the next.
    if (c == '\r' || c == '\n' || c == '\0') {
      if (!current.empty()) lines.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) lines.push_back(current);
}

bool SplitKeyValue(const std::string& line, std::string& key, std::string& value) {
  std::size_t eq = line.find('=');
  // An "=" at position 0 leaves no key; a key of blanks only, as in " =x", still passes and trims
  // to empty.
  if (eq == std::string::npos || eq == 0) return false;
  key = TrimBlanks(line.substr(0, eq));
  value = TrimBlanks(line.substr(eq + 1));
  return true;
}

bool EqualsIgnoreCaseMultiByte(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size();) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (IsLeadByte936(ca) && i + 1 < a.size()) {
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      i += 2;
      continue;
    }
    if (FoldAscii(ca) != FoldAscii(cb)) return false;
    ++i;
  }
  return true;
}

bool StartsWithIgnoreCaseMultiByte(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCaseMultiByte(text.substr(0, prefix.size()), prefix);
}

bool FindKeyValue(const TextLines& lines, const std::string& key, std::string& value) {
  for (const std::string& line : lines) {
    std::string k, v;
    if (SplitKeyValue(line, k, v) && EqualsIgnoreCaseMultiByte(k, key)) {
      value = v;
      return true;
    }
  }
  return false;
}

long long ParseDecimalPrefix64(const char* text) {
  if (text == nullptr) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Counted as unsigned, so the most negative value fits before the sign is applied.
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
  unsigned long long value = 0;
  while (*p >= '0' && *p <= '9') {
    unsigned digit = *p++ - '0';
    // Checks before multiplying. With limit 9223372036854775807 and value 922337203685477580,
    // digit 7 gives (limit-7)/10 = 922337203685477580, which is not exceeded, so value becomes
    // exactly limit; digit 8 gives 922337203685477579, which is exceeded, so value pins at limit,
    // and later digits keep it there.
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  if (!negative) return static_cast<long long>(value);
  // When negative, limit is 2^63, which has no positive long long form, so it maps straight to
  // LLONG_MIN.
  return value == limit ? LLONG_MIN : -static_cast<long long>(value);
}

int ParseDecimalPrefix(const char* text) {
  long long value = ParseDecimalPrefix64(text);
  // The 64-bit result is clamped to the int range rather than truncated.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
