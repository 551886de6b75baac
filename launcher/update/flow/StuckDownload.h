#pragma once

#include <cstdint>
#include <string>

#include "launcher/update/transfer/DownloadEnd.h"

// A client package that keeps failing: when the player is told, and in which words. The
// queue goes on retrying meanwhile; the player decides whether the batch goes on.

// How long one package may keep failing before the player is asked (and again after
// each Retry).
constexpr std::uint64_t kStuckDownloadPeriodMs = 120000;

// The box's text, in the player's terms for how the last attempt ended. `packageName` is the
// package's file name; `gameDirectory` (ending in "\") names the drive of a full disk.
std::wstring StuckDownloadText(DownloadEnd end, const std::wstring& packageName, const std::wstring& gameDirectory);

// When to ask, for one batch: once a package has failed without a break for a whole
// period, and after an answer only once another whole period has passed since it.
class StuckDownloadWatch {
 public:
  explicit StuckDownloadWatch(std::uint64_t periodMs = kStuckDownloadPeriodMs) : periodMs_(periodMs) {}

  void SetPeriod(std::uint64_t periodMs) { periodMs_ = periodMs; }
  std::uint64_t Period() const { return periodMs_; }
  // A new batch: nothing was answered yet.
  void Reset() { answeredAt_ = 0; }
  // `firstFailureTick` is the start of the package's current run of failures (0: none).
  bool ShouldAsk(std::uint64_t firstFailureTick, std::uint64_t now) const;
  void Answered(std::uint64_t now) { answeredAt_ = now; }

 private:
  std::uint64_t periodMs_;
  std::uint64_t answeredAt_ = 0;
};
