/*
 * Converts digests to and from 64-character lowercase hex, two digits per byte, high nibble first.
 */
#include "launcher/base/Sha256Digest.h"

namespace {

constexpr char kDigits[] = "0123456789abcdef";

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Uppercase digits count as invalid, so parsing accepts only the form Sha256Hex writes.
  return -1;
}

}  // namespace

std::string Sha256Hex(const Sha256Digest& digest) {
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

bool ParseSha256Hex(const std::string& text, Sha256Digest& digest) {
  // Filled locally, so a bad digit midway leaves the caller's digest untouched; "a5" becomes 0xA5.
  Sha256Digest parsed{};
  if (text.size() != parsed.size() * 2) return false;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    int high = DigitValue(text[2 * i]);
    int low = DigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  digest = parsed;
  return true;
}
