#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "launcher/base/ItemPaths.h"

namespace {

// Code page 936: lead bytes 0x81-0xFE; trail bytes include 0x5C ("\") and 0x7C ("|").
bool Gbk(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool SingleByte(unsigned char) { return false; }

TEST(ItemNames, SlashesBecomeBackslashesEverywhere) {
  std::string name = "/data/ui//a.bmp/";
  ReplaceForwardSlashes(name);
  EXPECT_EQ(name, "\\data\\ui\\\\a.bmp\\");
}

TEST(ItemNames, SafeAndHostile) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"a.txt", true},
      {"data\\ui\\a.bmp", true},
      {"..a\\b..\\a..b", true},
      {".hidden", true},
      {"console.txt", true},
      {"COM10", true},
      {"nul2", true},
      {"\xD6\xD0\xCE\xC4.txt", true},  // 中文
      {"\x81\x5C.txt", true},          // a character whose trail byte is 0x5C
      {"\x81\x7C", true},              // ... and one whose trail byte is 0x7C
      {"", false},
      {"..\\x", false},
      {"..", false},
      {"a\\..\\..\\x", false},
      {"a\\..", false},
      {"a\\.\\b", false},
      {"a\\...\\b", false},
      {"a\\.. \\b", false},
      {"a\\\\b", false},
      {"a\\", false},
      {"C:x", false},
      {"C:\\x", false},
      {"a:b", false},
      {"a.txt:stream", false},
      {"\\x", false},
      {"\\\\server\\share\\x", false},
      {"CON", false},
      {"con", false},
      {"a\\NUL.txt\\b", false},
      {"aux .log", false},
      {"COM1", false},
      {"lpt9.dat", false},
      {"CONOUT$", false},
      {"COM\xB9", false},
      {"a?b", false},  // what code page 936 makes of a character it lacks
      {"a*b", false},
      {"a<b", false},
      {"a|b", false},
      {"a\"b", false},
      {"a\tb", false},
      {"\x81\x5C..\\x", true},  // 0x5C inside a character does not end a part
      {"\x81\x5C\\..\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeItemName(c.name, Gbk), c.safe) << c.name;
}

TEST(ItemNames, TrailBytesAreSeparatorsInSingleByteCodePages) {
  EXPECT_FALSE(IsSafeItemName("\x81\x5C..\\x", SingleByte));
  EXPECT_FALSE(IsSafeItemName("\x81\x7C", SingleByte));
}

TEST(ItemRelativePath, StoredNamesBelowTheTarget) {
  const std::vector<std::wstring> reserved = {L"~ltunpack", L"~ltdownload"};
  struct Case {
    const wchar_t* stored;
    const wchar_t* relative;  // null: refused
  } cases[] = {
      {L"a.txt", L"a.txt"},
      {L"data/ui/a.bmp", L"data\\ui\\a.bmp"},
      {L"data\\ui\\a.bmp", L"data\\ui\\a.bmp"},
      {L"/x", L"x"},  // one leading separator: still below the target
      {L"\\x", L"x"},
      {L"\xD55C\xAD6D\xC5B4/\xD83D\xDE00.txt", L"\xD55C\xAD6D\xC5B4\\\xD83D\xDE00.txt"},  // outside code page 936
      {L"name. /b..", L"name\\b"},  // Windows drops trailing dots and spaces; so do we, for long paths too
      {L"~ltunpacked/x", L"~ltunpacked\\x"},
      {L"a/~LTUNPACK", L"a\\~LTUNPACK"},
      {L"", nullptr},
      {L"/", nullptr},
      {L"//server/share/x", nullptr},
      {L"\\\\?\\C:\\x", nullptr},
      {L"../x", nullptr},
      {L"a/../../x", nullptr},
      {L"a/./b", nullptr},
      {L"a//b", nullptr},
      {L"a/", nullptr},
      {L"C:x", nullptr},
      {L"a.txt:stream", nullptr},
      {L"CON", nullptr},
      {L"a/nul.txt", nullptr},
      {L"aux .log", nullptr},
      {L"COM\xB9", nullptr},
      {L"q?.txt", nullptr},
      {L"a\tb", nullptr},
      {L"~ltunpack/x", nullptr},  // the launcher's own folders in the target
      {L"~LTUNPACK", nullptr},
      {L"~ltdownload/entry0-1.7z", nullptr},
      {L"Data/~ltdownload", L"Data\\~ltdownload"},
  };
  for (const Case& c : cases) {
    std::wstring relative;
    bool accepted = ItemRelativePath(c.stored, reserved, relative);
    EXPECT_EQ(accepted, c.relative != nullptr) << std::string(c.stored, c.stored + std::wcslen(c.stored));
    if (accepted && c.relative != nullptr) {
      EXPECT_TRUE(relative == c.relative);
    }
  }
  // Folder items may end with one separator; files may not, and nothing may end with two.
  struct FolderCase {
    const wchar_t* stored;
    const wchar_t* relative;
  } folders[] = {
      {L"d/e/", L"d\\e"}, {L"/d\\", L"d"}, {L"d", L"d"}, {L"d//", nullptr}, {L"/", nullptr}, {L"//", nullptr},
  };
  for (const FolderCase& c : folders) {
    std::wstring relative;
    bool accepted = ItemRelativePath(c.stored, reserved, relative, true);
    EXPECT_EQ(accepted, c.relative != nullptr) << std::string(c.stored, c.stored + std::wcslen(c.stored));
    if (accepted && c.relative != nullptr) {
      EXPECT_TRUE(relative == c.relative);
    }
  }
  std::wstring relative;
  EXPECT_TRUE(ItemRelativePath(std::wstring(kPartMaxUnits, L'n'), reserved, relative));
  EXPECT_FALSE(ItemRelativePath(std::wstring(kPartMaxUnits + 1, L'n'), reserved, relative));
}

TEST(ItemDestination, TargetWithOrWithoutBackslash) {
  EXPECT_TRUE(ItemDestination(L"D:\\Game", L"data\\a.bmp", false) == L"D:\\Game\\data\\a.bmp");
  EXPECT_TRUE(ItemDestination(L"D:\\Game\\", L"data\\a.bmp", false) == L"D:\\Game\\data\\a.bmp");
  EXPECT_TRUE(ItemDestination(L"D:\\Game", L"data\\ui", true) == L"D:\\Game\\data\\ui\\");
  EXPECT_TRUE(ItemDestination(L"D:\\", L"a", false) == L"D:\\a");
}

TEST(LongPathForm, OnlyWhereThePlainFormWouldFail) {
  std::wstring deep = std::wstring(kPlainPathMaxUnits, L'd');
  struct Case {
    std::wstring path;
    std::wstring form;
  } cases[] = {
      {L"C:\\Game\\a.txt", L"C:\\Game\\a.txt"},
      {L"C:\\" + deep, L"\\\\?\\C:\\" + deep},
      {L"\\\\srv\\share\\" + deep, L"\\\\?\\UNC\\srv\\share\\" + deep},
      {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},
      {L"relative\\" + deep, L"relative\\" + deep},  // the prefix would make it mean something else
  };
  for (const Case& c : cases) EXPECT_TRUE(LongPathForm(c.path) == c.form) << c.path.size();
}

TEST(FolderPrefixEnds, EveryFolderAfterTheRoot) {
  using Ends = std::vector<std::size_t>;
  EXPECT_EQ(FolderPrefixEnds(L"C:\\G\\data\\a.bmp"), (Ends{4, 9}));
  EXPECT_EQ(FolderPrefixEnds(L"C:\\G\\data\\"), (Ends{4, 9}));
  EXPECT_EQ(FolderPrefixEnds(L"C:\\a"), Ends{});
  EXPECT_EQ(FolderPrefixEnds(L"\\\\srv\\share\\G\\a"), Ends{13});
  EXPECT_EQ(FolderPrefixEnds(L"\\\\?\\C:\\G\\a"), Ends{8});
  EXPECT_EQ(FolderPrefixEnds(L"\\\\?\\UNC\\srv\\share\\G\\a"), Ends{19});
}

}  // namespace
