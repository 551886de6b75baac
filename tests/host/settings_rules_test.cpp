/*
 * Checks the text helpers behind the launcher's embedded settings, and ApplyEmbeddedSettings,
 * which fills LauncherSettings from their lines. The helpers split a buffer into lines, split a
 * line at its first '=', look up keys without regard to case, and parse decimals with clamping.
 * Lines and Apply build their input from C strings, so each test states it inline.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/base/KeyValueLines.h"
#include "launcher/core/LauncherSettings.h"

namespace {

// strlen stops at the first NUL, so the separator test calls AppendTextLines with an explicit size
// instead of using this helper.
TextLines Lines(const char* text) {
  TextLines lines;
  AppendTextLines(text, std::strlen(text), lines);
  return lines;
}

LauncherSettings Apply(const char* text) {
  LauncherSettings s;
  ApplyEmbeddedSettings(Lines(text), s);
  return s;
}

TEST(TextLines, SeparatorsAndEmptyLines) {
  // CR LF, a lone LF, a lone CR and NUL each end a line, empty lines are dropped, and the last
  // line needs no terminator.
  const char data[] = "a=1\r\n\r\nb=2\n\nc=3\0d=4\re=5";
  TextLines lines;
  AppendTextLines(data, sizeof data - 1, lines);
  EXPECT_EQ(lines, (TextLines{"a=1", "b=2", "c=3", "d=4", "e=5"}));

  TextLines none;
  // Empty input gives no lines at all.
  AppendTextLines("", 0, none);
  EXPECT_TRUE(none.empty());
}

TEST(SplitKeyValue, Cases) {
  // Blanks, tabs, vertical tabs and form feeds around the key and the value are trimmed. A line
  // that starts with '=' fails, but a key made only of blanks splits into an empty key, and only
  // the first '=' divides the line.
  struct Case {
    const char* line;
    bool ok;
    const char* key;
    const char* value;
  } cases[] = {
      {"LoginUrl=http://x/?pos=", true, "LoginUrl", "http://x/?pos="},
      {" \tkey \v= value\f ", true, "key", "value"},
      {"=value", false, "", ""},
      {"no equals sign", false, "", ""},
      {"  =v", true, "", "v"},  // a blank key still splits; it matches nothing real
      {"k=a=b", true, "k", "a=b"},
      {"k=", true, "k", ""},
  };
  // key and value start as a sentinel and are compared only on success.
  for (const Case& c : cases) {
    std::string key = "untouched", value = "untouched";
    EXPECT_EQ(SplitKeyValue(c.line, key, value), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(key, c.key) << c.line;
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
}

TEST(SplitKeyValue, DoubleByteTextKeepsTrailBytes) {
  // "版本" in GBK is B0 E6 B1 BE; a trailing blank after it is trimmed, the characters stay.
  std::string line = "RunDir = \xB0\xE6\xB1\xBE ";
  std::string key, value;
  ASSERT_TRUE(SplitKeyValue(line, key, value));
  EXPECT_EQ(value, "\xB0\xE6\xB1\xBE");
}

TEST(FindKeyValue, FirstMatchCaseInsensitiveMissLeavesValue) {
  // The first matching line wins, case is ignored, lines that do not split are skipped, and a miss
  // leaves the output untouched.
  TextLines lines = Lines("HomeUrl=first\r\nhomeurl=second\r\n=bad\r\nnothing here\r\n  loginurl  =  v  ");
  std::string v = "kept";
  EXPECT_TRUE(FindKeyValue(lines, "HomeUrl", v));
  EXPECT_EQ(v, "first");
  EXPECT_TRUE(FindKeyValue(lines, "LoginUrl", v));
  EXPECT_EQ(v, "v");
  v = "kept";
  EXPECT_FALSE(FindKeyValue(lines, "Missing", v));
  EXPECT_EQ(v, "kept");
}

TEST(FindKeyValue, MultiByteKeysCompareTrailBytesExactly) {
  // 0x81 0x41 and 0x81 0x61 are different characters: the trail byte is not a letter to fold.
  TextLines lines = {"\x81\x41=upper", "\x81\x61=lower", "\xB0\xE6X=mixed"};
  std::string v;
  EXPECT_TRUE(FindKeyValue(lines, "\x81\x61", v));
  EXPECT_EQ(v, "lower");
  // An ASCII letter after a two-byte character still folds, so X matches x.
  EXPECT_TRUE(FindKeyValue(lines, "\xB0\xE6x", v));
  EXPECT_EQ(v, "mixed");
}

// Like atoi: leading blanks and a sign are allowed, parsing stops at the first non-digit, hex is
// not read, and results beyond int clamp to its limits.
TEST(ParseDecimalPrefix, LikeAtoiWithoutOverflow) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"1", 1},
               {"8000", 8000},
               {"  -42x", -42},
               {"+7", 7},
               {"abc", 0},
               {"", 0},
               {"-", 0},
               {"0x10", 0},
               {"12 34", 12},
               {"2147483647", 2147483647},
               {"99999999999999", 2147483647},
               {"-2147483648", -2147483647 - 1},
               {"-99999999999999", -2147483647 - 1}};
  // A null pointer gives 0.
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalPrefix(c.text), c.value) << c.text;
  EXPECT_EQ(ParseDecimalPrefix(nullptr), 0);
}

// The 64-bit form clamps the same way at the long long limits; one past the maximum already gives
// the maximum.
TEST(ParseDecimalPrefix64, SizesBeyondTwoGigabytes) {
  struct Case {
    const char* text;
    long long value;
  } cases[] = {{"3000000000", 3000000000LL},
               {" 4294967296|", 4294967296LL},
               {"-3000000000", -3000000000LL},
               {"9223372036854775807", 9223372036854775807LL},
               {"9223372036854775808", 9223372036854775807LL},
               {"99999999999999999999", 9223372036854775807LL},
               {"-9223372036854775808", -9223372036854775807LL - 1},
               {"-99999999999999999999", -9223372036854775807LL - 1},
               {"x1", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalPrefix64(c.text), c.value) << c.text;
}

TEST(EmbeddedSettings, ShippedTextGivesTheDocumentedSwitches) {
  LauncherSettings s = Apply(
      "LoginUrl=http://p/client/index/gid/42?pos=\r\nHomeUrl=http://p/tarn\r\nForumUrl=http://f/forum-166-1.html\r\n"
      "ServiceUrl=http://p/kefu\r\nPayUrl0=http://p/orders/index/gid/42\r\n"
      "PayUrl1=http://p/orders/index/gid/42?sid=%s&uid=%s\r\nUpdateListUrl=http://d/UpdataAll/Updata_Brannock/"
      "list.txt\r\n"
      "AntiAddictionUrl=http://p/users/realname/flg/"
      "5\r\nRunDir=BrannockZorvath\r\nShortcut=Brannock-Zorvath\r\nForceUseIE=1");
  // ForceUseIE=1 also sets OpenStatistics, while RunAtCurrent and MachineCodeParam, absent from
  // the text, keep their defaults.
  EXPECT_EQ(s.ForceUseIE, 1);
  EXPECT_EQ(s.OpenStatistics, 1);  // carried over from ForceUseIE
  EXPECT_EQ(s.RunAtCurrent, 0);
  EXPECT_EQ(s.MachineCodeParam, "");
  EXPECT_EQ(s.PayUrl1, "http://p/orders/index/gid/42?sid=%s&uid=%s");
  EXPECT_EQ(s.RunDir, "BrannockZorvath");
}

TEST(EmbeddedSettings, IntegerCarryOver) {
  // Values carry down from RunAtCurrent to ForceUseIE to OpenStatistics, never up, and an explicit
  // key overrides the carried value: RunAtCurrent=2 with OpenStatistics=0 gives 2, 2, 0. A value
  // that is no number reads as 0.
  struct Case {
    const char* text;
    int runAtCurrent, forceUseIE, openStatistics;
  } cases[] = {
      {"RunAtCurrent=5", 5, 5, 5},
      {"OpenStatistics=3", 0, 0, 3},
      {"RunAtCurrent=2\r\nOpenStatistics=0", 2, 2, 0},
      {"ForceUseIE=x", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    LauncherSettings s = Apply(c.text);
    EXPECT_EQ(s.RunAtCurrent, c.runAtCurrent) << c.text;
    EXPECT_EQ(s.ForceUseIE, c.forceUseIE) << c.text;
    EXPECT_EQ(s.OpenStatistics, c.openStatistics) << c.text;
  }
}

TEST(EmbeddedSettings, LooseSpellingAndDuplicates) {
  // Keys match without regard to case and blanks, the first HomeUrl wins, and neither =ForumUrl
  // nor a bare ServiceUrl line sets anything.
  LauncherSettings s = Apply("  loginurl =  http://a/  \r\nHomeUrl=one\r\nHomeUrl=two\r\n=ForumUrl\r\nServiceUrl");
  EXPECT_EQ(s.LoginUrl, "http://a/");
  EXPECT_EQ(s.HomeUrl, "one");
  EXPECT_EQ(s.ForumUrl, "");
  EXPECT_EQ(s.ServiceUrl, "");
}

}  // namespace
