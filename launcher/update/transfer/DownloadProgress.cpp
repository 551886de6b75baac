/*
 * Arithmetic for download progress: percent, counts scaled for 32-bit messages, retry back-off and
 * post throttling, whose state lasts across a worker's items while BeginItem resets only the
 * per-item part.
 */
#include "launcher/update/transfer/DownloadProgress.h"

namespace {

constexpr std::int64_t kLargestParameter = 0x7FFFFFFF;
constexpr unsigned kFirstRetryDelayMs = 1000;
constexpr unsigned kLongestRetryDelayMs = 30000;

}  // namespace

int ItemPercent(std::int64_t received, std::int64_t size, int previous) {
  if (size <= 0) return previous;
  return static_cast<int>(static_cast<double>(received) / static_cast<double>(size) * 100.0);
}

ProgressPair ScaleProgressPair(std::int64_t received, std::int64_t total) {
  if (received < 0) received = 0;
  if (total < 0) total = 0;
  // Example: 3e9 of 6e9 are halved twice to 750M of 1.5G, both under 2^31 − 1, and the ratio stays
  // one half.
  while (received > kLargestParameter || total > kLargestParameter) {
    received >>= 1;
    total >>= 1;
  }
  return {static_cast<std::uint32_t>(received), static_cast<std::int32_t>(total)};
}

unsigned RetryDelayMs(int failures) {
  if (failures <= 0) return 0;
  unsigned delay = kFirstRetryDelayMs;
  // Example: 3 failures give 1000, 2000, then 4000 ms; doubling stops once the cap is reached, so
  // large counts cannot overflow.
  for (int i = 1; i < failures && delay < kLongestRetryDelayMs; ++i) delay *= 2;
  return delay < kLongestRetryDelayMs ? delay : kLongestRetryDelayMs;
}

bool ProgressThrottle::ShouldPost(std::uint64_t now, int percent, bool last) {
  bool changed = !posted_ || percent != lastPercent_;
  // The first post ever is due at once; later ones need kMinGapMs since the last post of any item.
  bool due = !everPosted_ || now - lastTick_ >= kMinGapMs;
  if (!last && !(changed && due)) return false;
  everPosted_ = true;
  posted_ = true;
  lastTick_ = now;
  lastPercent_ = percent;
  return true;
}
