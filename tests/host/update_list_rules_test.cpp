/*
 * Table tests for the pure rules the launcher applies to its update list and its progress figures.
 * They cover which server ids a version key covers and which group a server falls in. They cover
 * how stage-0 and delete entries split on "|" and are written back, which address yields a file
 * name, and how section names map to kinds. They also cover how percentages, message-sized
 * progress pairs and retry delays are derived. Each row is checked by one assertion whose message
 * names its inputs, so a new rule is one more row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "launcher/update/flow/ProgressSlots.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/transfer/DownloadProgress.h"

namespace {

TEST(ServerIdMatchesKey, Table) {
  struct Case {
    const char* key;
    const char* server;
    // Per row, the expected answer. The rows pin that the server id must begin with a lowercase
    // "s" while the key's case does not matter, and that both ends of a range are inclusive:
    // "s1..s9" takes s1 and s9 but not s10.
    bool match;
  } cases[] = {
      {"s10..s20", "s15", true},
      {"10..20", "s15", true},
      {"S15", "s15", true},
      {"s15", "s15", true},
      {"s16..s20", "s15", false},
      {"s10..20", "s15", false},  // low is "s10", which reads as 0
      {"abc", "s15", false},
      {"10..20", "s5", false},
      {"s10..s20", "15", false},  // ids must begin with a lowercase s
      {"S15", "S15", false},
      {"s0..s9", "s5", false},  // low 0 never matches
      {"s1..s0", "s0", false},
      {"s1..s9", "s1", true},
      {"s1..s9", "s9", true},
      {"s1..s9", "s10", false},
      {"", "s1", false},
      {"s1", "", false},
      {"..s5", "s5", false},    // ".." first: compared whole
      {"s1..", "s5", false},    // high missing reads as 0
      {"s1..s9x", "s5", true},  // numbers are read as atoi reads them
      {"s1..s99999999999", "s5", true},
  };
  for (const Case& c : cases) {
    // Streaming key and server into the message tells which row failed, since the loop gives no
    // row number.
    EXPECT_EQ(ServerIdMatchesKey(c.key, c.server), c.match) << c.key << " / " << c.server;
  }
}

TEST(SelectVersionGroup, FirstMatchingLineWins) {
  TextLines versions = {"s1..s9=Old", "s5=Five"};
  // "s5" lies in both lines, and the earlier "s1..s9" line decides. A server no line covers, one
  // written with a capital S, or a key whose low end is 0 falls back to "All".
  EXPECT_EQ(SelectVersionGroup(versions, "s5"), "Old");
  EXPECT_EQ(SelectVersionGroup(versions, "S5"), "All");
  EXPECT_EQ(SelectVersionGroup(versions, "s12"), "All");
  EXPECT_EQ(SelectVersionGroup({"s0..s9=X"}, "s5"), "All");
  EXPECT_EQ(SelectVersionGroup({}, "s5"), "All");
}

TEST(SelectVersionGroup, LinesThatDoNotSplitAreSkipped) {
  TextLines versions = {"", "=Nameless", "no equals", " s7 = Spaced ", "s7=Later"};
  // The empty line, the empty key and the line without "=" are passed over. The spaces around " s7
  // = Spaced " are trimmed, so the later "s7=Later" is never reached.
  EXPECT_EQ(SelectVersionGroup(versions, "s7"), "Spaced");
  // An empty value is an empty group name, not the default.
  EXPECT_EQ(SelectVersionGroup({"s3="}, "s3"), "");
}

TEST(SplitStage0Entry, FirstAndLastBar) {
  Stage0Entry e;
  // The version ends at the first "|" and the size begins after the last, so a "|" inside the
  // address stays in the url.
  ASSERT_TRUE(SplitStage0Entry("1.0.7|http://host/p/a|b.7z|1048576", e));
  EXPECT_EQ(e.version, "1.0.7");
  EXPECT_EQ(e.url, "http://host/p/a|b.7z");
  EXPECT_EQ(e.size, 1048576);

  // Digits are read up to the first non-digit, so "12abc" gives 12. An empty address between the
  // bars is still accepted.
  ASSERT_TRUE(SplitStage0Entry("v||12abc", e));
  EXPECT_EQ(e.version, "v");
  EXPECT_EQ(e.url, "");
  EXPECT_EQ(e.size, 12);

  ASSERT_TRUE(SplitStage0Entry("v|http://h/x.7z|", e));
  EXPECT_EQ(e.size, 0);
  ASSERT_TRUE(SplitStage0Entry("v|http://h/x.7z|3000000000", e));
  EXPECT_EQ(e.size, 3000000000LL);  // beyond 2 GiB, neither cut nor wrapped
  ASSERT_TRUE(SplitStage0Entry("v|http://h/x.7z|99999999999999999999", e));
  EXPECT_EQ(e.size, INT64_MAX);  // saturates rather than wrapping

  Stage0Entry untouched;
  untouched.version = "keep";
  // With fewer than two bars the split fails and leaves the output as it was, shown by the kept
  // "keep" version.
  EXPECT_FALSE(SplitStage0Entry("1.0|http://h/x.7z", untouched));
  EXPECT_FALSE(SplitStage0Entry("no bars", untouched));
  EXPECT_EQ(untouched.version, "keep");
}

TEST(SplitDeleteEntry, FirstBar) {
  DeleteEntry e;
  ASSERT_TRUE(SplitDeleteEntry("d1|Data\\old.dat", e));
  EXPECT_EQ(e.tag, "d1");
  EXPECT_EQ(e.path, "Data\\old.dat");
  // Only the first "|" separates tag from path, so the path may itself hold "|". A failed split
  // keeps the earlier tag.
  ASSERT_TRUE(SplitDeleteEntry("d2|a|b", e));
  EXPECT_EQ(e.tag, "d2");
  EXPECT_EQ(e.path, "a|b");
  EXPECT_FALSE(SplitDeleteEntry("no separator", e));
  EXPECT_EQ(e.tag, "d2");
}

// What the publishing tool writes is what the launcher reads back, a "|" in the address
// included.
TEST(EntryWriters, WriteWhatTheReadersRead) {
  Stage0Entry stage0;
  // A size above 2 GiB and a "|" in the address both survive formatting and reading back. Patch
  // entries use the same layout and the same reader.
  ASSERT_TRUE(SplitStage0Entry(FormatStage0Entry("1.0.7", "http://host/p/a|b.7z", 3000000000LL), stage0));
  EXPECT_EQ(stage0.version, "1.0.7");
  EXPECT_EQ(stage0.url, "http://host/p/a|b.7z");
  EXPECT_EQ(stage0.size, 3000000000LL);
  EXPECT_EQ(FormatStage0Entry("1.0.7", "http://h/a.7z", 5), "1.0.7|http://h/a.7z|5");

  Stage0Entry patch;
  ASSERT_TRUE(SplitStage0Entry(FormatPatchEntry("1.0.6", "http://h/a-from-1.0.6.7z", 12), patch));
  EXPECT_EQ(patch.version, "1.0.6");
  EXPECT_EQ(patch.url, "http://h/a-from-1.0.6.7z");
  EXPECT_EQ(patch.size, 12);

  DeleteEntry deletion;
  ASSERT_TRUE(SplitDeleteEntry(FormatDeleteEntry("7", "Data\\old|1.dat"), deletion));
  EXPECT_EQ(deletion.tag, "7");
  EXPECT_EQ(deletion.path, "Data\\old|1.dat");
}

TEST(UrlFileName, Table) {
  struct Case {
    const char* url;
    bool ok;
    const char* name;
  } cases[] = {
      {"http://host/dir/pack.7z", true, "pack.7z"},
      {"ftp://host/pack.7z", true, "pack.7z"},
      {"http://host/dir/", true, ""},
      {"http://host", true, "host"},
      {"http://host/p/a|b.7z", true, "a|b.7z"},
      {"HTTP://host/a.7z", false, "unchanged"},
      {"https://host/a.7z", true, "a.7z"},
      {"HTTPS://host/a.7z", false, "unchanged"},
      {" http://host/a.7z", false, "unchanged"},
      {"x?http://host/a.7z", false, "unchanged"},
      {"", false, "unchanged"},
  };
  for (const Case& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(UrlFileName(c.url, name), c.ok) << c.url;
    EXPECT_EQ(name, c.name) << c.url;
  }
}

// The publishing tools sort a list's sections by these names; a launcher finds them whatever
// their case, so the tools must too.
TEST(SectionKindOf, Table) {
  struct Case {
    const char* section;
    ListSectionKind kind;
    const char* group;
  } cases[] = {
      {"Stage0_All", ListSectionKind::Stage0, "All"},
      {"STAGE0_all", ListSectionKind::Stage0, "all"},
      {"Delete_All", ListSectionKind::Delete, "All"},
      {"Patch_All", ListSectionKind::Patch, "All"},
      {"Patches_All", ListSectionKind::PatchOffers, "All"},
      {"patches_", ListSectionKind::PatchOffers, ""},
      {"Stage1_All", ListSectionKind::Other, ""},
      {"Stage0", ListSectionKind::Other, ""},
      {"Sha256_All", ListSectionKind::Other, ""},
      {"Versions", ListSectionKind::Other, ""},
      {"", ListSectionKind::Other, ""},
  };
  for (const Case& c : cases) {
    std::string group = "unchanged";
    // The prefix before the first "_" is matched in any case, and the rest becomes the group. An
    // unknown prefix or a name without "_" yields Other and clears the group.
    EXPECT_EQ(SectionKindOf(c.section, group), c.kind) << c.section;
    EXPECT_EQ(group, c.group) << c.section;
  }
}

TEST(ItemPercent, TruncatesAndRepeatsWithoutSize) {
  EXPECT_EQ(ItemPercent(0, 100, 0), 0);
  // 65536 * 100 / 65537 is 99.998, truncated to 99, so 100 shows only once every byte has arrived.
  EXPECT_EQ(ItemPercent(65536, 65537, 0), 99);
  EXPECT_EQ(ItemPercent(100, 100, 0), 100);
  EXPECT_EQ(ItemPercent(1, 3, 0), 33);
  // For a total of 0 or below no percent is computed, and the third argument comes back as the
  // result.
  EXPECT_EQ(ItemPercent(500, 0, 42), 42);
  EXPECT_EQ(ItemPercent(500, -1, 7), 7);
  const std::int64_t huge = 5000000000LL;  // beyond 32 bits: no wrap, no negative percent
  // 2500000000 * 100 does not fit in 32 bits. The expected 50 requires 64-bit arithmetic.
  EXPECT_EQ(ItemPercent(huge / 2, huge, 0), 50);
}

TEST(ScaleProgressPair, KeepsTheRatioWithinMessageRange) {
  struct Case {
    std::int64_t received, total;
    int percent;
  } cases[] = {
      {0, 0, -1},
      {1000, 4000, 25},
      {0x7FFFFFFF, 0x7FFFFFFF, 100},
      {3000000000LL, 6000000000LL, 50},
      {6000000000LL, 6000000000LL, 100},
      {2500000000LL, 2000000000LL, 125},  // retries can pass 100%
      {160LL * 2 * 1024 * 1024 * 1024, 80LL * 2 * 1024 * 1024 * 1024, 200},
  };
  for (const Case& c : cases) {
    ProgressPair pair = ScaleProgressPair(c.received, c.total);
    // Whatever the inputs, received must fit in 32 bits and total must not be negative so both fit
    // a window message. The ratio survives: 3000000000 of 6000000000 still shows 50.
    EXPECT_LE(pair.received, 0x7FFFFFFFu);
    EXPECT_GE(pair.total, 0);
    // What the window shows from the message: nothing for a total of 0.
    EXPECT_EQ(pair.total == 0, c.percent < 0) << c.received;
    if (pair.total != 0) {
      EXPECT_EQ(BatchPercent(pair.received, pair.total), c.percent) << c.received << "/" << c.total;
    }
  }
  ProgressPair small = ScaleProgressPair(123, 456);
  EXPECT_EQ(small.received, 123u);
  EXPECT_EQ(small.total, 456);
}

TEST(RetryDelayMs, GrowsFromOneSecondToThirty) {
  const unsigned expected[] = {0, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
  // The delay is 0 before any failure and then doubles from 1000 ms. The sixth failure's 32000 is
  // capped at 30000, and so is any larger count.
  for (int failures = 0; failures < 8; ++failures) EXPECT_EQ(RetryDelayMs(failures), expected[failures]) << failures;
  EXPECT_EQ(RetryDelayMs(1000000), 30000u);
}

}  // namespace
