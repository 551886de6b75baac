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

// A body whose bytes arrive at given ticks of a clock it moves itself: waiting for data
// takes the clock to the next arrival. Reading more than has arrived would wait for bytes
// that are not there; the body notes it.
class TimedBody : public BodySource {
 public:
  TimedBody(std::vector<Arrival> arrivals, std::uint64_t& clock) : arrivals_(std::move(arrivals)), clock_(clock) {}

  bool Available(std::uint32_t& bytes) override {
    if (buffered_ == 0 && next_ < arrivals_.size()) {
      clock_ = arrivals_[next_].tick;
      buffered_ = arrivals_[next_++].bytes;
    }
    bytes = buffered_;
    return !failAtEnd_ || buffered_ != 0;
  }
  bool Read(char* buffer, std::uint32_t size, std::uint32_t& got) override {
    if (size > buffered_) overRead = true;
    got = size < buffered_ ? size : buffered_;
    for (std::uint32_t i = 0; i < got; ++i) buffer[i] = static_cast<char>((sent_ + i) % 251);
    sent_ += got;
    buffered_ -= got;
    ++reads;
    return true;
  }
  void FailAtEnd() { failAtEnd_ = true; }

  bool overRead = false;
  int reads = 0;

 private:
  std::vector<Arrival> arrivals_;
  std::size_t next_ = 0;
  std::uint32_t buffered_ = 0;
  std::uint64_t sent_ = 0;
  bool failAtEnd_ = false;
  std::uint64_t& clock_;
};

// Takes bytes the way the worker's body writer does: the watchdog is told of each piece at
// the clock's tick, and a stall ends the body. Keeps the watchdog's view for the test.
class WatchedTaker : public BodyTaker {
 public:
  WatchedTaker(std::uint64_t& clock, std::uint32_t windowMs, std::int64_t minBytes)
      : clock_(clock), watch_(clock, windowMs, minBytes) {}

  bool Take(const char* data, std::uint32_t size) override {
    seen.push_back({clock_, size});
    for (std::uint32_t i = 0; i < size; ++i) bytes += data[i];
    if (!watch_.Arrived(clock_, size)) {
      stalled = true;
      return false;
    }
    return refuseAfter == 0 || seen.size() < refuseAfter;
  }

  std::vector<Arrival> seen;
  std::string bytes;
  bool stalled = false;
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

TEST(ReadBody, DrippingBodyReachesTheWatchdogByteByByteAndInTime) {
  // A first burst, then 100 bytes a second for two minutes: a third of a kilobyte per second
  // of the watchdog's 1 KiB in 30 s, never a stall.
  std::vector<Arrival> arrivals = {{0, 100}};
  for (std::uint64_t t = 1000; t <= 120000; t += 1000) arrivals.push_back({t, 100});
  std::uint64_t clock = 0;
  TimedBody body(arrivals, clock);
  WatchedTaker taker(clock, 30000, 1024);
  std::vector<char> buffer(65536);
  EXPECT_EQ(ReadBody(body, taker, buffer.data(), static_cast<std::uint32_t>(buffer.size())), BodyReadEnd::Ended);
  EXPECT_FALSE(taker.stalled);
  EXPECT_FALSE(body.overRead) << "a read waited for bytes that had not arrived";
  // The watchdog saw every piece when it came, not a minute later in one lump.
  ASSERT_EQ(taker.seen.size(), arrivals.size());
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    EXPECT_EQ(taker.seen[i].tick, arrivals[i].tick) << i;
    EXPECT_EQ(taker.seen[i].bytes, arrivals[i].bytes) << i;
  }
  EXPECT_EQ(taker.bytes, Pattern(121 * 100));
}

TEST(ReadBody, SlowerThanTheWatchdogsLeastIsAStall) {
  // 10 bytes a second: 300 bytes in 30 s, below 1 KiB. The stall ends the body at the first
  // piece past the window.
  std::vector<Arrival> arrivals;
  for (std::uint64_t t = 0; t <= 60000; t += 1000) arrivals.push_back({t, 10});
  std::uint64_t clock = 0;
  TimedBody body(arrivals, clock);
  WatchedTaker taker(clock, 30000, 1024);
  std::vector<char> buffer(65536);
  EXPECT_EQ(ReadBody(body, taker, buffer.data(), static_cast<std::uint32_t>(buffer.size())), BodyReadEnd::Refused);
  EXPECT_TRUE(taker.stalled);
  EXPECT_EQ(taker.seen.back().tick, 30000u);
}

TEST(ReadBody, FastBodyIsReadInWholeBuffers) {
  // 10 MiB already there: full 64 KiB reads, no more calls than that takes.
  std::uint64_t clock = 0;
  TimedBody body({{0, 10u << 20}}, clock);
  WatchedTaker taker(clock, 30000, 1024);
  std::vector<char> buffer(65536);
  EXPECT_EQ(ReadBody(body, taker, buffer.data(), static_cast<std::uint32_t>(buffer.size())), BodyReadEnd::Ended);
  EXPECT_EQ(body.reads, 160);
  EXPECT_EQ(taker.bytes.size(), 10u << 20);
  EXPECT_FALSE(body.overRead);
}

TEST(ReadBody, FailureAndRefusalEndTheBody) {
  std::uint64_t clock = 0;
  std::vector<char> buffer(4096);
  {
    TimedBody body({{0, 5000}}, clock);
    body.FailAtEnd();
    WatchedTaker taker(clock, 30000, 1024);
    EXPECT_EQ(ReadBody(body, taker, buffer.data(), 4096), BodyReadEnd::Failed);
    EXPECT_EQ(taker.bytes.size(), 5000u) << "what came before the failure was taken";
  }
  {
    TimedBody body({{0, 5000}, {10, 5000}}, clock);
    WatchedTaker taker(clock, 30000, 1024);
    taker.refuseAfter = 2;
    EXPECT_EQ(ReadBody(body, taker, buffer.data(), 4096), BodyReadEnd::Refused);
    EXPECT_EQ(taker.bytes.size(), 4096u + 904u);
  }
}

}  // namespace
