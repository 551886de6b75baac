/*
 * Implements the platform-free rules for one download attempt. AllowBody fixes a byte budget from
 * the server's announced length before anything is written, and JudgeBody compares what ended on
 * disk with that length. JudgeResumeAnswer decides whether a status and Content-Range continue a
 * kept part, with ParseContentRange doing the strict parse. StallWatch is the only part with
 * state: a byte count per time window.
 */
#include "launcher/update/transfer/TransferRules.h"

#include <cctype>
#include <cstdlib>

namespace {

// Reads a run of decimal digits at `pos`; false when there is none or it overflows.
bool ReadNumber(const std::string& text, std::size_t& pos, std::int64_t& value) {
  std::size_t start = pos;
  value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    int digit = text[pos] - '0';
    // Rearranged so the check itself cannot overflow: value*10+digit fits only if value <=
    // (INT64_MAX-digit)/10. With value 922337203685477580, digit 7 still fits (INT64_MAX exactly)
    // but digit 8 is refused.
    if (value > (INT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++pos;
  }
  return pos > start;
}

void SkipSpaces(const std::string& text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

}  // namespace

bool WithinBudget(std::int64_t fileBytes, std::int64_t budget) {
  return budget > 0 && fileBytes >= 0 && fileBytes <= budget;
}

BodyAllowance AllowBody(std::int64_t exactSize, std::int64_t limit, std::int64_t announcedTotal, std::int64_t offset,
                        std::int64_t room) {
  if (announcedTotal <= 0) return {BodyRefusal::NoLength, 0};
  if (exactSize > 0 && announcedTotal != exactSize) return {BodyRefusal::OtherSize, 0};
  if (limit > 0 && announcedTotal > limit) return {BodyRefusal::OverLimit, 0};
  // A negative offset counts as none. Example: total 1000, offset 400 and room 500 give 600 bytes
  // to come, which is more than the room, so NoRoom.
  const std::int64_t toCome = announcedTotal - (offset > 0 ? offset : 0);
  if (room >= 0 && toCome > room) return {BodyRefusal::NoRoom, 0};
  return {BodyRefusal::None, announcedTotal};
}

BodyVerdict JudgeBody(std::int64_t onDisk, std::int64_t serverLength, std::int64_t declared) {
  // Short is tested before the declared size, so a cut-off body keeps its part even when its size
  // could never match.
  if (onDisk < serverLength) return BodyVerdict::Short;
  if (onDisk > serverLength) return BodyVerdict::Wrong;
  if (declared > 0 && onDisk != declared) return BodyVerdict::Wrong;
  return BodyVerdict::Complete;
}

std::string ResumeHeaders(std::int64_t offset, const std::string& validator) {
  // A part with no validator cannot be tied to its answer, so it restarts from byte 0 rather than
  // risk appending another file's bytes.
  if (offset <= 0 || validator.empty()) return std::string();
  return "Range: bytes=" + std::to_string(offset) + "-\r\nIf-Range: " + validator + "\r\n";
}

std::string RangeHeaders(std::int64_t offset) {
  if (offset <= 0) return std::string();
  return "Range: bytes=" + std::to_string(offset) + "-\r\n";
}

bool ParseContentRange(const std::string& text, ContentRange& range) {
  std::size_t pos = 0;
  SkipSpaces(text, pos);
  static const char kUnit[] = "bytes";
  // The unit is matched without regard to case, so "Bytes" and "BYTES" pass too; kUnit is lower
  // case for that comparison.
  for (const char* u = kUnit; *u != '\0'; ++u, ++pos) {
    if (pos >= text.size() || std::tolower(static_cast<unsigned char>(text[pos])) != *u) return false;
  }
  if (pos >= text.size() || (text[pos] != ' ' && text[pos] != '\t')) return false;
  SkipSpaces(text, pos);
  if (!ReadNumber(text, pos, range.first)) return false;
  if (pos >= text.size() || text[pos++] != '-') return false;
  if (!ReadNumber(text, pos, range.last)) return false;
  if (pos >= text.size() || text[pos++] != '/') return false;
  if (!ReadNumber(text, pos, range.total)) return false;  // "*" (unknown total) is refused too
  SkipSpaces(text, pos);
  // Trailing text is refused, and the range must lie inside the total: "bytes 0-99/100" passes,
  // "bytes 0-100/100" does not.
  return pos == text.size() && range.first <= range.last && range.last < range.total;
}

ResumeDecision JudgeResumeAnswer(int status, std::int64_t offset, std::int64_t contentLength,
                                 const std::string& contentRange, std::int64_t knownTotal) {
  if (status == 200) {
    if (contentLength <= 0) return {ResumeAnswer::Fail, 0};
    return {ResumeAnswer::StartOver, contentLength};
  }
  if (status == 206) {
    ContentRange range;
    // A range nobody asked for, or one that does not continue the part exactly up to the
    // end of the same file, cannot be appended.
    if (offset <= 0 || !ParseContentRange(contentRange, range)) return {ResumeAnswer::Discard, 0};
    // For offset 400 of a 1000-byte file only "bytes 400-999/1000" is accepted. A range that stops
    // early would leave a hole the next append could not fill.
    if (range.first != offset || range.last != range.total - 1) return {ResumeAnswer::Discard, 0};
    if (knownTotal > 0 && range.total != knownTotal) return {ResumeAnswer::Discard, 0};
    if (contentLength >= 0 && contentLength != range.total - range.first) return {ResumeAnswer::Discard, 0};
    return {ResumeAnswer::Append, range.total};
  }
  // The part no longer fits what the server has: asking for it again would fail for ever.
  if (status == 416) return {ResumeAnswer::Discard, 0};
  return {ResumeAnswer::Fail, 0};
}

std::string ChooseValidator(const std::string& etag, const std::string& lastModified, std::size_t capacity) {
  // A weak ETag may not be used with If-Range; the date then stands in.
  bool weak = etag.size() >= 2 && (etag[0] == 'W' || etag[0] == 'w') && etag[1] == '/';
  // Strictly less than capacity leaves room for the terminator.
  if (!etag.empty() && !weak && etag.size() < capacity) return etag;
  if (!lastModified.empty() && lastModified.size() < capacity) return lastModified;
  return std::string();
}

StallWatch::StallWatch(std::uint64_t now, std::uint32_t windowMs, std::int64_t minBytes)
    : windowStart_(now), windowMs_(windowMs), minBytes_(minBytes) {}

bool StallWatch::Arrived(std::uint64_t now, std::int64_t bytes) {
  inWindow_ += bytes;
  // Before the deadline bytes only accumulate. A short window is not reset, so its count carries
  // on and a later call passes once minBytes has arrived.
  if (now < Deadline()) return true;
  if (inWindow_ < minBytes_) return false;
  windowStart_ = now;
  inWindow_ = 0;
  return true;
}
