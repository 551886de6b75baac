/*
 * Checks CheckSite and ResolveLocation. CheckSite reads an update list, fetches each listed
 * package through a PackageSource, and reports faults, warnings and how many packages it checked.
 * ResolveLocation resolves a redirect's target against the address it came from. MemorySource
 * serves files from a map in memory by exact address and refuses sizes the list does not allow, so
 * each case is only a list text plus the fault and warning fragments it should produce. Check
 * builds a fresh source and report on every call, so cases share no state.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "launcher/update/list/UpdateListText.h"
#include "publish/check/HttpGet.h"
#include "publish/check/SiteCheck.h"
#include "publish/keys/Signing.h"

namespace {

// Packages served from memory, with the size rules of the real sources.
class MemorySource : public PackageSource {
 public:
  std::map<std::string, std::string> packages;

  // limit is the size the list gives. With exact the file must match it; otherwise it may only be
  // smaller or equal. A 4-byte file against a list size of 5 fails with "4 bytes, the list says
  // 5", the text the wrong-size case looks for. On success only the size and SHA-256 go back, for
  // the caller to compare with the list.
  bool Read(const std::string& url, std::uint64_t limit, bool exact, PackageBytes& bytes, const std::string&,
            std::string& error) override {
    auto found = packages.find(url);
    if (found == packages.end()) {
      error = "no file";
      return false;
    }
    if ((exact && found->second.size() != limit) || found->second.size() > limit) {
      error = std::to_string(found->second.size()) + " bytes, the list says " + std::to_string(limit);
      return false;
    }
    bytes.size = found->second.size();
    bytes.sha256 = Sha256Of(found->second);
    return true;
  }
  // Reports that no local copy exists, for any address.
  bool LocalFile(const std::string&, std::string&) override { return false; }
};

// ASCII text as UTF-16, little-endian.
std::string Utf16Le(const std::string& text) {
  // Puts a zero byte after each character and adds no byte-order mark, which is right only for
  // ASCII; cases that need a mark prepend it themselves.
  std::string wide;
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

// The hex digest of content, in the form the Sha256 sections of a list hold.
std::string HexOf(const std::string& content) {
  Sha256Digest digest = Sha256Of(content);
  return BytesToHex(digest.data(), digest.size());
}

// Two packages and their hashes; each case adds its own lines.
const std::string kGood =
    "[Stage0_All]\r\n"
    "0=1.0.1|http://h/a.7z|4\r\n"
    "1=1.0.2|http://h/b.7z|3\r\n"
    "[Sha256_All]\r\n"
    "0=" +
    HexOf("AAAA") + "\r\n1=" + HexOf("BBB") + "\r\n";

// faults and warnings are the report's lines; checked is the report's packagesChecked.
struct Outcome {
  std::vector<std::string> faults;
  std::vector<std::string> warnings;
  int checked;
};

Outcome Check(const std::string& list, const std::string& listAddress = std::string()) {
  MemorySource source;
  source.packages = {{"http://h/a.7z", "AAAA"}, {"http://h/b.7z", "BBB"}, {"https://h/a.7z", "AAAA"}};
  SiteReport report;
  SiteCheckOptions options;
  options.listAddress = listAddress;
  CheckSite(UpdateListText(list), list, source, report, options);
  return {report.faults, report.warnings, report.packagesChecked};
}

// Substring match, so an expected fault can be a short fragment of the full message.
bool Mentions(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Puts each line on its own indented line for failure output.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// checked leaves out entries that fail. In the wrong-size case the Old entry's read fails and the
// count stays at kGood's 2. In the gap case, entry 0 of Old adds a third and key 2 is skipped.
// UTF-8 with its byte-order mark is the one marked encoding that passes, with 2 checked.
TEST(CheckSite, FindsWhatLaunchersWouldTripOver) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> faults;  // each fault, in any order; no others
    std::vector<std::string> warnings;
    int checked;
  } cases[] = {
      {"a good list", kGood, {}, {}, 2},
      {"a group's hash missing", "[Stage0_All]\r\n0=1.0.1|http://h/a.7z|4\r\n", {"entry 0: no SHA-256"}, {}, 0},
      {"a wrong size",
       kGood + "[Stage0_Old]\r\n0=1|http://h/a.7z|5\r\n[Sha256_Old]\r\n0=" + HexOf("AAAA") + "\r\n",
       {"Stage0_Old entry 0: 4 bytes, the list says 5"},
       {},
       2},
      {"a size launchers cannot take",
       kGood + "[Stage0_Old]\r\n0=1|http://h/a.7z|x\r\n[Sha256_Old]\r\n0=" + HexOf("AAAA") + "\r\n",
       {"size \"x\""},
       {},
       2},
      {"a key after a gap",
       kGood + "[Stage0_Old]\r\n0=1|http://h/a.7z|4\r\n2=1|http://h/b.7z|3\r\n[Sha256_Old]\r\n0=" + HexOf("AAAA") +
           "\r\n",
       {"Stage0_Old key 2 is never read"},
       {},
       3},
      {"a key with a leading zero",
       "[Stage0_All]\r\n00=1|http://h/a.7z|4\r\n",
       {"key 00 is never read", "launchers would see none"},
       {},
       0},
      {"no entry 0 anywhere",
       "[Stage0_All]\r\n1=1.0.1|http://h/a.7z|4\r\n",
       {"key 1 is never read", "launchers would see none"},
       {},
       0},
      {"a section header the reader does not see",
       "\x01[Stage0_All]\r\n0=1.0.1|http://h/a.7z|4\r\n",
       {"launchers would see none"},
       {},
       0},
      {"an empty group", "[Stage0_All]\r\n; nothing yet\r\n", {}, {}, 0},
      // Keyed launchers refuse a list they read as UTF-16: the tool must not pass one that
      // checked nothing.
      {"UTF-16 with its byte-order mark",
       "\xFF\xFE" + Utf16Le(kGood),
       {"byte-order mark of UTF-16 (little-endian)"},
       {},
       0},
      {"UTF-16, big-endian",
       std::string("\xFE\xFF\0", 3) + Utf16Le(kGood).substr(0, 20),
       {"UTF-16 (big-endian)"},
       {},
       0},
      {"UTF-32", std::string("\xFF\xFE\0\0", 4) + "[", {"UTF-32 (little-endian)"}, {}, 0},
      {"GB 18030's mark", "\x84\x31\x95\x33" + kGood, {"GB 18030"}, {}, 0},
      {"UTF-16 without a mark", Utf16Le(kGood), {"launchers would see none"}, {}, 0},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + kGood, {}, {}, 2},
      {"a commented header", "; [Stage0_All]\r\n", {}, {}, 0},
      {"one file name for two entries",
       kGood +
           "[Stage0_Old]\r\n0=1|http://h/a.7z|4\r\n1=2|http://h/A.7z|4\r\n"
           "[Sha256_Old]\r\n0=" +
           HexOf("AAAA") + "\r\n1=" + HexOf("AAAA") + "\r\n",
       {"Stage0_Old entry 1: no file"},
       {"entry 1 has the file name A.7z of entry 0"},
       3},
      {"a section twice", kGood + "[stage0_all]\r\n0=x|http://h/x.7z|1\r\n", {}, {"[stage0_all] appears again"}, 2},
      {"deletions",
       kGood + "[Delete_All]\r\n0=1|Data\\old.dat\r\n1=1|..\\..\\Windows\\win.ini\r\n2=1|C:\\x.ini\r\n"
               "3=1|ExpData\\Updata.ini\r\n4=1|LoginTarn.exe\r\n5=nobar\r\n6=|Data\\x\r\n7=1|/etc/passwd\r\n",
       {"entry 1: \"..\\..\\Windows\\win.ini\" leaves the game folder", "entry 2: \"C:\\x.ini\" names a drive",
        "entry 3: \"ExpData\\Updata.ini\" is the launcher's own", "entry 4: \"LoginTarn.exe\" is the launcher's own",
        "entry 7: \"/etc/passwd\" leaves"},
       {"entry 5 \"nobar\" has no tag", "entry 6 \"|Data\\x\" has an empty tag"},
       2},
      {"version groups",
       kGood + "[Versions]\r\ns1..s9=All\r\ns12=Old\r\nnoequals\r\n",
       {"s12=Old: no [Stage0_Old] section"},
       {},
       2},
      {"a launcher package without Ver", kGood + "[LoginUp]\r\nUrl=http://h/l.7z\r\n", {}, {"no Ver"}, 2},
      {"a launcher package without a hash",
       kGood + "[LoginUp]\r\nVer=2.7\r\nUrl=http://h/l.7z\r\n",
       {"the launcher package: no SHA-256"},
       {},
       2},
      {"a launcher package with a wrong Size",
       kGood + "[LoginUp]\r\nVer=2.7\r\nUrl=http://h/l.7z\r\nSha256=" + HexOf("L") + "\r\nSize=1x\r\n",
       {"Size \"1x\" is not a number of bytes"},
       {},
       2},
  };
  // Fault and warning counts must match exactly and each expected fragment must appear, so any
  // extra message fails the case.
  for (const Case& c : cases) {
    Outcome outcome = Check(c.list);
    EXPECT_EQ(outcome.faults.size(), c.faults.size()) << c.what << ": " << Joined(outcome.faults);
    for (const std::string& fault : c.faults) EXPECT_TRUE(Mentions(outcome.faults, fault)) << c.what << ": " << fault;
    EXPECT_EQ(outcome.warnings.size(), c.warnings.size()) << c.what << ": " << Joined(outcome.warnings);
    for (const std::string& w : c.warnings) EXPECT_TRUE(Mentions(outcome.warnings, w)) << c.what << ": " << w;
    EXPECT_EQ(outcome.checked, c.checked) << c.what;
  }
}

TEST(CheckSite, WarnsOfPlainPackagesInAListServedOverTls) {
  // Entry 1 is the same file over https; it shares entry 0's file name, which gives one of the two
  // warnings.
  const std::string list =
      "[Stage0_All]\r\n0=1|http://h/a.7z|4\r\n1=1|https://h/a.7z|4\r\n[Sha256_All]\r\n0=" + HexOf("AAAA") +
      "\r\n1=" + HexOf("AAAA") + "\r\n";
  Outcome overTls = Check(list, "https://h/list.txt");
  EXPECT_TRUE(overTls.faults.empty()) << Joined(overTls.faults);
  ASSERT_EQ(overTls.warnings.size(), 2u) << Joined(overTls.warnings);  // the shared name, and the plain package
  EXPECT_TRUE(Mentions(overTls.warnings, "entry 0: \"http://h/a.7z\" comes over plain http"))
      << Joined(overTls.warnings);
  // The plain-http warning needs the list's own address to be https: over http, or with no address
  // given, it does not appear.
  EXPECT_FALSE(Mentions(Check(list, "http://h/list.txt").warnings, "plain http"));
  EXPECT_FALSE(Mentions(Check(list).warnings, "plain http"));
}

// Redirects are followed as RFC 3986 resolves a reference (what WinInet's URL combining
// does): its own examples (section 5.4, fragments dropped, since no request carries one).
TEST(ResolveLocation, AsRfc3986ResolvesReferences) {
  struct Case {
    const char* location;
    const char* resolved;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {"g?y#s", "http://a/b/c/g?y"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"http:g", "http:g"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveLocation("http://a/b/c/d;p?q", c.location), c.resolved) << "\"" << c.location << "\"";
  }
  // A reference without a scheme keeps the base's: a list served over https stays there.
  EXPECT_EQ(ResolveLocation("https://h/a/list.txt", "//cdn/list.txt"), "https://cdn/list.txt");
  // A relative reference keeps the base's port as well as its scheme.
  EXPECT_EQ(ResolveLocation("https://h:8443/a/list.txt", "b/list.txt"), "https://h:8443/a/b/list.txt");
}

}  // namespace
