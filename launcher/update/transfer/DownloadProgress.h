#pragma once

#include <cstdint>

// Progress arithmetic shared by the download workers and the window that shows it.

// Percent of one transfer: received / size × 100 in double precision, truncated. A size
// that is not positive repeats `previous` (the transfer's last percent).
int ItemPercent(std::int64_t received, std::int64_t size, int previous);

// The two counts of the batch-progress message. Both travel in 32-bit message parameters
// on the 32-bit build, so counts beyond 2^31 - 1 are scaled down together (halved until
// both fit) and the ratio the window computes stays right.
struct ProgressPair {
  std::uint32_t received;
  std::int32_t total;
};
ProgressPair ScaleProgressPair(std::int64_t received, std::int64_t total);

// Pause before the next attempt at an item that failed `failures` times: 1 s, doubling,
// at most 30 s. Zero before the first failure.
unsigned RetryDelayMs(int failures);

// A failed attempt that added at least this much to a part file it keeps got the item on:
// the next attempt resumes at once instead of after a growing pause, so a link that drops
// now and then costs no waiting.
constexpr std::int64_t kProgressBytes = 1 << 20;

// Keeps a worker's progress posts few enough that they can never crowd out the messages
// that matter (the window's queue has a quota on Windows): an item's pair goes out only
// when its percent changed and at least kMinGapMs after the worker's previous pair, and the
// last pair of an item always goes out. Ticks in milliseconds.
class ProgressThrottle {
 public:
  static constexpr std::uint64_t kMinGapMs = 50;

  // A new item begins: nothing of it was posted yet.
  void BeginItem() {
    posted_ = false;
    lastPercent_ = 0;
  }
  // Whether to post the pair for `percent` at `now`; `last` marks the item's final pair,
  // which always goes out (the batch count in it may have moved).
  bool ShouldPost(std::uint64_t now, int percent, bool last);

 private:
  bool everPosted_ = false;
  std::uint64_t lastTick_ = 0;
  bool posted_ = false;
  int lastPercent_ = 0;
};
