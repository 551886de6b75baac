#include "launcher/update/transfer/PartHasher_win.h"

#include <atomic>
#include <memory>

#include "launcher/base/BackgroundThread_win.h"
#include "launcher/base/FastSha256.h"
#include "launcher/base/Trace_win.h"

namespace {

// Read back and hashed in one go, without the lock: small enough that Cancel never waits
// long for it, large enough that the reads cost little beside the hashing.
constexpr DWORD kSliceBytes = 1 << 20;

}  // namespace

// Shared by the owner and the thread; freed by whichever lets go last.
struct PartHasher::Shared {
  std::atomic<long> refs{2};
  winlib::CriticalSection lock;
  CONDITION_VARIABLE changed;
  // Set when the thread caught up with the writer or failed while Finish waits for that
  // (with a stop beside it).
  winlib::UniqueKernelHandle caughtUp{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  std::unique_ptr<char[]> buffer{new char[kSliceBytes]};
  // Guarded by the lock; the hash and the reader are the thread's while it is busy.
  bool quit = false;
  bool active = false;
  bool busy = false;
  bool failed = false;
  bool finishing = false;
  DWORD error = 0;
  std::int64_t written = 0;
  std::int64_t hashed = 0;
  winlib::UniqueFileHandle reader;
  FastSha256 hash;

  Shared() { ::InitializeConditionVariable(&changed); }

  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }

  bool HasWork() const { return active && !failed && hashed < written; }

  // Reads `size` bytes at `offset` back and hashes them; false with the system's error.
  bool HashSlice(std::int64_t offset, DWORD size, DWORD& readError) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(reader.Get(), buffer.get(), size, &got, &at)) {
      readError = ::GetLastError();
      return false;
    }
    // What was written is on disk: a part shorter than that changed under the download.
    if (got != size) {
      readError = ERROR_HANDLE_EOF;
      return false;
    }
    hash.Update(buffer.get(), got);
    return true;
  }

  void Run() {
    winlib::Lock hold(lock);
    for (;;) {
      while (!quit && !HasWork()) ::SleepConditionVariableCS(&changed, lock.Native(), INFINITE);
      if (quit) return;
      const std::int64_t offset = hashed;
      const std::int64_t behind = written - hashed;
      const DWORD size = behind < kSliceBytes ? static_cast<DWORD>(behind) : kSliceBytes;
      busy = true;
      lock.Leave();
      DWORD readError = 0;
      bool ok = HashSlice(offset, size, readError);
      lock.Enter();
      busy = false;
      if (ok) {
        hashed += size;
      } else {
        failed = true;
        error = readError;
        TraceFailure("ReadFile", "PartHasher");
      }
      if (finishing && (failed || hashed == written)) ::SetEvent(caughtUp.Get());
      ::WakeAllConditionVariable(&changed);
    }
  }

  static unsigned __stdcall ThreadProc(void* argument) {
    auto* shared = static_cast<Shared*>(argument);
    shared->Run();
    shared->Release();
    return 0;
  }

  // Ends the current part once the thread no longer reads it (the lock is held).
  void DropPart() {
    active = false;
    finishing = false;
    while (busy) ::SleepConditionVariableCS(&changed, lock.Native(), INFINITE);
    reader.Reset();
  }
};

PartHasher::~PartHasher() {
  if (shared_ == nullptr) return;
  {
    winlib::Lock hold(shared_->lock);
    shared_->quit = true;
    shared_->active = false;
  }
  ::WakeAllConditionVariable(&shared_->changed);
  shared_->Release();
}

bool PartHasher::Begin(winlib::UniqueFileHandle reader, std::int64_t length) {
  if (!reader && length > 0) return false;
  if (shared_ == nullptr) {
    std::unique_ptr<Shared> shared(new Shared());
    if (!shared->caughtUp) return false;
    // The thread holds its own reference; nobody waits for it by handle.
    if (!StartDetachedThread(&Shared::ThreadProc, shared.get(), "PartHasher")) return false;
    shared_ = shared.release();
  }
  {
    winlib::Lock hold(shared_->lock);
    shared_->DropPart();
    shared_->reader = std::move(reader);
    shared_->hash = FastSha256();
    shared_->hashed = 0;
    shared_->written = length;
    shared_->failed = false;
    shared_->finishing = false;
    shared_->error = 0;
    shared_->active = true;
  }
  ::WakeAllConditionVariable(&shared_->changed);
  return true;
}

void PartHasher::Written(const void* data, std::size_t size, std::int64_t length) {
  {
    winlib::Lock hold(shared_->lock);
    Shared& s = *shared_;
    // A part begun without a reader is the writer's to hash: the thread, with nothing to read
    // back, never has work, so the two have always moved together.
    if (!s.reader && s.active && !s.failed && !s.busy && s.hashed == s.written &&
        length - static_cast<std::int64_t>(size) == s.written) {
      s.hash.Update(data, size);
      s.hashed = s.written = length;
      return;
    }
    s.written = length;
  }
  ::WakeAllConditionVariable(&shared_->changed);
}

bool PartHasher::Finish(HANDLE stopEvent, Sha256Digest& digest, DWORD& error) {
  for (;;) {
    {
      winlib::Lock hold(shared_->lock);
      if (shared_->failed) {
        error = shared_->error;
        shared_->DropPart();
        return false;
      }
      if (shared_->hashed == shared_->written && !shared_->busy) {
        digest = shared_->hash.Finish();
        shared_->DropPart();
        return true;
      }
      shared_->finishing = true;
    }
    HANDLE waits[2] = {shared_->caughtUp.Get(), stopEvent};
    if (::WaitForMultipleObjects(stopEvent != nullptr ? 2 : 1, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
      Cancel();
      error = 0;
      return false;
    }
  }
}

void PartHasher::Cancel() {
  if (shared_ == nullptr) return;
  winlib::Lock hold(shared_->lock);
  shared_->DropPart();
}
