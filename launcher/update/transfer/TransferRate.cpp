#include "launcher/update/transfer/TransferRate.h"

#include <cmath>
#include <cstdio>

namespace {

// GBK bytes of the launcher's Chinese words.
constexpr char kLeft[] = "\xCA\xA3\xD3\xE0";                // 剩余
constexpr char kHours[] = "\xD0\xA1\xCA\xB1";               // 小时
constexpr char kMinutes[] = "\xB7\xD6";                     // 分
constexpr char kSeconds[] = "\xC3\xEB";                     // 秒
constexpr char kRetryAfter[] = "\xBA\xF3\xD6\xD8\xCA\xD4";  // 后重试

}  // namespace

void TransferRate::Sample(std::uint64_t now, std::int64_t totalBytes) {
  if (count_ > 0) {
    int newest = (first_ + count_ - 1) % kSlots;
    // A count that went back is a new batch: history no longer applies.
    if (totalBytes < points_[newest].bytes || now < points_[newest].tick) {
      count_ = 0;
    } else if (count_ > 1 && now - points_[(first_ + count_ - 2) % kSlots].tick < kSlotGapMs) {
      points_[newest] = {now, totalBytes};
      return;
    }
  }
  if (count_ == kSlots) {
    first_ = (first_ + 1) % kSlots;
    --count_;
  }
  if (count_ == 0) first_ = 0;
  points_[(first_ + count_) % kSlots] = {now, totalBytes};
  ++count_;
  // Keep one point at or before the window's start, so the window is always spanned.
  while (count_ > 2 && now - points_[(first_ + 1) % kSlots].tick >= kWindowMs) {
    first_ = (first_ + 1) % kSlots;
    --count_;
  }
}

bool TransferRate::BytesPerSecond(std::uint64_t now, double& rate) const {
  if (count_ < 1) return false;
  const Point& oldest = points_[first_];
  const Point& newest = points_[(first_ + count_ - 1) % kSlots];
  std::uint64_t end = now > newest.tick ? now : newest.tick;
  if (end - oldest.tick < kMinSpanMs) return false;
  // The bytes of the last kWindowMs up to now, not up to the last sample: while nothing
  // comes the speed falls, and after a whole window of nothing it is 0.
  std::uint64_t windowStart = end >= kWindowMs ? end - kWindowMs : 0;
  std::uint64_t startTick = oldest.tick;
  std::int64_t startBytes = oldest.bytes;
  for (int i = 0; i < count_; ++i) {
    const Point& point = points_[(first_ + i) % kSlots];
    if (point.tick > windowStart) break;
    startTick = windowStart;
    startBytes = point.bytes;
  }
  rate = static_cast<double>(newest.bytes - startBytes) * 1000.0 / static_cast<double>(end - startTick);
  return true;
}

std::int64_t SecondsLeft(std::int64_t remaining, double bytesPerSecond) {
  if (!(bytesPerSecond > 0.0)) return -1;
  if (remaining <= 0) return 0;
  double seconds = std::ceil(static_cast<double>(remaining) / bytesPerSecond);
  // Beyond a hundred days the figure means nothing to anyone.
  constexpr double kLongest = 100.0 * 24 * 3600;
  return seconds > kLongest ? -1 : static_cast<std::int64_t>(seconds);
}

std::string FormatSpeedAndTimeLeft(double bytesPerSecond, std::int64_t secondsLeft) {
  char text[96];
  const char* unit = "B/s";
  double value = bytesPerSecond > 0.0 ? bytesPerSecond : 0.0;
  if (value >= 1024.0 * 1024.0) {
    value /= 1024.0 * 1024.0;
    unit = "MB/s";
  } else if (value >= 1024.0) {
    value /= 1024.0;
    unit = "KB/s";
  }
  if (unit[0] == 'B' || value >= 100.0) {
    std::snprintf(text, sizeof text, "%.0f %s", std::floor(value), unit);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", std::floor(value * 10.0) / 10.0, unit);
  }
  std::string out = text;
  if (secondsLeft < 0) return out;
  std::int64_t hours = secondsLeft / 3600, minutes = secondsLeft % 3600 / 60, seconds = secondsLeft % 60;
  if (hours > 0) {
    std::snprintf(text, sizeof text, " %s %lld%s%02lld%s", kLeft, static_cast<long long>(hours), kHours,
                  static_cast<long long>(minutes), kMinutes);
  } else if (minutes > 0) {
    std::snprintf(text, sizeof text, " %s %lld%s%02lld%s", kLeft, static_cast<long long>(minutes), kMinutes,
                  static_cast<long long>(seconds), kSeconds);
  } else {
    std::snprintf(text, sizeof text, " %s %lld%s", kLeft, static_cast<long long>(seconds), kSeconds);
  }
  return out + text;
}

std::string FormatRetryCountdown(std::uint64_t millisecondsToRetry) {
  unsigned long long seconds = (millisecondsToRetry + 999) / 1000;
  if (seconds == 0) seconds = 1;
  return FormatSpeedAndTimeLeft(0.0, -1) + " " + std::to_string(seconds) + kSeconds + kRetryAfter;
}
