/*
 * Hashes and writes bytes on a worker thread that trails a decoder filling a buffer. Under lock_,
 * Begin sets up a run and Advance raises final_. Serve takes the bytes between done_ and final_ in
 * steps of at most kStepBytes, letting go of the lock while it hashes and writes. Drain waits
 * until done_ catches up or a write fails. The condition variable changed_ wakes both sides. Calls
 * go in this order: Start once, then for each run Begin, any number of Advance calls, and Drain
 * before the next Begin.
 */
#include "launcher/update/apply/FollowingWriter_win.h"

#include <process.h>

#include "launcher/archive/StagedFile_win.h"
#include "launcher/base/FastSha256.h"

namespace {

// Small enough to follow the decoder closely, large enough for few system calls.
constexpr std::size_t kStepBytes = 1 << 20;

}  // namespace

FollowingWriter::FollowingWriter() { ::InitializeConditionVariable(&changed_); }

FollowingWriter::~FollowingWriter() {
  // Without a thread (Start failed or was never called) there is nothing to end or wait for.
  if (!thread_) return;
  {
    winlib::Lock lock(lock_);
    // Set under the lock so Serve sees it on waking; Serve then returns even if final bytes remain
    // unwritten.
    ending_ = true;
    ::WakeAllConditionVariable(&changed_);
  }
  ::WaitForSingleObject(thread_.Get(), INFINITE);
}

bool FollowingWriter::Start() {
  uintptr_t thread = ::_beginthreadex(nullptr, 0, &FollowingWriter::Main, this, 0, nullptr);
  // _beginthreadex returns 0 on failure, which leaves the handle empty so the destructor skips its
  // wait.
  thread_.Reset(reinterpret_cast<HANDLE>(thread));
  return thread != 0;
}

unsigned __stdcall FollowingWriter::Main(void* writer) {
  static_cast<FollowingWriter*>(writer)->Serve();
  return 0;
}

void FollowingWriter::Begin(const unsigned char* data, FastSha256& hash, StagedFile& file,
                            const std::wstring& destination, std::uint64_t bytesLeft) {
  winlib::Lock lock(lock_);
  data_ = data;
  // Both marks return to zero, so the new run starts with nothing final and nothing done.
  final_ = done_ = 0;
  hash_ = &hash;
  file_ = &file;
  destination_ = &destination;
  bytesLeft_ = bytesLeft;
  failed_ = false;
}

void FollowingWriter::Advance(std::size_t size) {
  winlib::Lock lock(lock_);
  // final_ only grows: Advance(3 MiB) after Advance(4 MiB) changes nothing and wakes no one.
  if (size <= final_) return;
  final_ = size;
  ::WakeAllConditionVariable(&changed_);
}

bool FollowingWriter::Drain() {
  winlib::Lock lock(lock_);
  while (done_ < final_ && !failed_) ::SleepConditionVariableCS(&changed_, lock_.Native(), INFINITE);
  return !failed_;
}

void FollowingWriter::Serve() {
  winlib::Lock lock(lock_);
  for (;;) {
    while (!ending_ && (done_ == final_ || failed_)) ::SleepConditionVariableCS(&changed_, lock_.Native(), INFINITE);
    if (ending_) return;
    const unsigned char* from = data_ + done_;
    // For example, with done_ 0 and final_ 2.5 MiB, the steps are 1 MiB, 1 MiB and 0.5 MiB.
    std::size_t size = final_ - done_ < kStepBytes ? final_ - done_ : kStepBytes;
    // The decoder writes only after final_, and Begin waits for a drain: these bytes and
    // this file stay put while the lock is let go.
    lock_.Leave();
    hash_->Update(from, size);
    bool written = file_->Write(from, size, *destination_, bytesLeft_);
    lock_.Enter();
    done_ += size;
    // done_ still advances on a failed write, and the wake lets Drain return false at once.
    if (!written) failed_ = true;
    ::WakeAllConditionVariable(&changed_);
  }
}
