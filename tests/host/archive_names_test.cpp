#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "launcher/base/ItemPaths.h"
#include "launcher/base/LauncherFiles.h"
#include "launcher/base/StagingLedger.h"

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

// What the launcher keeps in the game directory, by every name Windows (or Wine) resolves to
// it: a package, a patch or a deletion that named one of these could replace the running
// launcher or delete the update record.
TEST(LauncherFiles, OwnedByLongAndShortName) {
  struct Case {
    const char* path;
    bool owned;
  } cases[] = {
      {"LoginTarn.exe", true},
      {"logintarn.EXE", true},
      {"LoginTarn.exe. ", true},  // Windows drops trailing dots and blanks
      {"LoginTarn.ini", true},
      {"ExpData", true},
      {"ExpData\\Updata.ini", true},
      {"expdata/Logo.jpg", true},
      {"ExpData.\\Updata.ini", true},
      {"ExpData\\", true},
      {"~ltdownload\\entry0-1.0.1.7z", true},
      {"~LTUNPACK\\volumes.txt", true},
      {"~ltunpack", true},
      // Short names: Windows' own, its hashed form, Wine's.
      {"LOGINT~1.EXE", true},
      {"logint~2.exe", true},
      {"LOGINT~1.INI", true},
      {"LO1A2B~1.EXE", true},
      {"Logi~K2N.exe", true},
      {"EXPDAT~1\\Updata.ini", true},
      {"ExpD~ABC\\Updata.ini", true},
      {"~LTDOW~1\\entry0-1.0.1.7z", true},
      {"~ltu~Q3F", true},
      {"_LTD~DCT\\entry0-1.0.1.7z", true},  // Wine puts "_" for a "~"
      {"_LTU~BHK", true},
      // Not the launcher's: other places, other names, shapes no short name has.
      {"Data\\LoginTarn.exe", false},
      {"Data\\ExpData\\x", false},
      {"LoginTarn.exe.bak", false},
      {"LoginTarn.exe\\x", false},
      {"LoginTarn", false},
      {"ExpDataOld\\x", false},
      {"~ltdownloads\\x", false},
      {"Client.exe", false},
      {"LOGINT~1.DAT", false},
      {"LOGINT~1.EXE.bak", false},
      {"LOGINTARN~1.EXE", false},  // a base of more than eight characters
      {"LOGINT1.EXE", false},
      {"ExpData~1", false},
      {"_OGINT~1.EXE", false},         // only a character a short name may not hold becomes "_"
      {"\x95\\ExpData", false},        // a GBK character whose trail byte is "\" is no separator
      {"\x81~\\LOGINT~1.EXE", false},  // nor is one whose trail byte is "~" a short name's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLauncherOwnedPath(std::string(c.path)), c.owned) << c.path;
    std::string ascii = c.path;
    bool isAscii = true;
    for (char ch : ascii) isAscii = isAscii && static_cast<unsigned char>(ch) < 0x80;
    if (isAscii) {
      EXPECT_EQ(IsLauncherOwnedPath(std::wstring(ascii.begin(), ascii.end())), c.owned) << c.path;
    }
  }
}

// The one rule for archive items, patch items and manifest paths.
TEST(GamePackagePath, ItemRulesThenTheLaunchersOwnFiles) {
  struct Case {
    const char* stored;  // UTF-8
    PackagePath verdict;
    const wchar_t* relative;
  } cases[] = {
      {"Data/a.txt", PackagePath::Usable, L"Data\\a.txt"},
      {"\xE4\xB8\xAD.txt", PackagePath::Usable, L"\x4E2D.txt"},
      {"\xF0\x9F\x98\x80", PackagePath::Usable, L"\xD83D\xDE00"},  // two UTF-16 units, as Windows counts them
      {"/etc/passwd", PackagePath::Usable, L"etc\\passwd"},        // below the target, as 7-Zip stores it
      {"//server/share/x", PackagePath::Unsafe, nullptr},
      {"../x", PackagePath::Unsafe, nullptr},
      {"Data/../../x", PackagePath::Unsafe, nullptr},
      {"C:/Windows/x", PackagePath::Unsafe, nullptr},
      {"Data\\..\\..\\x", PackagePath::Unsafe, nullptr},
      {"\xC0\xAF", PackagePath::Unsafe, nullptr},  // an overlong "/"
      {"\xED\xA0\x80", PackagePath::Unsafe, nullptr},
      {"a\x01"
       "b",
       PackagePath::Unsafe, nullptr},
      {"LoginTarn.exe", PackagePath::LauncherOwned, nullptr},
      {"ExpData/Updata.ini", PackagePath::LauncherOwned, nullptr},
      {"LOGINT~1.EXE", PackagePath::LauncherOwned, nullptr},
      {"~ltunpack/x", PackagePath::LauncherOwned, nullptr},
      {"/~ltdownload/x", PackagePath::LauncherOwned, nullptr},
  };
  for (const Case& c : cases) {
    std::wstring relative;
    EXPECT_EQ(GamePackagePathUtf8(c.stored, relative), c.verdict) << c.stored;
    if (c.relative != nullptr) {
      EXPECT_TRUE(relative == c.relative) << c.stored;
    }
  }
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

// The staging ledger is a file anyone who can write the game folder can write: a line is
// taken only when it names a staging folder the launcher itself makes, below the game folder.
TEST(StagingLedger, OnlyStagingFoldersBelowTheGameFolder) {
  const std::wstring game = L"D:\\Games\\Zorvath\\";
  struct Case {
    const wchar_t* line;
    const wchar_t* folder;  // null: ignored
  } cases[] = {
      {L"D:\\Games\\Zorvath\\Data\\~ltunpack\\", L"D:\\Games\\Zorvath\\Data\\~ltunpack"},
      {L"d:\\games\\ZORVATH\\Data\\Maps\\~LTUNPACK\\", L"d:\\games\\ZORVATH\\Data\\Maps\\~LTUNPACK"},
      {L"D:\\Games\\Zorvath\\~ltunpack\\", nullptr},            // the game folder's own is never listed
      {L"E:\\Users\\player\\Documents\\~ltunpack\\", nullptr},  // another drive's folder
      {L"D:\\Games\\~ltunpack\\", nullptr},                     // beside the game folder
      {L"D:\\Games\\ZorvathOld\\Data\\~ltunpack\\", nullptr},   // a folder named like it
      {L"\\\\server\\share\\Zorvath\\~ltunpack\\", nullptr},    // a share: the launcher would sign in there
      {L"\\\\?\\D:\\Games\\Zorvath\\Data\\~ltunpack\\", nullptr},
      {L"\\\\?\\UNC\\server\\share\\~ltunpack\\", nullptr},
      {L"\\\\.\\D:\\Games\\Zorvath\\Data\\~ltunpack\\", nullptr},
      {L"D:\\Games\\Zorvath\\Data\\..\\..\\..\\Users\\~ltunpack\\", nullptr},
      {L"D:\\Games\\Zorvath\\.\\Data\\~ltunpack\\", nullptr},
      {L"D:\\Games\\Zorvath\\\\Data\\~ltunpack\\", nullptr},
      {L"D:\\Games\\Zorvath\\Data/~ltunpack\\", nullptr},
      {L"D:\\Games\\Zorvath\\Data\\~ltunpack", nullptr},  // not as the launcher writes it
      {L"D:\\Games\\Zorvath\\Data\\notes\\", nullptr},    // not a staging folder at all
      {L"D:\\Games\\Zorvath\\C:\\x\\~ltunpack\\", nullptr},
      {L"D:Games\\Zorvath\\Data\\~ltunpack\\", nullptr},
      {L"", nullptr},
  };
  for (const Case& c : cases) {
    std::wstring folder;
    bool accepted = AcceptLedgerLine(c.line, game, folder);
    EXPECT_EQ(accepted, c.folder != nullptr) << std::string(c.line, c.line + std::wcslen(c.line));
    if (accepted && c.folder != nullptr) {
      EXPECT_TRUE(folder == c.folder);
    }
  }
  // The game folder given without its closing backslash names the same folder.
  std::wstring folder;
  EXPECT_TRUE(AcceptLedgerLine(L"D:\\Games\\Zorvath\\Data\\~ltunpack\\", L"D:\\Games\\Zorvath", folder));
  EXPECT_FALSE(AcceptLedgerLine(L"D:\\Games\\Zorvath\\Data\\~ltunpack\\", L"\\\\server\\share\\Zorvath", folder));
}

}  // namespace
