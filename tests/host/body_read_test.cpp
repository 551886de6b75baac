#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/transfer/BodyReadLoop.h"
#include "launcher/update/transfer/TransferRules.h"

namespace {

struct Arrival {
  std::uint64_t tick;
  std::uint32_t bytes;
};

// A body whose bytes arrive at given ticks of a clock it moves itself: a read takes what has
// arrived by the clock's tick, and waiting takes the clock to the next arrival or to the
// deadline, whichever comes first.
class TimedBody : public BodySource {
 public:
  TimedBody(std::vector<Arrival> arrivals, std::uint64_t& clock) : arrivals_(std::move(arrivals)), clock_(clock) {}

  Read ReadArrived(char* buffer, std::uint32_t size, std::uint32_t& got) override {
    while (next_ < arrivals_.size() && arrivals_[next_].tick <= clock_) buffered_ += arrivals_[next_++].bytes;
    if (buffered_ == 0) {
      if (next_ < arrivals_.size()) return Read::NotYet;
      return failAtEnd_ ? Read::Failed : Read::Ended;
    }
    got = size < buffered_ ? size : static_cast<std::uint32_t>(buffered_);
    for (std::uint32_t i = 0; i < got; ++i) buffer[i] = static_cast<char>((sent_ + i) % 251);
    sent_ += got;
    buffered_ -= got;
    ++reads;
    return Read::Got;
  }
  Wait WaitForArrival(std::uint64_t deadline) override {
    ++waits;
    if (stopAt_ != 0 && stopAt_ <= deadline && (next_ >= arrivals_.size() || stopAt_ < arrivals_[next_].tick)) {
      clock_ = stopAt_;
      return Wait::Stopped;
    }
    if (next_ >= arrivals_.size()) return Wait::Arrived;
    if (arrivals_[next_].tick > deadline) {
      clock_ = deadline;
      return Wait::TimedOut;
    }
    clock_ = arrivals_[next_].tick;
    return Wait::Arrived;
  }
  void FailAtEnd() { failAtEnd_ = true; }
  void StopAt(std::uint64_t tick) { stopAt_ = tick; }

  int reads = 0;
  int waits = 0;

 private:
  std::vector<Arrival> arrivals_;
  std::size_t next_ = 0;
  std::uint64_t buffered_ = 0;
  std::uint64_t sent_ = 0;
  bool failAtEnd_ = false;
  std::uint64_t stopAt_ = 0;
  std::uint64_t& clock_;
};

// Takes bytes the way the worker's body writer does: the watchdog is told of each piece at
// the clock's tick, and judges the link at its deadline when nothing comes. Keeps the
// watchdog's view for the test.
class WatchedTaker : public BodyTaker {
 public:
  WatchedTaker(std::uint64_t& clock, std::uint32_t windowMs, std::int64_t minBytes)
      : clock_(clock), watch_(clock, windowMs, minBytes) {}

  bool Take(const char* data, std::uint32_t size) override {
    seen.push_back({clock_, size});
    bytes.append(data, size);
    if (!watch_.Arrived(clock_, size)) {
      dripped = true;
      return false;
    }
    return refuseAfter == 0 || seen.size() < refuseAfter;
  }
  std::uint64_t Deadline() override { return watch_.Deadline(); }
  bool Stalled() override { return !watch_.Check(clock_); }

  std::vector<Arrival> seen;
  std::string bytes;
  bool dripped = false;
  std::size_t refuseAfter = 0;

 private:
  std::uint64_t& clock_;
  StallWatch watch_;
};

std::string Pattern(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(i % 251);
  return bytes;
}

BodyReadEnd Read(TimedBody& body, WatchedTaker& taker, std::size_t capacity) {
  std::vector<char> buffer(capacity);
  return ReadBody(body, taker, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

TEST(ReadBody, DrippingBodyReachesTheWatchdogPieceByPieceAndInTime) {
  // A first burst, then 100 bytes a second for two minutes: a third of a kilobyte per second
  // of the watchdog's 1 KiB in 30 s, never a stall.
  std::vector<Arrival> arrivals = {{0, 100}};
  for (std::uint64_t t = 1000; t <= 120000; t += 1000) arrivals.push_back({t, 100});
  std::uint64_t clock = 0;
  TimedBody body(arrivals, clock);
  WatchedTaker taker(clock, 30000, 1024);
  EXPECT_EQ(Read(body, taker, 1 << 20), BodyReadEnd::Ended);
  EXPECT_FALSE(taker.dripped);
  // The watchdog saw every piece when it came, not a minute later in one lump.
  ASSERT_EQ(taker.seen.size(), arrivals.size());
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    EXPECT_EQ(taker.seen[i].tick, arrivals[i].tick) << i;
    EXPECT_EQ(taker.seen[i].bytes, arrivals[i].bytes) << i;
  }
  EXPECT_EQ(taker.bytes, Pattern(121 * 100));
}

TEST(ReadBody, FastBodyThatTurnsSlowIsTakenAsItComes) {
  // 8 MB at once, then 2 KB a second: the first part in whole buffers, then each slow piece
  // when it comes, never a wait for a buffer's worth.
  const std::uint32_t fast = 8000000;
  std::vector<Arrival> arrivals = {{0, fast}};
  for (std::uint64_t t = 1000; t <= 20000; t += 1000) arrivals.push_back({t, 2048});
  std::uint64_t clock = 0;
  TimedBody body(arrivals, clock);
  WatchedTaker taker(clock, 30000, 1024);
  const std::uint32_t capacity = 256 * 1024;
  EXPECT_EQ(Read(body, taker, capacity), BodyReadEnd::Ended);
  EXPECT_FALSE(taker.dripped);
  const std::size_t fastReads = (fast + capacity - 1) / capacity;
  ASSERT_EQ(taker.seen.size(), fastReads + 20);
  for (std::size_t i = 0; i + 1 < fastReads; ++i) EXPECT_EQ(taker.seen[i].bytes, capacity) << i;
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(taker.seen[fastReads + i].tick, 1000 * (i + 1)) << i;
    EXPECT_EQ(taker.seen[fastReads + i].bytes, 2048u) << i;
  }
  EXPECT_EQ(taker.bytes.size(), fast + 20 * 2048u);
}

TEST(ReadBody, FastBodyIsReadInWholeBuffers) {
  // 10 MiB already there: full 64 KiB reads, no more calls than that takes, and no waiting.
  std::uint64_t clock = 0;
  TimedBody body({{0, 10u << 20}}, clock);
  WatchedTaker taker(clock, 30000, 1024);
  EXPECT_EQ(Read(body, taker, 65536), BodyReadEnd::Ended);
  EXPECT_EQ(body.reads, 160);
  EXPECT_EQ(body.waits, 0);
  EXPECT_EQ(taker.bytes, Pattern(10u << 20));
}

TEST(ReadBody, TheWatchdogJudgesSlowAndSilentLinks) {
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    BodyReadEnd end;
    std::uint64_t endTick;  // the clock when the body ended
  };
  std::vector<Arrival> tenPerSecond, slowButEnough, silentAfterBurst = {{0, 5000}, {100000, 10}};
  // 10 bytes a second: 300 bytes in 30 s, below 1 KiB; judged at the first piece past the window.
  for (std::uint64_t t = 0; t <= 60000; t += 1000) tenPerSecond.push_back({t, 10});
  // 1 KiB every 25 s: the window's deadline passes between pieces, with enough in it.
  for (std::uint64_t t = 0; t <= 100000; t += 25000) slowButEnough.push_back({t, 1024});
  const Case cases[] = {
      {"ten bytes a second", tenPerSecond, BodyReadEnd::Refused, 30000},
      {"1 KiB in 25 s", slowButEnough, BodyReadEnd::Ended, 100000},
      // Nothing after a burst: ended at the deadline, without waiting for a byte that is not coming.
      {"silent", silentAfterBurst, BodyReadEnd::Stalled, 60000},
  };
  for (const Case& c : cases) {
    std::uint64_t clock = 0;
    TimedBody body(c.arrivals, clock);
    WatchedTaker taker(clock, 30000, 1024);
    EXPECT_EQ(Read(body, taker, 65536), c.end) << c.name;
    EXPECT_EQ(clock, c.endTick) << c.name;
  }
}

TEST(ReadBody, FailureRefusalAndStopEndTheBody) {
  std::uint64_t clock = 0;
  {
    TimedBody body({{0, 5000}}, clock);
    body.FailAtEnd();
    WatchedTaker taker(clock, 30000, 1024);
    EXPECT_EQ(Read(body, taker, 4096), BodyReadEnd::Failed);
    EXPECT_EQ(taker.bytes.size(), 5000u) << "what came before the failure was taken";
  }
  {
    TimedBody body({{0, 5000}, {10, 5000}}, clock = 0);
    WatchedTaker taker(clock, 30000, 1024);
    taker.refuseAfter = 2;
    EXPECT_EQ(Read(body, taker, 4096), BodyReadEnd::Refused);
    EXPECT_EQ(taker.bytes.size(), 4096u + 904u);
  }
  {
    TimedBody body({{0, 5000}, {20000, 5000}}, clock = 0);
    body.StopAt(5000);
    WatchedTaker taker(clock, 30000, 1024);
    EXPECT_EQ(Read(body, taker, 65536), BodyReadEnd::Stopped);
    EXPECT_EQ(clock, 5000u);
    EXPECT_EQ(taker.bytes.size(), 5000u);
  }
}

}  // namespace
