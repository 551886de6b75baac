/*
 * Parses and writes root files line by line. The text is split at LF, the four header lines are
 * checked in a fixed order, key lines are read until the first line without the key prefix, and
 * every remaining line must be a signature line. The signed body is measured while parsing by
 * adding each header and key line's length plus one for its LF, then cut from the original bytes.
 * Formatting rebuilds the same layout from a Root's fields.
 */
#include "launcher/update/list/RootFile.h"

#include <algorithm>
#include <set>
#include <utility>

#include "launcher/update/list/P256Point.h"

namespace {

constexpr char kVersionPrefix[] = "version ";
constexpr char kExpiresPrefix[] = "expires ";
constexpr char kThresholdPrefix[] = "threshold ";
constexpr char kKeyPrefix[] = "key ";

bool StartsWith(const std::string& line, const char* prefix) {
  // compare from position 0 with a length past the line's end compares only what is there, so a
  // short line fails instead of throwing.
  return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string After(const std::string& line, const char* prefix) {
  // Called only after StartsWith holds, so the prefix length never exceeds the line's size.
  return line.substr(std::char_traits<char>::length(prefix));
}

// Decimal without leading zeros, 1 to `highest`.
bool ParseCount(const std::string& text, std::uint64_t highest, std::uint64_t& value) {
  // The first-digit test also refuses "0" itself, so a count is at least 1: "7" passes, while "0"
  // and "007" fail.
  return !text.empty() && text[0] != '0' && ParseSerial(text, value) && value <= highest;
}

}  // namespace

bool ParseRoot(const std::string& bytes, Root& root, const char*& why) {
  std::vector<std::string> lines;
  if (bytes.size() > kMaxRootFileBytes || !SplitLfLines(bytes, lines)) {
    why = "not lines ending in LF (or over 64 KiB)";
    return false;
  }
  Root parsed;
  std::uint64_t threshold = 0;
  // Four header lines and at least one key line; the number of keys is checked again after the
  // loop.
  if (lines.size() < 5 || lines[0] != kRootHeader) {
    why = "no \"LoginTarn root\" header";
    return false;
  }
  if (!StartsWith(lines[1], kVersionPrefix) ||
      !ParseCount(After(lines[1], kVersionPrefix), kHighestRootVersion, parsed.version)) {
    why = "no \"version N\" line";
    return false;
  }
  if (!StartsWith(lines[2], kExpiresPrefix) || !ParseCalendarDay(After(lines[2], kExpiresPrefix), parsed.expires)) {
    why = "no \"expires YYYY-MM-DD\" line";
    return false;
  }
  if (!StartsWith(lines[3], kThresholdPrefix) ||
      !ParseCount(After(lines[3], kThresholdPrefix), kMaxRootKeys, threshold)) {
    why = "no \"threshold N\" line";
    return false;
  }
  std::size_t line = 4;
  std::size_t bodySize = 0;
  // Each header line adds its length and its LF; for example "threshold 2" adds 12.
  for (std::size_t i = 0; i < 4; ++i) bodySize += lines[i].size() + 1;
  std::set<EcPoint> seen;
  // Key lines end at the first line without the key prefix; a key line that comes after a
  // signature line then fails when it is parsed as a signature line.
  for (; line < lines.size() && StartsWith(lines[line], kKeyPrefix); ++line) {
    EcPoint key;
    if (!ParseKeyHex(After(lines[line], kKeyPrefix), key)) {
      why = "a key is not 128 lowercase hex digits";
      return false;
    }
    if (!IsPointOnP256(key)) {
      why = "a key is no point of the curve P-256";
      return false;
    }
    if (!seen.insert(key).second) {
      why = "a key appears twice";
      return false;
    }
    parsed.keys.push_back(key);
    bodySize += lines[line].size() + 1;
  }
  if (parsed.keys.empty() || parsed.keys.size() > kMaxRootKeys) {
    why = "not 1 to 32 keys";
    return false;
  }
  // The threshold was bounded by kMaxRootKeys while parsing; here it is bounded by the keys
  // actually listed.
  if (threshold > parsed.keys.size()) {
    why = "a threshold above the number of keys";
    return false;
  }
  parsed.threshold = static_cast<std::size_t>(threshold);
  // Counted before any signature line is parsed, so an oversized file is refused without decoding
  // any DER.
  if (lines.size() - line > kMaxSignatureLines) {
    why = "more than 64 signatures";
    return false;
  }
  for (; line < lines.size(); ++line) {
    SignatureLine signature;
    if (!ParseSignatureLine(lines[line], signature, why)) return false;
    parsed.signatures.push_back(std::move(signature));
  }
  // Because every line was split at an LF, bodySize ends exactly after the LF of the last key
  // line.
  parsed.body = bytes.substr(0, bodySize);
  root = std::move(parsed);
  return true;
}

std::string FormatRootBody(std::uint64_t version, const CalendarDay& expires, std::size_t threshold,
                           const std::vector<EcPoint>& keys) {
  std::string text = std::string(kRootHeader) + "\n";
  text += kVersionPrefix + std::to_string(version) + "\n";
  text += kExpiresPrefix + FormatCalendarDay(expires) + "\n";
  text += kThresholdPrefix + std::to_string(threshold) + "\n";
  for (const EcPoint& key : keys) text += kKeyPrefix + KeyHex(key) + "\n";
  return text;
}

std::string FormatRoot(const Root& root) {
  std::string text = FormatRootBody(root.version, root.expires, root.threshold, root.keys);
  for (const SignatureLine& line : root.signatures) text += FormatSignatureLine(line.key, line.der);
  return text;
}

Root OneKeyRoot(const EcPoint& key) {
  Root root;
  root.version = 0;
  // The day is far in the future, so DecideRoot never finds this root expired.
  root.expires = CalendarDay{9999, 12, 31};
  root.threshold = 1;
  root.keys.push_back(key);
  return root;
}

bool HoldsKey(const Root& root, const EcPoint& key) {
  return std::find(root.keys.begin(), root.keys.end(), key) != root.keys.end();
}

std::string RootAddress(const std::string& listAddress, std::uint64_t version) {
  // With no '/' in the address, rfind gives npos and npos + 1 wraps to 0, so the result is
  // "root/<version>"; "a/b/list" with version 3 gives "a/b/root/3".
  return listAddress.substr(0, listAddress.rfind('/') + 1) + kRootFolder + "/" + std::to_string(version);
}
