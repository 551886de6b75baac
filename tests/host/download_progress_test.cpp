#include <gtest/gtest.h>

#include <vector>

#include "launcher/update/transfer/DownloadProgress.h"
#include "launcher/update/transfer/TransferRate.h"

namespace {

TEST(ProgressThrottle, PostsChangedPercentsAtMostEvery50Ms) {
  struct Step {
    std::uint64_t tick;
    int percent;
    bool last;
    bool posted;
  } steps[] = {
      {1000, 0, false, true},   // the item's first pair
      {1001, 0, false, false},  // same percent
      {1010, 1, false, false},  // too soon after the previous pair
      {1050, 1, false, true},   // due and changed
      {1200, 1, false, false},  // due, unchanged
      {1201, 5, false, true},   //
      {1202, 6, false, false},  //
      {1203, 6, true, true},    // the last pair always goes
  };
  ProgressThrottle throttle;
  throttle.BeginItem();
  for (const Step& s : steps) EXPECT_EQ(throttle.ShouldPost(s.tick, s.percent, s.last), s.posted) << s.tick;

  // The gap is per worker: the next item's first pair waits for it too, whatever its percent.
  throttle.BeginItem();
  EXPECT_FALSE(throttle.ShouldPost(1210, 0, false));
  EXPECT_TRUE(throttle.ShouldPost(1253, 0, false));
}

TEST(ProgressThrottle, ManyChunksGiveAtMostOnePairPerPercentAndTick) {
  // 4 GiB in 64 KiB chunks, one a millisecond: 65536 chunks, at most ~101 pairs.
  ProgressThrottle throttle;
  throttle.BeginItem();
  const std::int64_t size = 4LL << 30, chunk = 65536;
  int posted = 0, percent = 0, lastPosted = -1;
  std::uint64_t tick = 0;
  for (std::int64_t received = chunk; received <= size; received += chunk) {
    percent = ItemPercent(received, size, percent);
    if (throttle.ShouldPost(++tick, percent, received == size)) {
      ++posted;
      lastPosted = percent;
    }
  }
  EXPECT_LE(posted, 102);
  EXPECT_EQ(lastPosted, 100);
}

TEST(TransferRate, SpeedOverTheLastSecondsOnly) {
  TransferRate rate;
  double bps = 0;
  rate.Sample(0, 0);
  EXPECT_FALSE(rate.BytesPerSecond(0, bps));
  rate.Sample(500, 500000);
  EXPECT_FALSE(rate.BytesPerSecond(500, bps));  // too little history
  // 1 MB/s for 10 s, then 100 KB/s for 10 s: the window forgets the fast part.
  std::int64_t total = 0;
  std::uint64_t t = 0;
  TransferRate r;
  for (; t <= 10000; t += 100, total += 100000) r.Sample(t, total);
  ASSERT_TRUE(r.BytesPerSecond(t - 100, bps));
  EXPECT_NEAR(bps, 1000000.0, 30000.0);
  for (; t <= 20000; t += 100, total += 10000) r.Sample(t, total);
  ASSERT_TRUE(r.BytesPerSecond(t - 100, bps));
  EXPECT_NEAR(bps, 100000.0, 5000.0);
  // Nothing more arrives: the speed falls with the time that passes, to nothing once a whole
  // window passed without a byte.
  ASSERT_TRUE(r.BytesPerSecond(t - 100 + 2500, bps));
  EXPECT_NEAR(bps, 50000.0, 5000.0);
  ASSERT_TRUE(r.BytesPerSecond(t - 100 + 5000, bps));
  EXPECT_EQ(bps, 0.0);
  ASSERT_TRUE(r.BytesPerSecond(t - 100 + 60000, bps));
  EXPECT_EQ(bps, 0.0);
  // A count that goes back is a new batch.
  r.Sample(t, 0);
  EXPECT_FALSE(r.BytesPerSecond(t, bps));
}

TEST(TransferRate, SecondsLeftAndText) {
  EXPECT_EQ(SecondsLeft(1000, 0.0), -1);
  EXPECT_EQ(SecondsLeft(1000, -5.0), -1);
  EXPECT_EQ(SecondsLeft(0, 10.0), 0);
  EXPECT_EQ(SecondsLeft(1001, 10.0), 101);
  EXPECT_EQ(SecondsLeft(1LL << 50, 1.0), -1);

  // GBK: 剩余 CA A3 D3 E0, 小时 D0 A1 CA B1, 分 B7 D6, 秒 C3 EB.
  const std::string left = " \xCA\xA3\xD3\xE0 ";
  struct Case {
    double bps;
    std::int64_t seconds;
    std::string text;
  } cases[] = {
      {3.2 * 1048576 + 1, 65,
       "3.2 MB/s" + left +
           "1\xB7\xD6"
           "05\xC3\xEB"},
      {3.29 * 1048576, 65,
       "3.2 MB/s" + left +
           "1\xB7\xD6"
           "05\xC3\xEB"},  // truncated, never rounded up
      {150 * 1048576.0, 9, "150 MB/s" + left + "9\xC3\xEB"},
      {512 * 1024.0, 3600 * 2 + 60 * 7 + 59,
       "512 KB/s" + left +
           "2\xD0\xA1\xCA\xB1"
           "07\xB7\xD6"},
      {1536.0, 0, "1.5 KB/s" + left + "0\xC3\xEB"},
      {900.0, -1, "900 B/s"},
      {0.0, -1, "0 B/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSpeedAndTimeLeft(c.bps, c.seconds), c.text) << c.bps;

  // 后重试: BA F3 D6 D8 CA D4; whole seconds, rounded up, never 0.
  const std::string retry = "\xC3\xEB\xBA\xF3\xD6\xD8\xCA\xD4";
  EXPECT_EQ(FormatRetryCountdown(3001), "0 B/s 4" + retry);
  EXPECT_EQ(FormatRetryCountdown(3000), "0 B/s 3" + retry);
  EXPECT_EQ(FormatRetryCountdown(0), "0 B/s 1" + retry);
}

TEST(TransferRate, FirstSecondsCountFromTheFirstSample) {
  TransferRate rate;
  double bps = 0;
  rate.Sample(1000, 0);
  rate.Sample(1200, 400000);
  ASSERT_TRUE(rate.BytesPerSecond(3000, bps));
  EXPECT_NEAR(bps, 200000.0, 1.0);  // 400 KB over the 2 s since the batch began
}

}  // namespace
