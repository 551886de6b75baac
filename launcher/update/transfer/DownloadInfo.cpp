/*
 * Writes and reads the sidecar text of a kept download, checks whether it fits a request, and
 * judges what its bytes are worth to a new attempt. ParseDownloadInfo reads the CR LF lines
 * FormatDownloadInfo writes; JudgeKeptDownload takes a sidecar that fits, or null, with the
 * lengths found on disk.
 */
#include "launcher/update/transfer/DownloadInfo.h"

namespace {

bool ParseLength(const std::string& text, std::int64_t& value) {
  // At most 18 digits keeps value * 10 within int64, since eighteen nines lie below 2^63; empty
  // text, a sign or a space is refused.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Zero, written as "0" or "000", is refused: a length below 1 makes the sidecar worthless.
  return value > 0;
}

// Values never hold line breaks: a URL or header with one cannot be kept.
bool OneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

std::string FormatDownloadInfo(const DownloadInfo& info) {
  // url and length always go out; the validator only when there is one, the digest only once
  // checked whole, which is what ParseDownloadInfo requires.
  std::string text = "url=" + info.url + "\r\nlength=" + std::to_string(info.length) + "\r\n";
  if (!info.validator.empty()) text += "validator=" + info.validator + "\r\n";
  if (info.whole) text += "sha256=" + Sha256Hex(info.sha256) + "\r\n";
  return text;
}

bool ParseDownloadInfo(const std::string& text, DownloadInfo& info) {
  DownloadInfo parsed;
  bool hasUrl = false, hasLength = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // Every line, the last included, must end in CR LF; a trailing fragment without one rejects
    // the whole text.
    if (end == std::string::npos) return false;
    std::string line = text.substr(start, end - start);
    start = end + 2;
    // Split at the first '=', so a value may itself hold '='.
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "url") {
      parsed.url = value;
      hasUrl = !value.empty();
    } else if (key == "length") {
      // A repeated key overwrites the earlier one, so a later bad length clears hasLength even
      // after a good one.
      hasLength = ParseLength(value, parsed.length);
    } else if (key == "validator") {
      parsed.validator = value;
    } else if (key == "sha256") {
      if (!ParseSha256Hex(value, parsed.sha256)) return false;
      parsed.whole = true;
    } else {
      // Any unknown key rejects the file.
      return false;
    }
  }
  // Lines were split on CR LF, so this catches a lone CR or LF left inside url or validator.
  if (!hasUrl || !hasLength || !OneLine(parsed.url) || !OneLine(parsed.validator)) return false;
  // A part with no validator could not be tied to the server's bytes; a whole file needs none.
  if (!parsed.whole && parsed.validator.empty()) return false;
  // info is written only on success; on any false it keeps what it held.
  info = parsed;
  return true;
}

bool DownloadInfoFits(const DownloadInfo& info, std::int64_t declaredSize, const Sha256Digest* expectedSha256) {
  // Example: declared 1000 and sidecar length 999 do not fit; declared 0 skips the check.
  if (declaredSize > 0 && info.length != declaredSize) return false;
  if (info.whole && expectedSha256 != nullptr && info.sha256 != *expectedSha256) return false;
  return true;
}

KeptDownload JudgeKeptDownload(const DownloadInfo* fitting, std::int64_t targetLength, std::int64_t partLength,
                               const Sha256Digest* expected) {
  KeptDownload kept;
  // No fitting sidecar: zero bytes and no flags, so the file is fetched anew.
  if (fitting == nullptr) return kept;
  const std::int64_t length = fitting->length;
  if (fitting->whole) {
    // Checked whole: as the target, or as a part whose move onto it failed.
    const bool there = targetLength == length || partLength == length;
    if (expected != nullptr) {
      // Example: length 500 with target or part of 500 bytes is whole with 500 bytes; otherwise
      // nothing is kept.
      kept.whole = there;
      kept.bytes = kept.whole ? length : 0;
    } else if (there && !fitting->validator.empty() && length > 1) {
      // No digest to hold it to: the server is asked for its last byte, tied to the validator.
      kept.dropLastByte = true;
      // When the part lacks the length, the bytes lie as the target; when both have it, the part
      // is used.
      kept.fromTarget = partLength != length;
      // Example: length 500 keeps 499 bytes and asks for byte 499 under the validator; length > 1
      // keeps at least one byte.
      kept.bytes = length - 1;
    }
    return kept;
  }
  // No part, an empty one, or one longer than the file is worth nothing.
  if (partLength <= 0 || partLength > length) return kept;
  if (partLength < length) {
    // A shorter part resumes at its own length: 300 of 500 asks for bytes from 300.
    kept.bytes = partLength;
    return kept;
  }
  // A part as long as its file came whole but was never checked.
  if (expected != nullptr) {
    kept.whole = true;
    kept.bytes = length;
  } else if (length > 1) {
    kept.dropLastByte = true;
    kept.bytes = length - 1;
  }
  return kept;
}
