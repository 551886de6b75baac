#include <gtest/gtest.h>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

TEST(UpdateListText, ReadsAsTheProfileFunctionsDo) {
  UpdateListText list(
      "Orphan=1\r\n"
      "[LoginUp]\r\n"
      "Ver=2.7\r\n"
      "; Sha256=commented out\r\n"
      "  sha256 = \"ABCD\"  \r\n"
      "Sha256=second\r\n"
      "[ listinfo ]\n"
      "Serial='12'\n"
      "[Stage0_All]\r\n"
      "0=1.0.1|http://h/a.7z|1\r\n"
      "1=1.0.2|http://h/b.7z|2\r\n"
      "3=1.0.4|http://h/d.7z|4\r\n"
      "[LoginUp]\r\n"
      "Url=http://h/later.7z\r\n");
  EXPECT_EQ(list.Value("LOGINUP", "Sha256"), "ABCD");  // first key wins, quotes dropped
  EXPECT_EQ(list.Value("ListInfo", "Serial"), "12");
  EXPECT_EQ(list.Value("LoginUp", "Url"), "");  // only the first section of a name counts
  EXPECT_EQ(list.Value("LoginUp", "Orphan"), "");
  // Entry 3 comes after a gap and is never seen.
  EXPECT_EQ(list.NumberedValues("Stage0_All"),
            (std::vector<std::string>{"1.0.1|http://h/a.7z|1", "1.0.2|http://h/b.7z|2"}));
  EXPECT_TRUE(list.HasSection("stage0_all"));
  EXPECT_FALSE(list.HasSection("Delete_All"));
  EXPECT_TRUE(list.NumberedValues("Delete_All").empty());
  std::string untouched = "x";
  EXPECT_FALSE(list.FindValue("LoginUp", "Missing", untouched));
  EXPECT_EQ(untouched, "x");
}

TEST(UpdateListText, AByteOrderMarkOpensNoLine) {
  const std::string plain = "[Stage0_All]\r\n0=1.0.1|http://h/a.7z|1\r\n[LoginUp]\r\nVer=2.7\r\n";
  for (const std::string& text : {plain, "\xEF\xBB\xBF" + plain}) {
    UpdateListText list(text);
    EXPECT_EQ(list.NumberedValues("Stage0_All"), std::vector<std::string>{"1.0.1|http://h/a.7z|1"});
    EXPECT_EQ(list.Value("LoginUp", "Ver"), "2.7");
  }
  // Only at the very start: elsewhere the bytes belong to the line.
  EXPECT_FALSE(UpdateListText("[A]\r\n\xEF\xBB\xBF[B]\r\nk=v\r\n").HasSection("B"));
}

TEST(UnquoteProfileValue, OnlyOneMatchingPair) {
  EXPECT_EQ(UnquoteProfileValue("\"a\""), "a");
  EXPECT_EQ(UnquoteProfileValue("'a'"), "a");
  EXPECT_EQ(UnquoteProfileValue("\"a'"), "\"a'");
  EXPECT_EQ(UnquoteProfileValue("\"\"a\"\""), "\"a\"");
  EXPECT_EQ(UnquoteProfileValue("\""), "\"");
}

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
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(951782400)), "2000-02-29");
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(951868799)), "2000-02-29");
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(951868800)), "2000-03-01");
  EXPECT_EQ(FormatCalendarDay(CalendarDayOfUnixTime(-5)), "1970-01-01");
  EXPECT_EQ(FormatCalendarDay(AddDays({2026, 12, 12}, 30)), "2027-01-11");
  EXPECT_EQ(FormatCalendarDay(AddDays({2028, 2, 28}, 1)), "2028-02-29");
}

TEST(Serial, DecimalDigitsOnly) {
  std::uint64_t serial = 99;
  EXPECT_TRUE(ParseSerial("0", serial));
  EXPECT_EQ(serial, 0u);
  EXPECT_TRUE(ParseSerial("999999999999999999", serial));
  EXPECT_EQ(serial, 999999999999999999u);
  for (const char* bad : {"", "-1", "+1", "1 ", "0x10", "1e3", "9999999999999999999"}) {
    serial = 5;
    EXPECT_FALSE(ParseSerial(bad, serial)) << bad;
    EXPECT_EQ(serial, 5u) << bad;
  }
}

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

TEST(DecidePackageFetch, Table) {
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
    Sha256Bytes expected{};
    EXPECT_EQ(DecidePackageFetch(c.key, c.text, expected), c.fetch) << c.key << " " << c.text;
    if (c.fetch == PackageFetch::Checked) {
      EXPECT_EQ(expected[1], 0x11);
      EXPECT_EQ(expected[31], 0xff);
    }
  }
}

}  // namespace
