#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Endpoints.h"
#include "TagTable.h"
#include "launcher/update/flow/DiskSpaceCheck.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/LauncherUpdateRules.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/statistics/StatisticsReports.h"

namespace {

using Texts = std::vector<std::string>;

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(CompareMultiByteText, OrdersBytesAndDoubleByteCharacters) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"2.6", "2.6", 0},
      {"2.7", "2.6", 1},
      {"2.10", "2.6", -1},
      {"a", "A", 1},                // case-sensitive
      {"\xB0\xA1", "a", 1},         // bytes compare unsigned
      {"\x81\x5C", "\x81\x5B", 1},  // a trail byte decides inside one character
      {"2.6\x81", "2.6", 0},        // a lead byte at the end is the end of the text
      {"", "", 0},
      {"", "2.6", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareMultiByteText(c.a, c.b)), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(CompareMultiByteText(c.b, c.a)), -c.sign) << c.b << " / " << c.a;
  }
}

TEST(LauncherUpdate, VersionIsComparedAsText) {
  struct Case {
    const char* ver;
    bool newer;
  } cases[] = {
      {"2.7", true},   {"3", true},   {"2.6.1", true}, {"2.60", true},   {"2.6a", true},     {"2.6", false},
      {"2.10", false}, {"10", false}, {"", false},     {"2.5.9", false}, {"2.6\x81", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNewerLauncherVersion(c.ver), c.newer) << c.ver;
}

// The package is downloaded under a name of its version's, so any address the launcher
// fetches will do; the name is only what the player is told.
TEST(LauncherUpdate, PackageNeedsANewerVersionAndAnAddress) {
  struct Case {
    const char* ver;
    const char* url;
    bool fetch;
    const char* name;
  } cases[] = {
      {"2.7", "http://d/login/LoginTarn27.7z", true, "LoginTarn27.7z"},
      {"2.7", "ftp://d/a.7z", true, "a.7z"},
      {"2.6", "http://d/a.7z", false, ""},
      {"2.10", "http://d/a.7z", false, ""},
      {"2.7", "", false, ""},  // newer, but nowhere to fetch it from
      {"2.7", "HTTP://d/a.7z", false, ""},
      {"2.7", "http://d/dir/", true, "http://d/dir/"},
      {"2.7", "http://d/a|b.7z", true, "a|b.7z"},
      {"2.7", "http://d/..", true, ".."},
      {"2.7", "http://d/x\\..\\..\\evil.exe", true, "x\\..\\..\\evil.exe"},
  };
  for (const Case& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(PlanLauncherUpdate(c.ver, c.url, name), c.fetch) << c.ver << " " << c.url;
    EXPECT_EQ(name, c.fetch ? c.name : "unchanged") << c.url;
  }
}

TEST(StaysInsideFolder, RefusesPathsThatLeaveTheFolder) {
  struct Case {
    const char* path;
    bool inside;
  } cases[] = {
      {"Data\\old.dat", true},
      {"old.dat", true},
      {"Data/old.dat", true},
      {"Data\\\x95\x5C.dat", true},  // GBK character whose trail byte is "\"
      {"..\\old.dat", false},
      {"../old.dat", false},
      {"Data\\..\\..\\old.dat", false},
      {"Data/../../old.dat", false},
      {"\\Windows\\old.dat", false},
      {"/etc/passwd", false},
      {"C:\\old.dat", false},
      {"C:old.dat", false},
      {"\\\\server\\share\\old.dat", false},
      {"..", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StaysInsideFolder(c.path), c.inside) << c.path;
}

TEST(ClientUpdatePlan, DeletesWhatTheRecordDoesNotHold) {
  // 0: new tag; 1: recorded; 2: tag differs in case only; 3: no "|" (empty tag, matches
  // a missing record); 4: "|" first; 5: leaves the folder; 6: recorded under another tag.
  Texts values = {"7|Data\\old.dat", "3|Data\\kept.dat", "a|x.dat",        "nobar.dat",
                  "|y.dat",          "9|..\\evil.dat",   "8|Data\\old.dat"};
  TagTable record({}, {"", "3", "A", "", "", "", "7"});
  ClientUpdatePlan plan = PlanClientUpdate(values, {}, record);
  ASSERT_EQ(plan.deletions.size(), 3u);
  EXPECT_EQ(plan.deletions[0].number, 0);
  EXPECT_EQ(plan.deletions[0].tag, "7");
  EXPECT_EQ(plan.deletions[0].path, "Data\\old.dat");
  EXPECT_EQ(plan.deletions[1].number, 2);
  EXPECT_EQ(plan.deletions[1].tag, "a");
  EXPECT_EQ(plan.deletions[2].number, 6);
  EXPECT_EQ(plan.deletions[2].tag, "8");
  EXPECT_TRUE(plan.packages.empty());
}

// A signed list may still name what the launcher keeps: its program, its settings, the
// update record, its working folders. Such a deletion is left out, by any name of them.
TEST(ClientUpdatePlan, NeverDeletesTheLaunchersOwnFiles) {
  Texts values = {"1|ExpData\\Updata.ini", "1|LoginTarn.exe",  "1|logintarn.ini", "1|LOGINT~1.EXE",
                  "1|expdata/Logo.jpg",    "1|~ltdownload\\x", "1|Data\\old.dat"};
  ClientUpdatePlan plan = PlanClientUpdate(values, {}, TagTable());
  ASSERT_EQ(plan.deletions.size(), 1u);
  EXPECT_EQ(plan.deletions[0].number, 6);
}

TEST(ClientUpdatePlan, DeletionIsRepeatedOnlyWhenItsTagChanges) {
  Texts list = {"7|Data\\old.dat"};
  EXPECT_EQ(PlanClientUpdate(list, {}, TagTable()).deletions.size(), 1u);
  EXPECT_TRUE(PlanClientUpdate(list, {}, TagTable({}, {"7"})).deletions.empty());
  EXPECT_EQ(PlanClientUpdate({"8|Data\\old.dat"}, {}, TagTable({}, {"7"})).deletions.size(), 1u);
}

TEST(ClientUpdatePlan, QueuesPackagesNotYetRecorded) {
  Texts values = {
      "1.0.1|http://h/p/a.7z|100",      // 0: recorded
      "1.0.2|http://h/p/b.7z|300",      // 1: recorded as 1.0.1
      "v|http://h/p/a|b/c.7z|1048576",  // 2: "|" inside the URL
      "|http://h/p/c.7z|5",             // 3: no tag
      "onlyone|http://h/p/d.7z",        // 4: one "|"
      "nobar",                          // 5
      "V1|http://h/p/e.7z|7",           // 6: recorded as v1 (case differs)
      "w|HTTP://h/p/f.7z|1",            // 7: an address the launcher does not fetch
      // Downloads are named by entry and tag: the last part of an address need not be a
      // file name, and a size the list gets wrong or leaves out is only no hint.
      "w|http://h/p/|1",               // 8: ends with "/"
      "w|http://h/p/..\\..\\g.exe|1",  // 9: its last part would leave a folder
      "w|http://h/p/h.7z|x",           // 10: size reads as 0
      "w|http://h/p/a|b.7z|1",         // 11: no Windows file can be named so
      "w|http://h/p/i.7z|",            // 12: empty size
      "w|http://h/p/j.7z|-1",          // 13: negative size
      "w|http://h/p/k.7z|0",           // 14
  };
  TagTable record({"1.0.1", "1.0.1", "", "", "", "", "v1"});
  ClientUpdatePlan plan = PlanClientUpdate({}, values, record);
  struct Expected {
    int number;
    const char* url;
    const char* fileName;
    const char* downloadName;
    std::int64_t size;
    const char* tag;
  } expected[] = {
      {1, "http://h/p/b.7z", "b.7z", "entry1-1.0.2.7z", 300, "1.0.2"},
      {2, "http://h/p/a|b/c.7z", "c.7z", "entry2-v.7z", 1048576, "v"},
      {6, "http://h/p/e.7z", "e.7z", "entry6-x093b8b07b5cc8988.7z", 7, "V1"},
      {8, "http://h/p/", "http://h/p/", "entry8-w.7z", 1, "w"},
      {9, "http://h/p/..\\..\\g.exe", "..\\..\\g.exe", "entry9-w.7z", 1, "w"},
      {10, "http://h/p/h.7z", "h.7z", "entry10-w.7z", 0, "w"},
      {11, "http://h/p/a|b.7z", "a|b.7z", "entry11-w.7z", 1, "w"},
      {12, "http://h/p/i.7z", "i.7z", "entry12-w.7z", 0, "w"},
      {13, "http://h/p/j.7z", "j.7z", "entry13-w.7z", 0, "w"},
      {14, "http://h/p/k.7z", "k.7z", "entry14-w.7z", 0, "w"},
  };
  ASSERT_EQ(plan.packages.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const PlannedPackage& p = plan.packages[i];
    EXPECT_EQ(p.number, expected[i].number);
    EXPECT_EQ(p.tag, expected[i].tag);
    EXPECT_EQ(p.full.url, expected[i].url);
    EXPECT_EQ(p.full.fileName, expected[i].fileName);
    EXPECT_EQ(p.full.size, expected[i].size);
    EXPECT_FALSE(p.full.sha256);
    EXPECT_EQ(p.full.ExactSize(), 0) << "without the list's hash a size binds nothing";
    EXPECT_FALSE(p.IsPatch());
    EXPECT_EQ(p.DownloadName(), expected[i].downloadName);
    EXPECT_EQ(&p.Fetched(), &p.full);
  }
}

// The list's side of a check, read whole against the record: the group's deletions and
// packages, each held to its hash, and the patch that takes a package's place.
TEST(ClientUpdateReading, ReadsTheGroupsEntriesWithTheirHashesAndPatches) {
  const std::string hash(64, 'b');
  const std::string list =
      "[Delete_Old]\r\n0=d1|Data\\gone.dat\r\n1=d0|Data\\kept.dat\r\n"
      "[Stage0_Old]\r\n0=1.0|http://h/a.7z|10\r\n1=2.0|http://h/b.7z|20\r\n2=3.0|http://h/c.7z|30\r\n"
      "[Sha256_Old]\r\n0=" +
      hash + "\r\n1=" + hash +
      "\r\n"
      "[Patch_Old]\r\n1=1.9|http://h/b-from-1.9.7z|2\r\n"
      "[Sha256_Patch_Old]\r\n1=" +
      hash +
      "\r\n"
      "[Stage0_All]\r\n0=9.9|http://h/other.7z|1\r\n";
  TagTable record({"1.0", "1.9"}, {"", "d0"});
  struct Case {
    const char* what;
    bool key;
    std::vector<std::string> givenUp;
    std::vector<int> numbers;
    bool patched;
    std::vector<std::string> refused;
  } cases[] = {
      {"without a key", false, {}, {1, 2}, true, {}},
      {"with a key: no hash, no fetch", true, {}, {1}, true, {"http://h/c.7z"}},
      {"the patch failed before", true, {"patch1-2.0~1.9.7z"}, {1}, false, {"http://h/c.7z"}},
  };
  for (const Case& c : cases) {
    ClientUpdateReading reading = ReadClientUpdatePlan(UpdateListText(list), record, "Old", c.key, c.givenUp);
    ASSERT_EQ(reading.plan.deletions.size(), 1u) << c.what;
    EXPECT_EQ(reading.plan.deletions[0].path, "Data\\gone.dat") << c.what;
    std::vector<int> numbers;
    for (const PlannedPackage& p : reading.plan.packages) numbers.push_back(p.number);
    EXPECT_EQ(numbers, c.numbers) << c.what;
    EXPECT_EQ(reading.refused, c.refused) << c.what;
    const PlannedPackage& b = reading.plan.packages[0];
    EXPECT_EQ(b.tag, "2.0") << c.what;
    ASSERT_TRUE(b.full.sha256) << c.what;
    EXPECT_EQ(b.IsPatch(), c.patched) << c.what;
    EXPECT_EQ(b.Fetched().url, c.patched ? "http://h/b-from-1.9.7z" : "http://h/b.7z") << c.what;
    EXPECT_EQ(b.Fetched().size, c.patched ? 2 : 20) << c.what;
    EXPECT_TRUE(b.Fetched().sha256) << c.what;
  }
}

// A hash vouches for the package's bytes, and with them for its size: the size is exact, and
// an entry whose hash comes without a usable size is refused, key or none.
TEST(ClientUpdateReading, AHashMakesTheSizeExact) {
  // Entries 0 and 1 come with a hash; 2 and 3 without.
  std::string list =
      "[Stage0_All]\r\n0=a|http://h/a.7z|10\r\n1=b|http://h/b.7z|abc\r\n2=c|http://h/c.7z|0\r\n"
      "3=d|http://h/d.7z|30\r\n[Sha256_All]\r\n";
  for (const char* key : {"0", "1"}) list += std::string(key) + "=" + std::string(64, 'c') + "\r\n";
  struct Case {
    bool key;
    std::vector<int> numbers;
    std::vector<std::int64_t> exact;
    std::vector<std::string> refused;
  } cases[] = {
      {false, {0, 2, 3}, {10, 0, 0}, {"http://h/b.7z"}},
      {true, {0}, {10}, {"http://h/b.7z", "http://h/c.7z", "http://h/d.7z"}},
  };
  for (const Case& c : cases) {
    ClientUpdateReading reading = ReadClientUpdatePlan(UpdateListText(list), TagTable(), "All", c.key, {});
    std::vector<int> numbers;
    std::vector<std::int64_t> exact;
    for (const PlannedPackage& p : reading.plan.packages) {
      numbers.push_back(p.number);
      exact.push_back(p.Fetched().ExactSize());
    }
    EXPECT_EQ(numbers, c.numbers) << c.key;
    EXPECT_EQ(exact, c.exact) << c.key;
    EXPECT_EQ(reading.refused, c.refused) << c.key;
  }
}

TEST(DownloadNames, EachEntryAndTagHasItsOwnFile) {
  struct Case {
    int number;
    std::string tag;
    const char* name;
  } cases[] = {
      {0, "1.0.1", "entry0-1.0.1.7z"},
      {1, "1.0.1", "entry1-1.0.1.7z"},  // two entries of one tag: two files
      {12, "r-2_b", "entry12-r-2_b.7z"},
      // Case, separators, a trailing dot, a long or an empty tag, characters beyond ASCII:
      // named by a hash of the tag's bytes.
      {6, "V1", "entry6-x093b8b07b5cc8988.7z"},
      {3, "1.0.2/beta", "entry3-xbae52fb8f284f1dd.7z"},
      {3, "1.0.", "entry3-x41e865f1165b4034.7z"},
      {3, std::string(41, 'a'), "entry3-x78f03ca8db5a7124.7z"},
      {3, std::string(40, 'a'), "entry3-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.7z"},
      {3, "", "entry3-xcbf29ce484222325.7z"},
      {3, "\xCC\xEC", "entry3-x0acbbc07b71fd7e5.7z"},
  };
  for (const Case& c : cases) EXPECT_EQ(EntryDownloadName(c.number, c.tag), c.name) << c.tag;
  EXPECT_EQ(LauncherDownloadName("2.7"), "launcher-2.7.7z");
  EXPECT_TRUE(IsLauncherDownloadName(LauncherDownloadName("2.7")));
  EXPECT_FALSE(IsLauncherDownloadName(EntryDownloadName(0, "2.7")));
}

TEST(ClientUpdatePlan, SizesBeyondTwoGigabytesReachTheDiskCheckWhole) {
  UpdateListText list("[Stage0_All]\r\n0=1.0|http://h/p/huge.7z|3000000000\r\n1=1.0|http://h/p/small.7z|1000\r\n");
  ClientUpdatePlan plan = PlanClientUpdate({}, list.NumberedValues(Stage0SectionName("All")), TagTable());
  ASSERT_EQ(plan.packages.size(), 2u);
  EXPECT_EQ(plan.packages[0].full.size, 3000000000LL);
  std::vector<std::int64_t> sizes;
  for (const PlannedPackage& package : plan.packages) sizes.push_back(package.Fetched().size);
  // Both wait to be unpacked, and the larger one's unpacking needs as much again.
  EXPECT_EQ(BatchSpaceNeeded(sizes, {}, true).Together(), 6000001000ULL);
}

TEST(StatisticsUrl, EncodesTheServerIdOnly) {
  const std::string base = "http://st/WebApi/svn_pay/LoginStatistics.aspx?type=";
  struct Case {
    int type;
    const char* serverId;
    const char* tail;
  } cases[] = {
      {2, "", "2&ver=2.6"},
      {1, "s12", "1&ver=2.6&serverid=s12"},
      {1, "s 1&x=2#f", "1&ver=2.6&serverid=s%201%26x%3D2%23f"},
      {2, "a%b+c", "2&ver=2.6&serverid=a%25b%2Bc"},
      {2, "\xB7\xFE\x31", "2&ver=2.6&serverid=%B7%FE1"},  // GBK bytes
      {1, "s-1._~", "1&ver=2.6&serverid=s-1._~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildStatisticsUrl("http://st", c.type, "2.6", c.serverId), base + c.tail) << c.serverId;
  }
  EXPECT_EQ(BuildStatisticsUrl(1, "s12"),
            std::string(LOGINTARN_STATISTICS) + "/WebApi/svn_pay/LoginStatistics.aspx?type=1&ver=2.6&serverid=s12");
}

TEST(StatisticsQueue, KeepsOrderAndDoublesItsCapacity) {
  StatisticsQueue queue;
  std::string url;
  EXPECT_FALSE(queue.TakeFirst(url));
  const std::size_t capacities[] = {1, 2, 4, 4, 8};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(queue.Append("u" + std::to_string(i)));
    EXPECT_EQ(queue.Capacity(), capacities[i]);
  }
  ASSERT_TRUE(queue.TakeFirst(url));
  EXPECT_EQ(url, "u0");
  ASSERT_TRUE(queue.Append("u5"));
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(queue.TakeFirst(url));
    EXPECT_EQ(url, "u" + std::to_string(i));
  }
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_FALSE(queue.TakeFirst(url));
}

}  // namespace
