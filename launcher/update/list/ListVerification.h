#pragma once

#include <cstdint>
#include <string>

#include "launcher/base/Sha256Digest.h"
#include "launcher/update/list/UpdateListText.h"

// The rules of a signed update list. A launcher built with the operator's public key acts
// on a list only when its signature verifies, it carries a serial no lower than the
// highest one accepted before (no rollback) and it has not expired (no freeze); without a
// key every list is accepted, as it always was.

constexpr char kListInfoSection[] = "ListInfo";
constexpr char kSerialKey[] = "Serial";
constexpr char kExpiresKey[] = "Expires";
constexpr char kSha256Key[] = "Sha256";  // of the launcher package, in `LoginUp`
constexpr char kSignatureSuffix[] = ".sig";
// The launcher package's size in bytes, in `LoginUp`: exact with its `Sha256`, else a hint.
constexpr char kLauncherPackageSizeKey[] = "Size";
// The publishing tool holds a launcher package without `Size` to this, which older launchers
// held such a package to; this launcher holds it to what its server announces.
constexpr std::uint64_t kDefaultLauncherPackageLimit = 256u << 20;

// A list is a few kilobytes, a signature about 72 bytes: anything far larger is refused
// unread.
constexpr std::uint32_t kMaxListBytes = 16u << 20;
constexpr std::uint32_t kMaxSignatureBytes = 1024;

// "Sha256_<group>": key n holds the hash of entry n of "Stage0_<group>".
std::string Sha256SectionName(const std::string& group);
// "Sha256_Patch_<group>": key n holds the hash of entry n of "Patch_<group>".
std::string PatchSha256SectionName(const std::string& group);

// A calendar day, UTC.
struct CalendarDay {
  int year = 0;
  int month = 0;
  int day = 0;
};
bool operator<(const CalendarDay& a, const CalendarDay& b);
// Exactly "YYYY-MM-DD", a day that exists (leap years included).
bool ParseCalendarDay(const std::string& text, CalendarDay& day);
std::string FormatCalendarDay(const CalendarDay& day);
// The UTC day of a count of seconds since 1970-01-01 (negative counts give 1970-01-01),
// and the day a number of days later.
CalendarDay CalendarDayOfUnixTime(std::int64_t seconds);
CalendarDay AddDays(const CalendarDay& day, int days);

// Decimal digits only, at most 18 of them, so every serial fits and compares as a number.
bool ParseSerial(const std::string& text, std::uint64_t& serial);
constexpr std::uint64_t kHighestSerial = 999999999999999999u;

// What `[ListInfo]` says.
struct ListInfo {
  bool hasSerial = false;
  bool hasExpiry = false;
  bool malformed = false;  // a field is present but not in its format
  std::uint64_t serial = 0;
  CalendarDay expires;
};
ListInfo ReadListInfo(const UpdateListText& list);

enum class SignatureCheck {
  Missing,        // no signature came with the list
  Invalid,        // present, but none is a signature of these bytes by a key that counts
  TooFewSigners,  // some keys that count signed these bytes, fewer than the threshold
  Verified,       // made by the built-in key (by a threshold of the root's keys) over exactly these bytes
};

enum class ListVerdict {
  Accepted,
  Unsigned,
  BadSignature,
  NoSerial,
  LowerSerial,
  NoExpiry,
  Expired,
  Malformed,
  TooFewSigners,   // fewer distinct keys of the root signed it than its threshold
  RootUnfinished,  // the chain of roots could not be followed to its end
  RootBroken,      // a root of the chain failed its check
  RootRolledBack,  // the chain ends below the root version the launcher recorded
  RootExpired,     // the newest root has expired: it judges no list
};

// The one reason a list is refused, or Accepted. `recordedSerial` is the highest serial
// accepted before (`hasRecordedSerial` false when none was). A list is good through the
// day its `Expires` names and refused from the day after; the same serial again is
// accepted, since the same list is fetched at every opening of the login page.
ListVerdict DecideList(bool keyBuiltIn, SignatureCheck signature, const ListInfo& info, bool hasRecordedSerial,
                       std::uint64_t recordedSerial, const CalendarDay& today);

// A word for the debugger trace and the publishing tool's messages.
const char* ListVerdictName(ListVerdict verdict);

enum class PackageFetch {
  Unchecked,  // no hash to hold it to (only a launcher without a key does this)
  Checked,    // fetch and compare the body with the hash
  Refused,    // a launcher with a key fetches nothing the signed list does not vouch for
};
// What to do with a package whose hash text in the list is `hashText` (empty when none is
// given). A hash that is not 64 hex digits counts as none.
PackageFetch DecidePackageFetch(bool keyBuiltIn, const std::string& hashText, Sha256Digest& expected);
