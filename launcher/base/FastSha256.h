#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/base/Sha256Digest.h"

// SHA-256 computed by the launcher itself, with the processor's SHA instructions where it
// has them (x86 SHA extensions) and plain code elsewhere. For checking gigabytes of game
// files: the system's own hash ran at 170 MB/s in the 32-bit build under Wine, which made
// the two hashes of a patched 512 MiB file cost more than applying the patch.
class FastSha256 {
 public:
  // `allowShaInstructions` false keeps to the plain code (for tests of both paths).
  explicit FastSha256(bool allowShaInstructions = true);

  void Update(const void* data, std::size_t size);
  // The digest of everything fed so far; the object starts over afterwards.
  Sha256Digest Finish();

  // Whether this processor takes the SHA-instruction path.
  static bool UsesShaInstructions();

 private:
  void Reset();

  std::uint32_t state_[8];
  std::uint8_t pending_[64];
  std::size_t pendingSize_;
  std::uint64_t totalBytes_;
  bool useSha_;
};
