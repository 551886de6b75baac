#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "publish/keys/Journal.h"

namespace {

const std::string kHash(64, 'a');

TEST(Journal, EntriesAndTheNewestSerial) {
  std::vector<JournalEntry> entries;
  std::string error;
  const std::string text = "# header\n" + std::string("1 2026-12-01T10:00:00Z ") + kHash +
                           " /srv/site one/list.txt\r\n" + "3 2026-12-02T23:59:60Z " + kHash + " /srv/b/list.txt\n" +
                           "2 2026-12-03T00:00:00Z " + kHash + " s\n";
  ASSERT_TRUE(ParseJournal(text, entries, error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].site, "/srv/site one/list.txt");
  EXPECT_EQ(NewestSerial(entries), 3u);
  ASSERT_NE(FindSerial(entries, 2), nullptr);
  EXPECT_EQ(FindSerial(entries, 2)->time, "2026-12-03T00:00:00Z");
  EXPECT_EQ(FindSerial(entries, 4), nullptr);
  EXPECT_EQ(FormatJournalLine(entries[1]), "3 2026-12-02T23:59:60Z " + kHash + " /srv/b/list.txt\n");
  EXPECT_TRUE(ParseJournal("", entries, error));
  EXPECT_EQ(NewestSerial(entries), 0u);
}

// A journal with one line it cannot read could hide the highest serial: it is refused whole.
TEST(Journal, AnyLineThatIsNoEntryRefusesTheJournal) {
  const std::string good = "1 2026-12-01T10:00:00Z " + kHash + " site\n";
  const char* cases[] = {
      "1 2026-12-01T10:00:00Z ",                              // cut short: no line break
      "x 2026-12-01T10:00:00Z {h} site\n",                    // serial
      "1000000000000000000 2026-12-01T10:00:00Z {h} site\n",  // 19 digits
      "1 2026-12-01 10:00:00Z {h} site\n",                    // time
      "1 2026-13-01T10:00:00Z {h} site\n",                    // no such day
      "1 2026-12-01T24:00:00Z {h} site\n",                    // no such hour
      "1 2026-12-01T10:00:00Z {H} site\n",                    // uppercase hash
      "1 2026-12-01T10:00:00Z {h}\n",                         // no site
      "1 2026-12-01T10:00:00Z {h} \n",                        // empty site
      "\n",                                                   // empty line
  };
  for (std::string bad : cases) {
    std::size_t mark = bad.find("{h}");
    if (mark != std::string::npos) bad.replace(mark, 3, kHash);
    mark = bad.find("{H}");
    if (mark != std::string::npos) bad.replace(mark, 3, std::string(64, 'A'));
    std::vector<JournalEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseJournal(good + bad, entries, error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << bad << ": " << error;
  }
}

TEST(JournalFile, AppendsAndHoldsItsLock) {
  char folder[] = "/tmp/journal-test-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/key.pem.journal";
  std::string error;
  {
    JournalFile journal;
    ASSERT_TRUE(journal.Open(path, error)) << error;
    EXPECT_TRUE(journal.Created());
    ASSERT_TRUE(journal.Append({7, "2026-12-01T10:00:00Z", kHash, "site"}, error)) << error;
    // A second run waits for nothing and issues nothing while the first holds the journal.
    JournalFile second;
    EXPECT_FALSE(second.Open(path, error));
    EXPECT_NE(error.find("held by another run"), std::string::npos) << error;
  }
  JournalFile reopened;
  ASSERT_TRUE(reopened.Open(path, error)) << error;
  EXPECT_FALSE(reopened.Created());
  ASSERT_EQ(reopened.Entries().size(), 1u);
  EXPECT_EQ(NewestSerial(reopened.Entries()), 7u);
  ASSERT_TRUE(reopened.Append({8, "2026-12-02T10:00:00Z", kHash, "site"}, error)) << error;
  std::vector<JournalEntry> entries;
  ASSERT_TRUE(ReadJournal(path, entries, error)) << error;
  EXPECT_EQ(NewestSerial(entries), 8u);
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first[0], '#');
  // Never through a link.
  const std::string link = std::string(folder) + "/link.journal";
  ASSERT_EQ(::symlink((std::string(folder) + "/elsewhere").c_str(), link.c_str()), 0);
  JournalFile linked;
  EXPECT_FALSE(linked.Open(link, error));
  std::filesystem::remove_all(folder);
}

}  // namespace
