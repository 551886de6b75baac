#include <gtest/gtest.h>

#include <vector>

#include "launcher/update/flow/ListServers.h"

namespace {

using Asked = std::vector<int>;
constexpr std::uint64_t kSlow = ListServers::kSlowStartMs;

TEST(ListServers, TheOperatorsOwnFirstAndTheNextOnlyWhenTheListIsSlowToStart) {
  ListServers servers(3);
  EXPECT_EQ(servers.Begin(1000), Asked{0});
  EXPECT_EQ(servers.Tick(1000 + kSlow - 1), Asked{});
  EXPECT_EQ(servers.Tick(1000 + kSlow), Asked{1});
  EXPECT_TRUE(servers.Live(0));
  EXPECT_TRUE(servers.Live(1));
  // A byte from either ends the asking; both stay in the race.
  servers.Started(0);
  EXPECT_EQ(servers.Tick(1000 + 10 * kSlow), Asked{});
  EXPECT_FALSE(servers.AllDropped());

  ListServers quick(3);
  quick.Begin(0);
  quick.Started(0);
  EXPECT_EQ(quick.Tick(100 * kSlow), Asked{});
}

TEST(ListServers, EachSlowStartAsksOneMore) {
  ListServers servers(3);
  servers.Begin(0);
  EXPECT_EQ(servers.Tick(kSlow), Asked{1});
  EXPECT_EQ(servers.Tick(2 * kSlow - 1), Asked{});
  EXPECT_EQ(servers.Tick(2 * kSlow), Asked{2});
  EXPECT_EQ(servers.Tick(10 * kSlow), Asked{});
}

TEST(ListServers, AFailedOrLyingServerIsDroppedAndTheNextAskedAtOnce) {
  ListServers servers(3);
  servers.Begin(0);
  servers.Started(0);
  // The stale list arrived whole and was refused.
  EXPECT_EQ(servers.Drop(0, 500), Asked{1});
  EXPECT_FALSE(servers.Live(0));
  // A second report of the same server changes nothing.
  EXPECT_EQ(servers.Drop(0, 600), Asked{});
  // The next is judged by its own start.
  EXPECT_EQ(servers.Tick(500 + kSlow - 1), Asked{});
  EXPECT_EQ(servers.Tick(500 + kSlow), Asked{2});
  // While one asked is left, a drop asks nobody new.
  EXPECT_EQ(servers.Drop(1, 4000), Asked{});
  EXPECT_FALSE(servers.AllDropped());
  EXPECT_EQ(servers.Drop(2, 4100), Asked{});
  EXPECT_TRUE(servers.AllDropped());
  EXPECT_EQ(servers.Tick(100 * kSlow), Asked{});
}

TEST(ListServers, OneServerOrNone) {
  ListServers one(1);
  EXPECT_EQ(one.Begin(0), Asked{0});
  EXPECT_EQ(one.Tick(10 * kSlow), Asked{});
  EXPECT_EQ(one.Drop(0, 1), Asked{});
  EXPECT_TRUE(one.AllDropped());
  // A new fetch starts over.
  EXPECT_EQ(one.Begin(5), Asked{0});
  EXPECT_FALSE(one.AllDropped());

  ListServers none(0);
  EXPECT_EQ(none.Begin(0), Asked{});
  EXPECT_TRUE(none.AllDropped());
}

}  // namespace
