/*
 * Tests how the launcher reads and judges a downloaded update list. UpdateListText reads sections
 * and keys by the profile-file rules. Serial and expiry fields are parsed and gathered by
 * ReadListInfo. DecideList turns the signature check, those fields, a recorded serial and today's
 * date into one verdict. Package hashes then decide which packages may be fetched and what digest
 * each must match. Most tests are tables of inputs and expected answers.
 */
#include <gtest/gtest.h>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PackageHashes.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

// What GetPrivateProfileStringA answers for these texts (the Windows test
// ListReader.AnswersAsTheProfileFunctionsDo compares the two on many more); here the reader
// meets them natively, under the sanitizers.
TEST(UpdateListText, EdgesOfTheProfileRules) {
  // Repeating this two-byte character 600 times gives a 1200-byte value, longer than the 1023
  // bytes a plain value keeps. A cut at 1023 would split the 512th character, so only 1022 bytes,
  // 511 whole characters, are expected.
  const std::string zhong = "\xD6\xD0";
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += zhong;
  // When found is false, value must stay untouched; the expected value is then ignored.
  struct Case {
    std::string text;
    const char* section;
    const char* key;
    bool found;
    std::string value;
  } cases[] = {
      {"\xEF\xBB\xBF[LoginUp]\r\nVer=2.7\r\n", "LoginUp", "Ver", true, "2.7"},
      {"[LoginUp]\rVer=2.7\r", "loginup", "VER", true, "2.7"},
      {"\x1A[ ListInfo ]\x1A\r\n Serial = 12\x1A\r\n", "ListInfo", "Serial", true, "12"},
      {"[A]\r\nv\r\nv=1\r\n", "A", "v", false, ""},  // the first key wins, valueless or not
      {"[A]\r\nv=1\r\n[a]\r\nw=2\r\n", "A", "w", false, ""},
      {"[S] x ]\r\n0=1\r\n", "S", "0", false, ""},
      {"[noclose\r\nk=2\r\n", "noclose", "k", false, ""},
      {"v=0\r\n[A]\r\n", "", "v", true, "0"},
      {"[A]\r\nq=\"" + std::string(1023, 'z') + "\"\r\n", "A", "q", true, std::string(1022, 'z')},
      {"[A]\r\nv=" + std::string(1100, 'x') + "\r\n", "A", "v", true, std::string(1023, 'x')},
      {"[A]\r\nv=" + wide + "\r\n", "A", "v", true, wide.substr(0, 1022)},  // whole characters only
      {std::string("[A]\r\nk\0x=a\0b\r\n", 15), "A", "k", true, "a"},
      {"[\x81\x5D]\r\nv=1\r\n", "\x81\x5D", "v", true, "1"},  // "]" as a second byte
      {"[A]\r\n\x81\x41=upper\r\n", "A", "\x81\x61", false, ""},
  };
  // value starts as "unchanged" so a lookup that fails can be seen not to write it. Failure
  // messages show the first 40 bytes of the text.
  for (const Case& c : cases) {
    UpdateListText list(c.text);
    std::string value = "unchanged";
    EXPECT_EQ(list.FindValue(c.section, c.key, value), c.found) << c.text.substr(0, 40);
    EXPECT_EQ(value, c.found ? c.value : "unchanged") << c.text.substr(0, 40);
  }
}

TEST(UpdateListText, WholeSectionsAsTheLauncherReadsThem) {
  // The section holds a padded quoted entry, a comment, a line without "=", one with an empty key
  // and a plain entry. The expected lines drop the comment and the blanks around key and value.
  // Quotes, the valueless line and the keyless line are kept.
  UpdateListText list("[Versions]\r\n s1 = \"Old\" \r\n;c=1\r\nnoeq\r\n=x\r\ns2=B\r\n[Other]\r\n");
  EXPECT_EQ(list.SectionLines("versions"), (TextLines{"s1=\"Old\"", "noeq", "=x", "s2=B"}));
  // A buffer too small: what fits but for its last two bytes, the last entry cut.
  EXPECT_EQ(list.SectionLines("Versions", 16), (TextLines{"s1=\"Old\"", "noeq"}));
  // Each entry takes its length plus a terminator: "s1=\"Old\"" takes 9 bytes and "noeq" 5,
  // together 14. A 16-byte buffer leaves exactly 14, so both fit whole. A 17-byte buffer leaves
  // 15, so one byte of "=x" fits and it comes back as "=".
  EXPECT_EQ(list.SectionLines("Versions", 17), (TextLines{"s1=\"Old\"", "noeq", "="}));
  // A blank before the asked name makes it match no section, although blanks inside the brackets
  // of the text are trimmed when reading.
  EXPECT_TRUE(list.SectionLines(" Versions").empty());
  // Names come back in file order and as written in the text.
  EXPECT_EQ(list.SectionNames(), (std::vector<std::string>{"Versions", "Other"}));
}

TEST(UpdateListText, AByteOrderMarkOpensNoLine) {
  const std::string plain = "[Stage0_All]\r\n0=1.0.1|http://h/a.7z|1\r\n[LoginUp]\r\nVer=2.7\r\n";
  // The list reads the same with and without a leading byte-order mark, so the mark never becomes
  // part of the first line.
  for (const std::string& text : {plain, "\xEF\xBB\xBF" + plain}) {
    UpdateListText list(text);
    EXPECT_EQ(list.NumberedValues("Stage0_All"), std::vector<std::string>{"1.0.1|http://h/a.7z|1"});
    EXPECT_EQ(list.Value("LoginUp", "Ver"), "2.7");
  }
  // Only at the very start: elsewhere the bytes belong to the line.
  EXPECT_FALSE(UpdateListText("[A]\r\n\xEF\xBB\xBF[B]\r\nk=v\r\n").HasSection("B"));
}

// Only YYYY-MM-DD with two-digit month and day is taken. The day must be a real date by the leap
// rules (2100 is not a leap year, 2000 is), with no blanks, other separators, sign, or day before
// 1970. Every taken text must format back to itself.
TEST(CalendarDay, ParsesOnlyRealDays) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2026-12-12", true},   {"2024-02-29", true},  {"2100-02-29", false}, {"2000-02-29", true},
      {"2026-13-01", false},  {"2026-00-10", false}, {"2026-04-31", false}, {"2026-4-1", false},
      {"2026-04-01 ", false}, {"2026/04/01", false}, {"", false},           {"1969-12-31", false},
      {"+026-04-01", false},
  };
  for (const Case& c : cases) {
    CalendarDay day;
    EXPECT_EQ(ParseCalendarDay(c.text, day), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(FormatCalendarDay(day), c.text);
    }
  }
}

TEST(CalendarDay, FromUnixTimeAndAddingDays) {
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(0)), "1970-01-01");
  // 951782400 is exactly 11016 days of 86400 seconds: 10957 days to 2000-01-01, plus 31 for
  // January and 28 more, lands on the first second of 2000-02-29. 86399 seconds later is still
  // that day; one second more is 2000-03-01.
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(951782400)), "2000-02-29");
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(951868799)), "2000-02-29");
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(951868800)), "2000-03-01");
  // A negative time gives 1970-01-01 rather than a day in 1969.
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(-5)), "1970-01-01");
  // 2026-12-12 plus 30 days crosses both month and year: 19 days reach December 31, and 11 more
  // reach 2027-01-11.
  EXPECT_EQ(FormatCalendarDay(AddDays({2026, 12, 12}, 30)), "2027-01-11");
  EXPECT_EQ(FormatCalendarDay(AddDays({2028, 2, 28}, 1)), "2028-02-29");
}

// 18 nines is taken. 19 nines is refused even though it still fits in 64 bits, so the accepted
// range is narrower than the type's.
TEST(Serial, DecimalDigitsOnly) {
  std::uint64_t serial = 99;
  EXPECT_TRUE(ParseSerial("0", serial));
  EXPECT_EQ(serial, 0u);
  EXPECT_TRUE(ParseSerial("999999999999999999", serial));
  EXPECT_EQ(serial, 999999999999999999u);
  for (const char* bad : {"", "-1", "+1", "1 ", "0x10", "1e3", "9999999999999999999"}) {
    serial = 5;
    EXPECT_FALSE(ParseSerial(bad, serial)) << bad;
    // serial is reset to 5 before each bad text, so a refused parse is seen to leave it untouched.
    EXPECT_EQ(serial, 5u) << bad;
  }
}

// A list without [ListInfo] has neither field and is not malformed. A field that is present but
// does not parse, serial or expiry, sets malformed.
TEST(ReadListInfo, FieldsAndTheirFormats) {
  ListInfo info = ReadListInfo(UpdateListText("[ListInfo]\nSerial=42\nExpires=2027-01-31\n"));
  EXPECT_TRUE(info.hasSerial && info.hasExpiry && !info.malformed);
  EXPECT_EQ(info.serial, 42u);
  EXPECT_EQ(FormatCalendarDay(info.expires), "2027-01-31");

  info = ReadListInfo(UpdateListText("[LoginUp]\nVer=2.6\n"));
  EXPECT_FALSE(info.hasSerial || info.hasExpiry || info.malformed);

  EXPECT_TRUE(ReadListInfo(UpdateListText("[ListInfo]\nSerial=4x\nExpires=2027-01-31\n")).malformed);
  EXPECT_TRUE(ReadListInfo(UpdateListText("[ListInfo]\nSerial=4\nExpires=31.01.2027\n")).malformed);
}

// The rows fix an order among the checks. With a key, an invalid signature outranks any field
// problem. A serial equal to the recorded one is still accepted; only a lower one is refused.
// Expiry is inclusive, so a list whose last day is today is taken. Without a key, every row is
// accepted whatever the signature or fields.
TEST(DecideList, Table) {
  const CalendarDay today{2026, 12, 12};
  ListInfo good;
  good.hasSerial = good.hasExpiry = true;
  good.serial = 10;
  good.expires = {2026, 12, 31};
  ListInfo noSerial = good;
  noSerial.hasSerial = false;
  ListInfo noExpiry = good;
  noExpiry.hasExpiry = false;
  ListInfo expired = good;
  expired.expires = {2026, 12, 11};
  ListInfo lastDay = good;
  lastDay.expires = today;
  ListInfo malformed = good;
  malformed.malformed = true;
  ListInfo empty;

  struct Case {
    const char* what;
    bool key;
    SignatureCheck signature;
    const ListInfo* info;
    bool hasRecorded;
    std::uint64_t recorded;
    ListVerdict verdict;
  } cases[] = {
      {"good, first list", true, SignatureCheck::Verified, &good, false, 0, ListVerdict::Accepted},
      {"good, higher serial", true, SignatureCheck::Verified, &good, true, 9, ListVerdict::Accepted},
      {"same serial again", true, SignatureCheck::Verified, &good, true, 10, ListVerdict::Accepted},
      {"last day", true, SignatureCheck::Verified, &lastDay, true, 10, ListVerdict::Accepted},
      {"unsigned", true, SignatureCheck::Missing, &good, false, 0, ListVerdict::Unsigned},
      {"other key or changed byte", true, SignatureCheck::Invalid, &good, false, 0, ListVerdict::BadSignature},
      {"lower serial", true, SignatureCheck::Verified, &good, true, 11, ListVerdict::LowerSerial},
      {"expired", true, SignatureCheck::Verified, &expired, false, 0, ListVerdict::Expired},
      {"no serial", true, SignatureCheck::Verified, &noSerial, false, 0, ListVerdict::NoSerial},
      {"no expiry", true, SignatureCheck::Verified, &noExpiry, false, 0, ListVerdict::NoExpiry},
      {"malformed field", true, SignatureCheck::Verified, &malformed, false, 0, ListVerdict::Malformed},
      {"bad signature wins over bad fields", true, SignatureCheck::Invalid, &empty, true, 99,
       ListVerdict::BadSignature},
      {"no key: unsigned and empty", false, SignatureCheck::Missing, &empty, false, 0, ListVerdict::Accepted},
      {"no key: anything goes", false, SignatureCheck::Invalid, &expired, true, 99, ListVerdict::Accepted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideList(c.key, c.signature, *c.info, c.hasRecorded, c.recorded, today), c.verdict) << c.what;
  }
  EXPECT_STREQ(ListVerdictName(ListVerdict::LowerSerial), "lower serial");
}

TEST(PackageHashes, WithAKeyOnlyHashedPackagesAreFetched) {
  const std::string hash(64, 'a');
  // Package 0 has a 64-digit hash, package 1 has a text that is not a hash, and package 2 has no
  // entry at all.
  UpdateListText list("[Sha256_All]\r\n0=" + hash + "\r\n1=not-a-hash\r\n");
  ClientUpdatePlan plan;
  for (int n = 0; n < 3; ++n) {
    PlannedPackage package;
    package.number = n;
    package.tag = "t";
    package.full = {"http://h/p" + std::to_string(n) + ".7z", "p.7z", 1, {}};
    plan.packages.push_back(package);
  }

  ClientUpdatePlan withKey = plan;
  // With a key, the two packages without a usable hash are dropped from the plan and their URLs
  // returned. Without a key, all three stay and only package 0 carries a digest.
  EXPECT_EQ(ApplyPackageHashes(withKey, list, "All", true),
            (std::vector<std::string>{"http://h/p1.7z", "http://h/p2.7z"}));
  ASSERT_EQ(withKey.packages.size(), 1u);
  EXPECT_EQ(withKey.packages[0].number, 0);
  ASSERT_TRUE(withKey.packages[0].full.sha256);
  // 64 'a' digits decode to 32 bytes of 0xaa, so the last byte, index 31, is 0xaa.
  EXPECT_EQ((*withKey.packages[0].full.sha256)[31], 0xaa);

  ClientUpdatePlan withoutKey = plan;
  EXPECT_TRUE(ApplyPackageHashes(withoutKey, list, "All", false).empty());
  ASSERT_EQ(withoutKey.packages.size(), 3u);
  EXPECT_TRUE(withoutKey.packages[0].full.sha256);
  EXPECT_FALSE(withoutKey.packages[1].full.sha256);
  EXPECT_FALSE(withoutKey.packages[2].full.sha256);
}

TEST(DecidePackageFetch, Table) {
  // 64 hex digits in mixed case; byte 1 is "11" and byte 31 is "FF", which the Checked rows expect
  // as 0x11 and 0xff. With a key, an empty, too long, too short or non-hex text is Refused;
  // without a key such a text is Unchecked.
  const std::string hash = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
  struct Case {
    bool key;
    std::string text;
    PackageFetch fetch;
  } cases[] = {
      {true, hash, PackageFetch::Checked},
      {false, hash, PackageFetch::Checked},
      {true, "", PackageFetch::Refused},
      {false, "", PackageFetch::Unchecked},
      {true, hash + "00", PackageFetch::Refused},
      {true, hash.substr(2), PackageFetch::Refused},
      {true, "zz" + hash.substr(2), PackageFetch::Refused},
      {false, "zz" + hash.substr(2), PackageFetch::Unchecked},
  };
  for (const Case& c : cases) {
    Sha256Digest expected{};
    EXPECT_EQ(DecidePackageFetch(c.key, c.text, expected), c.fetch) << c.key << " " << c.text;
    if (c.fetch == PackageFetch::Checked) {
      EXPECT_EQ(expected[1], 0x11);
      EXPECT_EQ(expected[31], 0xff);
    }
  }
}

}  // namespace
