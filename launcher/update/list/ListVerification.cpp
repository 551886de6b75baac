/*
 * Holds the pure rules for judging a list. They cover parsing its serial and expiry day from the
 * list-info section and date arithmetic on a proleptic Gregorian calendar. They also give the
 * verdict over signature, serial and expiry, and decide whether a package hash is usable. Nothing
 * here reads files or calls the system, so each result depends only on its arguments.
 */
#include "launcher/update/list/ListVerification.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "launcher/update/list/SignatureFormats.h"

namespace {

// Eighteen digits stay below 10^18, so value * 10 + digit in ParseSerial never overflows 64 bits.
constexpr int kMaxSerialDigits = 18;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12; ParseCalendarDay checks the month before asking.
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 to and from a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March so the leap day ends the year. Example: 1970-01-01 gives y =
  // 1969, era 4, yoe 369, doy 306 and doe 135,080. Then 4 × 146,097 + 135,080 − 719,468 = 0.
  y -= m <= 2 ? 1 : 0;
  // era is floored for negative years, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: z = 0 gives 1970-01-01.
CalendarDay CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CalendarDay day;
  day.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  day.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  day.year = static_cast<int>(yoe + era * 400 + (day.month <= 2 ? 1 : 0));
  return day;
}

}  // namespace

std::string Sha256SectionName(const std::string& group) { return "Sha256_" + group; }

std::string PatchSha256SectionName(const std::string& group) { return "Sha256_Patch_" + group; }

bool operator<(const CalendarDay& a, const CalendarDay& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

bool ParseCalendarDay(const std::string& text, CalendarDay& day) {
  // Only the exact form YYYY-MM-DD with digits passes, so stoi cannot throw on any piece.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!IsDigit(text[i])) return false;
  }
  CalendarDay parsed;
  parsed.year = std::stoi(text.substr(0, 4));
  parsed.month = std::stoi(text.substr(5, 2));
  parsed.day = std::stoi(text.substr(8, 2));
  // Days before 1970 are refused, and the day must exist in its month: 2024-02-29 passes,
  // 2023-02-29 does not.
  if (parsed.year < 1970 || parsed.month < 1 || parsed.month > 12) return false;
  if (parsed.day < 1 || parsed.day > DaysInMonth(parsed.year, parsed.month)) return false;
  day = parsed;
  return true;
}

std::string FormatCalendarDay(const CalendarDay& day) {
  char text[16];
  // The modulo keeps each field to its printed width so the text fits the buffer.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year % 10000, day.month % 100, day.day % 100);
  return text;
}

// Times before 1970 are clamped to day 0. Example: 86,399 seconds is still 1970-01-01, and 86,400
// is 1970-01-02.
CalendarDay CalendarDayOfUnixTime(std::int64_t seconds) { return CivilFromDays(seconds < 0 ? 0 : seconds / 86400); }

CalendarDay AddDays(const CalendarDay& day, int days) {
  return CivilFromDays(DaysFromCivil(day.year, day.month, day.day) + days);
}

bool ParseSerial(const std::string& text, std::uint64_t& serial) {
  // Empty text, more than 18 characters, or any non-digit including a sign is refused; serial is
  // then left as it was.
  if (text.empty() || text.size() > kMaxSerialDigits) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  serial = value;
  return true;
}

ListInfo ReadListInfo(const UpdateListText& list) {
  ListInfo info;
  std::string text;
  // An empty value counts as absent. A value that is present but fails to parse marks the info
  // malformed, with its has flag still set.
  if (list.FindValue(kListInfoSection, kSerialKey, text) && !text.empty()) {
    info.hasSerial = true;
    if (!ParseSerial(text, info.serial)) info.malformed = true;
  }
  // Clearing text keeps the serial's text from carrying over if the expiry lookup leaves it
  // untouched.
  text.clear();
  if (list.FindValue(kListInfoSection, kExpiresKey, text) && !text.empty()) {
    info.hasExpiry = true;
    if (!ParseCalendarDay(text, info.expires)) info.malformed = true;
  }
  return info;
}

ListVerdict DecideList(bool keyBuiltIn, SignatureCheck signature, const ListInfo& info, bool hasRecordedSerial,
                       std::uint64_t recordedSerial, const CalendarDay& today) {
  // Without a built-in key every list is accepted, whatever its signature or fields.
  if (!keyBuiltIn) return ListVerdict::Accepted;
  // The checks run in a fixed order and the first failure names the verdict: signature, then form,
  // serial and expiry.
  if (signature == SignatureCheck::Missing) return ListVerdict::Unsigned;
  if (signature == SignatureCheck::TooFewSigners) return ListVerdict::TooFewSigners;
  if (signature != SignatureCheck::Verified) return ListVerdict::BadSignature;
  if (info.malformed) return ListVerdict::Malformed;
  if (!info.hasSerial) return ListVerdict::NoSerial;
  // An equal serial passes, so the same list can be fetched again. Example: with 41 recorded, a
  // list with 41 is accepted and one with 40 is refused.
  if (hasRecordedSerial && info.serial < recordedSerial) return ListVerdict::LowerSerial;
  if (!info.hasExpiry) return ListVerdict::NoExpiry;
  // A list that expires today is still accepted; it is refused only from the next day on.
  if (info.expires < today) return ListVerdict::Expired;
  return ListVerdict::Accepted;
}

const char* ListVerdictName(ListVerdict verdict) {
  switch (verdict) {
    case ListVerdict::Accepted:
      return "accepted";
    case ListVerdict::Unsigned:
      return "unsigned";
    case ListVerdict::BadSignature:
      return "bad signature";
    case ListVerdict::NoSerial:
      return "no serial";
    case ListVerdict::LowerSerial:
      return "lower serial";
    case ListVerdict::NoExpiry:
      return "no expiry";
    case ListVerdict::Expired:
      return "expired";
    case ListVerdict::Malformed:
      return "malformed";
    case ListVerdict::TooFewSigners:
      return "too few signers";
    case ListVerdict::RootUnfinished:
      return "root chain unfinished";
    case ListVerdict::RootBroken:
      return "root chain broken";
    case ListVerdict::RootRolledBack:
      return "root older than recorded";
    case ListVerdict::RootExpired:
      return "root expired";
  }
  // Reached only for a value outside the named cases.
  return "unknown";
}

PackageFetch DecidePackageFetch(bool keyBuiltIn, const std::string& hashText, Sha256Digest& expected) {
  std::vector<std::uint8_t> bytes;
  // The text must be hex of exactly the digest's length. Any other text, including an empty one,
  // counts as no hash and leaves expected untouched.
  if (HexToBytes(hashText, bytes) && bytes.size() == expected.size()) {
    std::copy(bytes.begin(), bytes.end(), expected.begin());
    return PackageFetch::Checked;
  }
  // Without a usable hash, a build with a key refuses the package; without a key it is fetched
  // unchecked.
  return keyBuiltIn ? PackageFetch::Refused : PackageFetch::Unchecked;
}
