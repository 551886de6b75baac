/*
 * Builds the file names that downloads are stored under, from an entry's number and tags. A tag is
 * used as it is when it is short and made of plain characters, and in hashed form otherwise. The
 * same TagPart rule serves entry, patch and launcher names, so equal inputs always give equal
 * names.
 */
#include "launcher/update/list/DownloadNames.h"

#include <cstdint>

namespace {

// Longer tags are hashed, which bounds the length of each name.
constexpr std::size_t kLongestPlainTag = 40;
constexpr char kLauncherPrefix[] = "launcher-";
constexpr char kPackageExtension[] = ".7z";

bool PlainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// The tag as it is when it makes a plain name; otherwise "x" and a 64-bit FNV-1a hash of it.
std::string TagPart(const std::string& tag) {
  // A trailing dot is refused because Windows drops trailing dots from file names. An empty tag is
  // hashed, so every tag part has at least one character.
  bool plain = !tag.empty() && tag.size() <= kLongestPlainTag && tag.back() != '.';
  for (char c : tag) plain = plain && PlainCharacter(c);
  if (plain) return tag;
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : tag) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string part = "x";
  // Sixteen hex digits, most significant first, so a hashed part is always 17 characters beginning
  // with "x".
  for (int shift = 60; shift >= 0; shift -= 4) part += kHex[(hash >> shift) & 15];
  return part;
}

}  // namespace

std::string EntryDownloadName(int number, const std::string& tag) {
  return "entry" + std::to_string(number) + "-" + TagPart(tag) + kPackageExtension;
}

std::string PatchDownloadName(int number, const std::string& fromTag, const std::string& tag) {
  return "patch" + std::to_string(number) + "-" + TagPart(tag) + "~" + TagPart(fromTag) + kPackageExtension;
}

std::string LauncherDownloadName(const std::string& version) {
  return kLauncherPrefix + TagPart(version) + kPackageExtension;
}

bool IsLauncherDownloadName(const std::string& name) {
  // Only the prefix is compared; sizeof counts the terminating NUL, hence the minus one.
  return name.compare(0, sizeof kLauncherPrefix - 1, kLauncherPrefix) == 0;
}
