#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/base/Sha256Digest.h"
#include "winlib/Handles_win.h"

// Hashes a part file while an attempt appends to it. What earlier attempts kept is read back
// and hashed on a thread of its own, so hashing a kept part never holds up its request;
// while the thread is behind, what is written meanwhile is read back after it. Once caught
// up, each new piece is hashed by the writer from its own buffer: handing every piece to the
// thread cost a wake-up and a read back per piece, and under Wine the waits for it made a
// batch of small files half again as slow as bare reads. Owned and used by one thread (a
// download worker), one part at a time; the thread ends on its own once the owner is gone.
class PartHasher {
 public:
  PartHasher() = default;
  ~PartHasher();
  PartHasher(const PartHasher&) = delete;
  PartHasher& operator=(const PartHasher&) = delete;

  // Begins on a part read back through `reader` (a handle of its own), which holds `length`
  // bytes already; an empty part needs no reader. False (with GetLastError) when a reader is
  // needed and not valid, or no thread could be had.
  bool Begin(winlib::UniqueFileHandle reader, std::int64_t length);
  // The part now holds `length` bytes, the last `size` of them just written from `data`. Once
  // the thread has caught up with the part, those are hashed here from `data`, what the
  // write put on disk: a fresh download is never read back, and its digest is ready the
  // moment its last byte is written.
  void Written(const void* data, std::size_t size, std::int64_t length);
  // Waits until everything written is hashed and gives the digest. False when the part could
  // not be read back (`error` says why) or `stopEvent` (may be null) came first.
  bool Finish(HANDLE stopEvent, Sha256Digest& digest, DWORD& error);
  // Drops the part being hashed.
  void Cancel();

 private:
  struct Shared;
  Shared* shared_ = nullptr;
};
