#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/update/transfer/HtmlAnswer.h"
#include "launcher/update/transfer/SourceBoard.h"

namespace {

constexpr double kKiB = 1024;
constexpr double kMiB = 1024 * 1024;

// A file at the origin and three mirrors (the last on the origin's host under another path).
struct Fixture {
  SourceBoard board;
  FileSources file;

  explicit Fixture(bool hashed = true) {
    file.Register(board, {"http://origin/p/a.7z", "http://m1:8080/p/a.7z", "https://m2/copy/p/a.7z",
                          "HTTP://Origin:80/other/p/a.7z"});
    file.hashed = hashed;
  }
  int Source(int address) const { return file.sources[address]; }
  void Busy(int address, int connections = 1) {
    for (int i = 0; i < connections; ++i) board.ConnectionBegan(Source(address));
  }
};

TEST(SourceKey, OneServerOneSource) {
  struct Case {
    const char* address;
    const char* key;
  } cases[] = {
      {"http://Example.NET/a.7z", "http://example.net:80"},
      {"http://example.net:80/b/c.7z", "http://example.net:80"},
      {"https://example.net/a.7z", "https://example.net:443"},
      {"http://user:pw@example.net:8080?x", "http://example.net:8080"},
      {"http://[::1]/a", "http://[::1]:80"},
      {"http://[::1]:81/a", "http://[::1]:81"},
      {"not an address", "not an address"},
  };
  for (const Case& c : cases) EXPECT_EQ(SourceKeyOf(c.address), c.key) << c.address;
  Fixture f;
  EXPECT_EQ(f.board.Count(), 3);
  EXPECT_EQ(f.Source(0), f.Source(3));
}

TEST(ChooseAddress, FirstRequestsSpreadOverTheSourcesThenTheFastestWins) {
  Fixture f;
  // Nothing measured: each untried source that serves nothing, in the operator's order.
  std::vector<int> chosen;
  for (int i = 0; i < 3; ++i) {
    int address = ChooseAddress(f.board, f.file);
    chosen.push_back(address);
    f.Busy(address);
  }
  EXPECT_EQ(chosen, (std::vector<int>{0, 1, 2}));
  // Every source serves: the one serving fewest, in order.
  EXPECT_EQ(ChooseAddress(f.board, f.file), 0);
  f.board.Measured(f.Source(0), 20 * kKiB);
  f.board.Measured(f.Source(1), 3 * kMiB);
  // The slow origin ranks after a mirror nobody measured yet; the fast one first.
  EXPECT_EQ(ChooseAddress(f.board, f.file), 1);
  EXPECT_EQ(ChooseAddress(f.board, f.file, {1}), 2);
  f.board.Measured(f.Source(2), 8 * kMiB);
  f.board.Measured(f.Source(2), 8 * kMiB);
  EXPECT_EQ(ChooseAddress(f.board, f.file), 2);
  // A source at its limit of connections is passed over while another has room.
  f.Busy(2, SourceRules::kConnectionsPerSource);
  EXPECT_EQ(ChooseAddress(f.board, f.file), 1);
}

TEST(ChooseAddress, DemotedAndSpentSourcesOnlyWhenNothingElseIsLeft) {
  Fixture f;
  f.board.Faulted(f.Source(0), SourceFault::HtmlPage);
  EXPECT_EQ(ChooseAddress(f.board, f.file), 1);
  // Requests that bring nothing are bounded per source and file; a missing file at once.
  for (int i = 0; i < SourceRules::kIdleRequestsPerFile; ++i) {
    EXPECT_TRUE(AddressUsable(f.board, f.file, 1));
    f.file.RequestWasted(1, false);
  }
  EXPECT_FALSE(AddressUsable(f.board, f.file, 1));
  f.file.RequestWasted(2, true);
  EXPECT_FALSE(AddressUsable(f.board, f.file, 2));
  // The origin's other address shares its fault.
  EXPECT_FALSE(AddressUsable(f.board, f.file, 3));
  // Nothing usable: the file's own address, at the queue's pace; none when it is in use.
  EXPECT_EQ(ChooseAddress(f.board, f.file), 0);
  EXPECT_EQ(ChooseAddress(f.board, f.file, {0}), -1);
  // Other files keep their own budget.
  FileSources other;
  other.Register(f.board, {"http://m1:8080/b.7z"});
  EXPECT_TRUE(AddressUsable(f.board, other, 0));
}

TEST(RecordRequestEnd, FaultsDemoteFailuresCountProgressAndStopsDoNot) {
  Fixture f;
  for (RequestEnd end : {RequestEnd::Delivered, RequestEnd::Neutral, RequestEnd::Progressed}) {
    RecordRequestEnd(f.board, f.file, 1, end);
    RecordRequestEnd(f.board, f.file, 1, end);
  }
  EXPECT_FALSE(f.board.Demoted(f.Source(1)));
  EXPECT_TRUE(AddressUsable(f.board, f.file, 1));
  // A missing file spends the address for this file, and counts as a failure of the source.
  RecordRequestEnd(f.board, f.file, 1, RequestEnd::Missing);
  EXPECT_FALSE(AddressUsable(f.board, f.file, 1));
  EXPECT_FALSE(f.board.Demoted(f.Source(1)));
  RecordRequestEnd(f.board, f.file, 2, RequestEnd::Wasted);
  EXPECT_TRUE(AddressUsable(f.board, f.file, 2));
  RecordRequestEnd(f.board, f.file, 0, RequestEnd::Faulted, SourceFault::WrongBytes);
  EXPECT_EQ(f.board.FaultOf(f.Source(0)), SourceFault::WrongBytes);
  // The second failure of m1, on another file, demotes it for every file.
  FileSources other;
  other.Register(f.board, {"http://m1:8080/b.7z"});
  RecordRequestEnd(f.board, other, 0, RequestEnd::Wasted);
  EXPECT_EQ(f.board.FaultOf(f.Source(1)), SourceFault::Failures);
}

TEST(ChooseAddress, FailingTwiceDemotes) {
  Fixture f;
  f.board.Failed(f.Source(1));
  EXPECT_FALSE(f.board.Demoted(f.Source(1)));
  f.board.Failed(f.Source(1));
  EXPECT_TRUE(f.board.Demoted(f.Source(1)));
  EXPECT_EQ(f.board.FaultOf(f.Source(1)), SourceFault::Failures);
  // The first fault is the one remembered.
  f.board.Faulted(f.Source(1), SourceFault::WrongBytes);
  EXPECT_EQ(f.board.FaultOf(f.Source(1)), SourceFault::Failures);
  // A demoted source's speed no longer sets the mark others are slow by.
  f.board.Measured(f.Source(1), 100 * kMiB);
  f.board.Measured(f.Source(2), 1 * kMiB);
  EXPECT_DOUBLE_EQ(f.board.BestSpeed(), 1 * kMiB);
}

TEST(ChooseAddress, WithoutAHashAPartGoesOnOnlyFromWhereItBegan) {
  Fixture f(false);
  f.board.Measured(f.Source(2), 8 * kMiB);
  f.file.partAddress = 1;
  EXPECT_EQ(ChooseAddress(f.board, f.file), 1);
  // Its source demoted: the file begins anew elsewhere.
  f.board.Faulted(f.Source(1), SourceFault::WrongSize);
  EXPECT_EQ(ChooseAddress(f.board, f.file), 2);
  // With a hash, the fastest goes on with any part.
  Fixture hashed;
  hashed.board.Measured(hashed.Source(2), 8 * kMiB);
  hashed.board.Measured(hashed.Source(1), 1 * kMiB);
  hashed.file.partAddress = 1;
  EXPECT_EQ(ChooseAddress(hashed.board, hashed.file), 2);
}

TEST(ChooseRace, ASlowConnectionIsRacedFromAnIdleFasterSourceAfterFiveSeconds) {
  Fixture f;
  f.board.Measured(f.Source(2), 4 * kMiB);  // a quarter is 1 MiB/s
  f.Busy(0);
  f.Busy(2);
  const std::uint64_t late = SourceRules::kRaceAfterMs;
  struct Case {
    std::uint64_t ageMs;
    double speed;
    int race;
  } cases[] = {
      {late - 1, 10 * kKiB, -1},  // not slow for long enough
      {late, 1.5 * kMiB, -1},     // a third of the best is not slow
      {late, 900 * kKiB, 2},      // below a quarter: the fastest that has room
      {late + 60000, 0, 2},       // stalled
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseRace(f.board, f.file, 0, c.ageMs, c.speed), c.race) << c.ageMs << " " << c.speed;
  }
  // Never from the slow connection's own server, whatever the address.
  EXPECT_EQ(ChooseRace(f.board, f.file, 2, late, 0), 1);
  // A source without room, demoted or slow itself is not idle.
  f.Busy(2, SourceRules::kConnectionsPerSource);
  EXPECT_EQ(ChooseRace(f.board, f.file, 0, late, 0), 1);
  f.board.Measured(f.Source(1), 100 * kKiB);
  f.board.Measured(f.Source(1), 100 * kKiB);
  EXPECT_EQ(ChooseRace(f.board, f.file, 0, late, 0), -1);
}

TEST(ChooseRace, BelowSixteenKibibytesASecondIsSlowWhateverTheBest) {
  Fixture f;
  // The only measured source is the slow one itself: the floor decides.
  f.board.Measured(f.Source(0), 12 * kKiB);
  f.Busy(0);
  EXPECT_EQ(ChooseRace(f.board, f.file, 0, SourceRules::kRaceAfterMs, 12 * kKiB), 1);
  EXPECT_EQ(ChooseRace(f.board, f.file, 0, SourceRules::kRaceAfterMs, 17 * kKiB), -1);
  // No other source: nothing to race from.
  SourceBoard board;
  FileSources alone;
  alone.Register(board, {"http://origin/a.7z"});
  EXPECT_EQ(ChooseRace(board, alone, 0, SourceRules::kRaceAfterMs, 0), -1);
}

TEST(ChooseSwitch, ASlowConnectionOfAHashedFileHandsTheRestToAMuchFasterSource) {
  Fixture f;
  f.board.Measured(f.Source(2), 4 * kMiB);  // slow below 1 MiB/s
  f.Busy(0);
  f.Busy(2);
  const std::uint64_t measured = SourceRules::kSwitchAfterMs;
  struct Case {
    std::uint64_t ageMs;
    double speed;
    int to;
  } cases[] = {
      {measured - 1, 10 * kKiB, -1},  // not measured long enough
      {measured, 1.2 * kMiB, -1},     // not slow
      {measured, 900 * kKiB, 2},      // four times as fast is there
      {measured, 0, 2},               // silent
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseSwitch(f.board, f.file, 0, c.ageMs, c.speed), c.to) << c.ageMs << " " << c.speed;
  }
  // A source nobody measured is no certain gain (racing is what hedges on it); nor is one
  // that is not four times as fast.
  EXPECT_EQ(ChooseSwitch(f.board, f.file, 2, measured, 0), -1);
  f.board.Measured(f.Source(1), 3 * kMiB);
  f.board.Measured(f.Source(1), 3 * kMiB);
  EXPECT_EQ(ChooseSwitch(f.board, f.file, 2, measured, 900 * kKiB), -1);
  EXPECT_EQ(ChooseSwitch(f.board, f.file, 2, measured, 700 * kKiB), 1);
  // Without a hash the part cannot go on from another source.
  Fixture bare(false);
  bare.board.Measured(bare.Source(2), 4 * kMiB);
  EXPECT_EQ(ChooseSwitch(bare.board, bare.file, 0, measured, 0), -1);
}

TEST(ConnectionStalled, TenSilentSecondsEndAConnectionWhenAnotherSourceCanServe) {
  Fixture f;
  EXPECT_FALSE(ConnectionStalled(f.board, f.file, 0, SourceRules::kStallMs - 1));
  EXPECT_TRUE(ConnectionStalled(f.board, f.file, 0, SourceRules::kStallMs));
  f.board.Faulted(f.Source(1), SourceFault::HtmlPage);
  f.board.Faulted(f.Source(2), SourceFault::WrongBytes);
  // Only the origin's own other address is left: the same server, so no way round the stall.
  EXPECT_FALSE(ConnectionStalled(f.board, f.file, 0, SourceRules::kStallMs));
}

TEST(HtmlAnswer, PagesByTypeOrByTheirFirstBytes) {
  struct Case {
    const char* type;
    const char* head;
    bool html;
  } cases[] = {
      {"text/html; charset=utf-8", "7z\xBC\xAF\x27\x1C", true},
      {" Application/XHTML+xml", "", true},
      {"application/octet-stream", "\xEF\xBB\xBF \r\n<!DOCTYPE HTML><html>", true},
      {"", "<html><body>502 Bad Gateway", true},
      {"", "\n\n<!-- cache error -->", true},
      {"text/plain", "  <HEAD><title>x", true},
      {"application/octet-stream", "7z\xBC\xAF\x27\x1C", false},
      {"text/plain", "[LoginUp]\r\nVer=2.6\r\n", false},
      {"", "<htm", false},
      {"", "", false},
      {"texthtml", "; <html> in a comment", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LooksLikeHtml(c.type, c.head, std::strlen(c.head)), c.html) << c.type << " / " << c.head;
  }
  EXPECT_FALSE(LooksLikeHtml("", nullptr, 0));
}

}  // namespace
