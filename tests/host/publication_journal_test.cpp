/*
 * Exercises the publishing tool's journal of issued serials: parsing its text into entries and key
 * and root bindings, the check that ties a journal to the signing trust in use, and the locked
 * file wrapper that opens, creates and appends to it. The parsing tests build text in place and
 * expect any unreadable line to fail the whole parse, with that line's number in the error. Each
 * binding case pairs a journal's recorded keys and roots with a SigningTrust. It expects either
 * success plus the exact binding line to append, or a refusal whose error mentions --new-journal.
 * The file test works in a fresh temporary folder and removes it at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "publish/keys/Journal.h"
#include "publish/keys/JournalBinding.h"

namespace {

// A well-formed hash is 64 lowercase hex digits; the uppercase form is refused below, so the hash
// field is case-sensitive.
const std::string kHash(64, 'a');

TEST(Journal, EntriesAndTheNewestSerial) {
  std::vector<JournalEntry> entries;
  std::string error;
  // Three entries cover a comment line, a site with a space in it, a CR LF line end, second 60,
  // and serials out of order. The newest serial is therefore the largest (3), not the last one
  // read (2).
  const std::string text = "# header\n" + std::string("1 2026-12-01T10:00:00Z ") + kHash +
                           " /srv/site one/list.txt\r\n" + "3 2026-12-02T23:59:60Z " + kHash + " /srv/b/list.txt\n" +
                           "2 2026-12-03T00:00:00Z " + kHash + " s\n";
  ASSERT_TRUE(ParseJournal(text, entries, error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  // The site is the rest of the line after the hash, so its inner space survives and the trailing
  // CR is not part of it.
  EXPECT_EQ(entries[0].site, "/srv/site one/list.txt");
  EXPECT_EQ(NewestSerial(entries), 3u);
  ASSERT_NE(FindSerial(entries, 2), nullptr);
  EXPECT_EQ(FindSerial(entries, 2)->time, "2026-12-03T00:00:00Z");
  // Serial 4 was never issued, so the lookup gives null rather than a nearby entry.
  EXPECT_EQ(FindSerial(entries, 4), nullptr);
  // Formatting always ends with LF, even for an entry that was read from a CR LF line.
  EXPECT_EQ(FormatJournalLine(entries[1]), "3 2026-12-02T23:59:60Z " + kHash + " /srv/b/list.txt\n");
  // Empty text is a valid journal with no entries. Because entries still held three entries from
  // the first parse, NewestSerial of 0 also shows that parsing replaces the vector rather than
  // appending to it.
  EXPECT_TRUE(ParseJournal("", entries, error));
  EXPECT_EQ(NewestSerial(entries), 0u);
}

// A journal with one line it cannot read could hide the highest serial: it is refused whole.
TEST(Journal, AnyLineThatIsNoEntryRefusesTheJournal) {
  const std::string good = "1 2026-12-01T10:00:00Z " + kHash + " site\n";
  // {h} and {H} are placeholders that the loop replaces with the lowercase and the uppercase hash.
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
  // bad is taken by value, so each placeholder replacement edits a copy and not the literal.
  for (std::string bad : cases) {
    std::size_t mark = bad.find("{h}");
    if (mark != std::string::npos) bad.replace(mark, 3, kHash);
    mark = bad.find("{H}");
    if (mark != std::string::npos) bad.replace(mark, 3, std::string(64, 'A'));
    // A fresh vector and error for each case, so nothing left from an earlier case can satisfy the
    // checks.
    std::vector<JournalEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseJournal(good + bad, entries, error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << bad << ": " << error;
  }
}

// Builds an EcPoint with every byte set to fill, which gives distinct keys such as Point(1) and
// Point(2) for the binding checks, none of which sign anything here.
EcPoint Point(std::uint8_t fill) {
  EcPoint point;
  point.fill(fill);
  return point;
}

TEST(Journal, BindingsReadBackBesideTheEntries) {
  // Key and root binding lines sit among ordinary entries; each line goes to entries, keys or
  // roots by its leading word, and roots keep file order, so roots[1] is version 2.
  const std::string text = "# header\n" + FormatKeyBinding(Point(0xab)) + "1 2026-12-01T10:00:00Z " + kHash +
                           " site\n" + FormatRootBinding({1, kHash}) + FormatRootBinding({2, std::string(64, 'b')});
  JournalContents journal;
  std::string error;
  ASSERT_TRUE(ParseJournal(text, journal, error)) << error;
  EXPECT_EQ(journal.entries.size(), 1u);
  ASSERT_EQ(journal.keys.size(), 1u);
  EXPECT_EQ(journal.keys[0], Point(0xab));
  ASSERT_EQ(journal.roots.size(), 2u);
  EXPECT_EQ(journal.roots[1].version, 2u);
  EXPECT_EQ(journal.roots[1].sha256, std::string(64, 'b'));
  // A journal that holds binding lines is not Unbound.
  EXPECT_FALSE(journal.Unbound());
  // Refused in turn: a key of 127 hex digits, a key in uppercase, root version 0, a hash one digit
  // short, a version that is no number, a root with no hash, and a leading word that merely begins
  // with root.
  for (const std::string& bad : {"key " + std::string(127, 'a') + "\n", "key " + std::string(128, 'A') + "\n",
                                 "root 0 " + kHash + "\n", "root 1 " + kHash.substr(1) + "\n", "root x " + kHash + "\n",
                                 std::string("root 1\n"), "rooted 1 " + kHash + "\n"}) {
    EXPECT_FALSE(ParseJournal(bad, journal, error)) << bad;
  }
}

// A journal belongs to one key or one chain of roots; anything else is refused with the way out named.
TEST(Journal, BoundToTheKeysItSignedWith) {
  // otherRoot1 shares version 1 with root1 but carries another hash, so matching a chain needs
  // both the version and the hash.
  const JournalRoot root1{1, kHash}, root2{2, std::string(64, 'b')}, otherRoot1{1, std::string(64, 'c')};
  auto journalOf = [](std::vector<EcPoint> keys, std::vector<JournalRoot> roots) {
    JournalContents journal;
    journal.keys = std::move(keys);
    journal.roots = std::move(roots);
    return journal;
  };
  // A one-key trust names its key both as oneKey and as the only signer.
  auto oneKey = [](EcPoint key) {
    SigningTrust trust;
    trust.oneKey = key;
    trust.signers = {key};
    return trust;
  };
  // A rooted trust carries the chain of roots and the keys that signed this run.
  auto rooted = [](std::vector<JournalRoot> chain, std::vector<EcPoint> signers) {
    SigningTrust trust;
    trust.rooted = true;
    trust.chain = std::move(chain);
    trust.signers = std::move(signers);
    return trust;
  };
  // On success, append must equal the binding line the journal still lacks, or be empty when
  // nothing new is to be recorded. A journal bound to Point(1) may move to a rooted trust only
  // while Point(1) is among the signers, and it then records root1. A journal holding root2
  // refuses a trust whose chain stops at root1.
  const struct {
    const char* what;
    JournalContents journal;
    SigningTrust trust;
    bool ok;
    std::string append;
  } cases[] = {
      {"a journal made before bindings, one key", journalOf({}, {}), oneKey(Point(1)), true,
       FormatKeyBinding(Point(1))},
      {"its own key", journalOf({Point(1)}, {}), oneKey(Point(1)), true, ""},
      {"a copy of the key elsewhere, the journal of another", journalOf({Point(2)}, {}), oneKey(Point(1)), false, ""},
      {"a journal of roots, a site without", journalOf({}, {root1}), oneKey(Point(1)), false, ""},
      {"a new root in the chain", journalOf({}, {root1}), rooted({root1, root2}, {Point(1)}), true,
       FormatRootBinding(root2)},
      {"another chain", journalOf({}, {otherRoot1}), rooted({root1}, {Point(1)}), false, ""},
      {"a site behind the journal", journalOf({}, {root1, root2}), rooted({root1}, {Point(1)}), false, ""},
      {"one key moving to a root, that key signing", journalOf({Point(1)}, {}), rooted({root1}, {Point(2), Point(1)}),
       true, FormatRootBinding(root1)},
      {"one key moving to a root, without it", journalOf({Point(1)}, {}), rooted({root1}, {Point(2), Point(3)}), false,
       ""},
  };
  // append starts as a sentinel, so a success that never assigns it fails the comparison with an
  // empty expected line.
  for (const auto& c : cases) {
    std::string append = "unchanged", error;
    EXPECT_EQ(CheckJournalBinding(c.journal, "J", c.trust, append, error), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(append, c.append) << c.what;
    } else {
      EXPECT_NE(error.find("--new-journal"), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST(JournalFile, AppendsAndHoldsItsLock) {
  char folder[] = "/tmp/journal-test-XXXXXX";
  // mkdtemp gives each run its own folder, so the journal path cannot exist before the test.
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/key.pem.journal";
  std::string error;
  {
    JournalFile journal;
    JournalFile absent;
    // Refuse mode on a missing file fails without creating the file, and its error mentions
    // --new-journal.
    EXPECT_FALSE(absent.Open(path, JournalFile::Missing::Refuse, error));
    EXPECT_NE(error.find("--new-journal"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
    // Create makes the file and reports Created. journal stays open until the block closes, which
    // is what makes the second Open below find the journal held.
    ASSERT_TRUE(journal.Open(path, JournalFile::Missing::Create, error)) << error;
    EXPECT_TRUE(journal.Created());
    ASSERT_TRUE(journal.Append({7, "2026-12-01T10:00:00Z", kHash, "site"}, error)) << error;
    // A second run waits for nothing and issues nothing while the first holds the journal.
    JournalFile second;
    EXPECT_FALSE(second.Open(path, JournalFile::Missing::Refuse, error));
    EXPECT_NE(error.find("held by another run"), std::string::npos) << error;
  }
  JournalFile reopened;
  JournalFile again;
  // again is tried before reopened takes the lock, so its failure has to come from the file
  // existing and not from the lock.
  EXPECT_FALSE(again.Open(path, JournalFile::Missing::Create, error));
  EXPECT_NE(error.find("exists already"), std::string::npos) << error;
  ASSERT_TRUE(reopened.Open(path, JournalFile::Missing::Refuse, error)) << error;
  EXPECT_FALSE(reopened.Created());
  // Open reads the existing entries, so the serial 7 appended in the first block is visible
  // without a separate read.
  ASSERT_EQ(reopened.Entries().size(), 1u);
  EXPECT_EQ(NewestSerial(reopened.Entries()), 7u);
  ASSERT_TRUE(reopened.Append({8, "2026-12-02T10:00:00Z", kHash, "site"}, error)) << error;
  std::vector<JournalEntry> entries;
  // A fresh read from disk shows that the append reached the file, with newest serial 8.
  ASSERT_TRUE(ReadJournal(path, entries, error)) << error;
  EXPECT_EQ(NewestSerial(entries), 8u);
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  // A created journal begins with a comment line.
  EXPECT_EQ(first[0], '#');
  // Never through a link.
  const std::string link = std::string(folder) + "/link.journal";
  // The link points at a path that does not exist, and both Refuse and Create must refuse to open
  // through it.
  ASSERT_EQ(::symlink((std::string(folder) + "/elsewhere").c_str(), link.c_str()), 0);
  JournalFile linked;
  EXPECT_FALSE(linked.Open(link, JournalFile::Missing::Refuse, error));
  EXPECT_FALSE(linked.Open(link, JournalFile::Missing::Create, error));
  std::filesystem::remove_all(folder);
}

}  // namespace
