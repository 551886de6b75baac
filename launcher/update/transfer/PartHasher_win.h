#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/base/Sha256Digest.h"
#include "winlib/Handles_win.h"

// Hashes a part file while an attempt appends to it, on a thread of its own that reads back
// what was written (what earlier attempts kept first), so hashing never holds up a request
// and a large file is hashed on a second processor beside its reading. A small fresh part
// (begun without a reader) is hashed by the writer from its own buffer instead: handing
// every piece to the thread cost a wake-up and a read back per piece, and under Wine the
// waits for it made a batch of small files half again as slow as bare reads. Owned and used by one thread (a
// download worker), one part at a time; the thread ends on its own once the owner is gone.
class PartHasher {
 public:
  // Fresh parts up to this size are best begun without a reader (see above); hashed by the
  // writer, a 512 MiB file took 1.9 times as long as beside it.
  static constexpr std::int64_t kWriterHashesUpTo = 8 << 20;
  // Whether a part that holds `kept` bytes of a file of `size` (0 or less: not known) is to
  // be begun with a reader, or hashed by its writer alone.
  static bool ReadsBack(std::int64_t kept, std::int64_t size) {
    return kept > 0 || size <= 0 || size > kWriterHashesUpTo;
  }

  PartHasher() = default;
  ~PartHasher();
  PartHasher(const PartHasher&) = delete;
  PartHasher& operator=(const PartHasher&) = delete;

  // Begins on a part read back through `reader` (a handle of its own), which holds `length`
  // bytes already. An empty part may come without one: the writer then hashes all of it.
  // False (with GetLastError) when a reader is needed and not valid, or no thread could be had.
  bool Begin(winlib::UniqueFileHandle reader, std::int64_t length);
  // The part now holds `length` bytes, the last `size` of them just written from `data`.
  // Without a reader those are hashed here from `data`, what the write put on disk, and the
  // digest is ready the moment the last byte is written.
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
