// The list reader against the profile-file functions themselves: the same list texts through
// GetPrivateProfileStringA, GetPrivateProfileSectionA and GetPrivateProfileSectionNamesA and
// through the reader must give the same answers, for every section and key asked.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "TestFiles_win.h"
#include "launcher/update/list/ProfileText_win.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

// Only what the profile functions hand out when a key is missing.
constexpr char kAbsent[] = "<absent>";

// Builds a UTF-16 file image: the byte-order mark for the chosen order, then each wchar_t split
// into its high and low byte, in the chosen order. For L"A", big-endian gives FE FF 00 41 and
// little-endian gives FF FE 41 00.
std::string Utf16(bool bigEndian, const std::wstring& text) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t c : text) {
    char high = static_cast<char>((c >> 8) & 0xFF);
    char low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// A times of zero or less gives an empty string, so Repeat(zhong, 4) is eight bytes.
std::string Repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// Builds 3000 keys, s0 to s2999, all with one value, and the key list asks for s2999. With
// "Group", each line comes to 9 to 12 bytes with its NUL in the section buffer, 34890 bytes in
// all. That is more than even the 32768-byte buffer below, so both sides must cut the section
// alike.
std::string BigVersions(const std::string& group) {
  std::string text = "[Versions]\r\n";
  for (int i = 0; i < 3000; ++i) text += "s" + std::to_string(i) + "=" + group + "\r\n";
  return text;
}

// The name only labels failures; bytes is written to the file and parsed by the reader exactly as
// is.
struct ListCase {
  const char* name;
  std::string bytes;
};

// Each text holds something two readers once disagreed on, or could.
std::vector<ListCase> Cases() {
  const std::string zhong = "\xD6\xD0";  // a GBK double-byte character
  return {
      {"typical",
       "[LoginUp]\r\nVer=2.7\r\nUrl=http://h/"
       "launcher.7z\r\nSize=1000\r\n[ListInfo]\r\nSerial=7\r\nExpires=2030-01-01\r\n"
       "[Stage0_All]\r\n0=1.0.1|http://h/a.7z|10\r\n1=1.0.2|http://h/b.7z|20\r\n3=1.0.4|http://h/d.7z|4\r\n"
       "[Versions]\r\ns1..s9=Old\r\n[Stage1_All]\r\n"},
      {"utf8 byte-order mark", "\xEF\xBB\xBF[LoginUp]\r\nVer=2.7\r\n[A]\r\nv=\xE4\xB8\xAD\xE6\x96\x87\r\nw=\xC3\r\n"},
      {"utf16 little-endian", Utf16(false, L"[LoginUp]\r\nVer=2.7\r\n[A]\r\nv=1\x4E2D\r\n")},
      {"utf16 big-endian", Utf16(true, L"[A]\r\nv=x\x6587\r\n")},
      {"line ends", "[LoginUp]\rVer=2.7\r[S]\n0=a\r\r\n1=b\n\r2=c"},
      {"dos end-of-file marks",
       "\x1A[LoginUp]\x1A\r\nVer=2.7\x1A\r\n\x1AUrl=u\r\n[S]\r\n0=a\x1A"
       "b\r\n\x1A\r\n[A]\r\nv=1"},
      {"blanks", "  [ ListInfo ]  \r\n\t Serial \v= \f 12 \t\r\n[A]\r\nv=\xA1\xA1x\xA1\xA1\r\n w = x y \r\n"},
      {"headers", "[LoginUp] ; note\r\nVer=2.7\r\n[S] x ]\r\n0=1\r\n[noclose\r\nk=2\r\n[]\r\nv=3\r\n[A]]\r\nw=4\r\n"},
      {"first section and key win",
       "[A]\r\nv=1\r\nv=2\r\n[B]\r\nw=1\r\n[a]\r\nw=2\r\nv=3\r\n[S]\r\n0\r\n0=x\r\n[LoginUp]\r\nVer=\r\nVer=2.7\r\n"},
      {"quotes", "[A]\r\nq1=\"\"\r\nq2='x\"\r\nq3=\"\r\nq4=\" a \"\r\nq5= 'b' \r\nv=\"\"a\"\"\r\nw='\r\n"},
      {"long values", "[A]\r\nv=" + std::string(1100, 'x') + "\r\nq1=\"" + std::string(1022, 'y') + "\"\r\nq2=\"" +
                          std::string(1023, 'z') + "\"\r\nq3=\"" + std::string(1030, 'w') +
                          "\"\r\nw=" + Repeat(zhong, 600) + "\r\nx=" + std::string(1021, 'a') + zhong + "b\r\ny=a" +
                          Repeat(zhong, 511) + "\r\n"},
      {"comments", "[A]\r\n;v=1\r\n; w=2\r\n#x=3\r\nv=4\r\n[LoginUp]\r\n;Ver=2.8\r\nVer=2.7\r\n"},
      {"before any section", "v=0\r\nVer=9\r\n[A]\r\nw=1\r\n"},
      {"nul bytes", std::string("[A]\r\nv=a\0b\r\nk\0x=2\r\n[B\0C]\r\nw=3\r\n", 32)},
      {"double-byte characters",
       "[\x81\x5D]\r\nv=1\r\n[\x81\x5D\x5D\r\nw=2\r\n[A]\r\n\x81\x41=upper\r\n\x81\x61=lower\r\nv\x81[=5\r\n"},
      {"bytes the code page cannot hold", "[A]\r\nv=a\x81\r\nw=\x80\r\nx=\xFF\r\ny=\x81\x30z\r\nz=\x81"},
      {"lines that name no key", "[A]\r\n=1\r\n=2\r\nv=3\r\n=4\r\n[B]\r\n\x1A=5\r\nw=6\r\n"},
      {"a long versions section", BigVersions("Group")},
      {"a long versions section in double-byte characters", BigVersions(Repeat(zhong, 4))},
  };
}

// Asked of every text, so a section missing from a text checks that both sides agree it is absent.
// Empty, padded, bracket-bearing and double-byte names are included.
const char* const kSections[] = {"LoginUp", "ListInfo", "Stage0_All", "Versions", "Stage1_All", "A",  "a",       "B",
                                 "S",       "",         " A ",        "S] x",     "noclose",    "A]", "\x81\x5D"};
// Every key is asked in every section above, so a key that appears in no text still has to come
// back absent from both sides.
const char* const kKeys[] = {"Ver", "Url", "Size", "Serial", "Expires", "0",  "1",  "2",        "3",
                             "v",   "w",   "x",    "y",      "z",       "k",  "q1", "q2",       "q3",
                             "q4",  "q5",  "#x",   ";v",     "s2999",   " v", "",   "\x81\x41", "\x81\x61"};

// Splits a NUL-separated list, as the section functions fill it, reading only the first length
// bytes. Empty parts are dropped, and a last part without its NUL is still kept. For "a=1\0b=2\0"
// with length 8, the result is {"a=1", "b=2"}.
std::vector<std::string> SplitAtNul(const char* buffer, DWORD length) {
  std::vector<std::string> parts;
  std::string current;
  for (DWORD i = 0; i < length; ++i) {
    if (buffer[i] != '\0') {
      current += buffer[i];
    } else if (!current.empty()) {
      parts.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

TEST(ListReader, AnswersAsTheProfileFunctionsDo) {
  ScratchFolder folder("listreader");
  int number = 0;
  for (const ListCase& c : Cases()) {
    // A file of its own per text: the profile functions keep files they read in a cache.
    std::string path = folder / ("list" + std::to_string(++number) + ".ini");
    ASSERT_TRUE(WriteWholeFile(path, c.bytes)) << c.name;
    // The reader parses the same bytes the profile functions read from the file, so any difference
    // lies in the parsing.
    UpdateListText list(ProfileTextOf(c.bytes));
    for (const char* section : kSections) {
      for (const char* key : kKeys) {
        // Zeroed as the launcher's buffers were: a value cut in the middle of a character
        // leaves the count one byte past what was written.
        char buffer[1024] = {};
        ::GetPrivateProfileStringA(section, key, kAbsent, buffer, sizeof buffer, path.c_str());
        // The text up to the first NUL; kAbsent here means the key was missing, which is how the
        // reader's not-found is mapped two lines down.
        std::string profile = buffer;
        std::string read;
        bool found = list.FindValue(section, key, read);
        EXPECT_EQ(found ? read : std::string(kAbsent), profile)
            << c.name << ": [" << section << "] " << key << " (value of " << profile.size() << " bytes)";
      }
      // Read with a large buffer and with 64 bytes, where longer sections are cut; SectionLines
      // gets the same size and must cut at the same place.
      for (DWORD size : {32768u, 64u}) {
        // Filled with '*' instead of zeros, so only the count n the function returns decides what
        // is compared.
        std::string whole(size, '*');
        DWORD n = ::GetPrivateProfileSectionA(section, &whole[0], size, path.c_str());
        EXPECT_EQ(list.SectionLines(section, size), SplitAtNul(whole.data(), n))
            << c.name << ": section [" << section << "] in " << size << " bytes";
      }
    }
    // The names come back in the order the function gives them and are compared entry by entry
    // with the reader's list.
    std::string names(32768, '*');
    DWORD n = ::GetPrivateProfileSectionNamesA(&names[0], 32768, path.c_str());
    EXPECT_EQ(list.SectionNames(), SplitAtNul(names.data(), n)) << c.name;
  }
}

}  // namespace
