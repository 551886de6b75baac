#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "winlib/Handles_win.h"

class FastSha256;
class StagedFile;

// Hashes new bytes and writes them to their staged file on a thread of its own, behind a
// decoder that fills a buffer front to back: the decoder says how far the bytes are final
// and waits only before it fills the buffer again. Beside decoding, hashing the new file and
// the system's copy of every byte into it are what applying a patch costs.
class FollowingWriter {
 public:
  FollowingWriter();
  ~FollowingWriter();
  FollowingWriter(const FollowingWriter&) = delete;
  FollowingWriter& operator=(const FollowingWriter&) = delete;

  // False when the thread cannot be had.
  bool Start();

  // A new run of bytes at `data` (the one before drained), hashed into `hash` and written to
  // `file`, whose failure records what the system refused (`destination` and `bytesLeft`
  // describe it to the player).
  void Begin(const unsigned char* data, FastSha256& hash, StagedFile& file, const std::wstring& destination,
             std::uint64_t bytesLeft);
  // The first `size` bytes of the run are final.
  void Advance(std::size_t size);
  // Waits until every final byte is hashed and written; false when a write failed.
  bool Drain();

 private:
  static unsigned __stdcall Main(void* writer);
  void Serve();

  winlib::CriticalSection lock_;
  CONDITION_VARIABLE changed_;
  const unsigned char* data_ = nullptr;
  std::size_t final_ = 0;
  std::size_t done_ = 0;
  FastSha256* hash_ = nullptr;
  StagedFile* file_ = nullptr;
  const std::wstring* destination_ = nullptr;
  std::uint64_t bytesLeft_ = 0;
  bool failed_ = false;
  bool ending_ = false;
  winlib::UniqueKernelHandle thread_;
};
