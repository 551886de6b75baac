#pragma once

#include <cstdint>
#include <string>

// A batch's speed over a sliding window of a few seconds up to now, and the time left at that
// speed. Fed the count of bytes that arrived (never of bytes kept: a start over loses kept
// bytes, not arrived ones) with the tick it was seen at (milliseconds).
class TransferRate {
 public:
  static constexpr std::uint64_t kWindowMs = 5000;
  // Below this much history the speed is not told: the first second is all noise.
  static constexpr std::uint64_t kMinSpanMs = 1000;

  void Reset() { count_ = 0; }
  void Sample(std::uint64_t now, std::int64_t totalBytes);
  // The bytes that arrived within the last kWindowMs before `now`, per second (only since
  // the first sample while that is younger). False while less than kMinSpanMs was seen.
  bool BytesPerSecond(std::uint64_t now, double& rate) const;

 private:
  static constexpr int kSlots = 64;
  // Samples at least kSlotGapMs apart, oldest first, the newest replaced in place.
  static constexpr std::uint64_t kSlotGapMs = kWindowMs / (kSlots / 2);
  struct Point {
    std::uint64_t tick;
    std::int64_t bytes;
  };
  Point points_[kSlots];
  int first_ = 0;
  int count_ = 0;
};

// Seconds left for `remaining` bytes at `bytesPerSecond`, rounded up; -1 when the speed is
// nothing to go by (zero or less).
std::int64_t SecondsLeft(std::int64_t remaining, double bytesPerSecond);

// "3.2 MB/s 剩余 1分05秒" in the launcher's code page (GBK): the speed in B/s, KB/s or MB/s
// (units of 1024, one decimal below 100), then the time left as 秒, 分秒 or 小时分; only the
// speed when the time left is unknown (negative).
std::string FormatSpeedAndTimeLeft(double bytesPerSecond, std::int64_t secondsLeft);

// "0 B/s 12秒后重试": nothing moves and the next attempt comes in `millisecondsToRetry`
// (rounded up to whole seconds).
std::string FormatRetryCountdown(std::uint64_t millisecondsToRetry);
