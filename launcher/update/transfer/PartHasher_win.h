#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/base/Sha256Digest.h"
#include "winlib/Handles_win.h"

// Hashes a part file on a thread of its own while an attempt appends to it: from the part's
// first byte up to where the writer has got, reading back what was written (what earlier
// attempts kept included), so the digest is that of the bytes on disk. The reader of a body
// only writes and says how far: hashing a kept part no longer holds up its request, and with
// a second processor hashing costs the download nothing. Owned and used by one thread (a
// download worker), one part at a time; the thread ends on its own once the owner is gone.
class PartHasher {
 public:
  PartHasher() = default;
  ~PartHasher();
  PartHasher(const PartHasher&) = delete;
  PartHasher& operator=(const PartHasher&) = delete;

  // Begins on a part read back through `reader` (a handle of its own), which holds `length`
  // bytes already. False (with GetLastError) when the handle is not valid or no thread could
  // be had.
  bool Begin(winlib::UniqueFileHandle reader, std::int64_t length);
  // The part now holds `length` bytes.
  void Written(std::int64_t length);
  // Waits until everything written is hashed and gives the digest. False when the part could
  // not be read back (`error` says why) or `stopEvent` (may be null) came first.
  bool Finish(HANDLE stopEvent, Sha256Digest& digest, DWORD& error);
  // Drops the part being hashed.
  void Cancel();

 private:
  struct Shared;
  Shared* shared_ = nullptr;
};
