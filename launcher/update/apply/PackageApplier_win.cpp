/*
 * Runs one background thread that applies queued packages in the order they were submitted and
 * hands results back by number. Submit starts the thread on first use, numbers the job, queues it
 * and signals wake_. run takes jobs from the front, calls Apply, stores the result and posts
 * UM_PACKAGE_APPLIED; TakeResult removes the stored result. DropPending and RequestShutdown empty
 * the queue and flag the running job so its result is thrown away. stopUnpacking_ cuts a recheck
 * or unpacking short.
 */
#include "launcher/update/apply/PackageApplier_win.h"

#include <memory>
#include <utility>

#include "launcher/base/FastSha256.h"
#include "launcher/base/Messages.h"
#include "launcher/base/Trace_win.h"
#include "launcher/update/apply/ClientUpdate_win.h"
#include "launcher/update/apply/LauncherUpdate_win.h"

namespace {

constexpr DWORD kRecheckChunk = 1 << 20;

}  // namespace

bool ArchiveIsAsFetched(const std::string& path, std::int64_t size, const Sha256Digest* sha256,
                        const std::atomic<bool>* stop) {
  winlib::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER length = {};
  // Each check is a reason to fail without reading any data: a file that cannot be opened, a
  // failed size query, or a positive `size` that differs from the file's length. A `size` of 0 or
  // less skips the length check.
  if (!file || !::GetFileSizeEx(file.Get(), &length) || (size > 0 && length.QuadPart != size)) return false;
  if (sha256 == nullptr) return true;
  FastSha256 hash;
  std::unique_ptr<char[]> buffer(new char[kRecheckChunk]);
  for (;;) {
    // The stop flag is checked before each chunk, so a stop waits for at most one 1 MiB read.
    if (stop != nullptr && stop->load()) return false;
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer.get(), kRecheckChunk, &got, nullptr)) return false;
    // ReadFile reports zero bytes at end of file, which ends the loop.
    if (got == 0) break;
    hash.Update(buffer.get(), got);
  }
  return hash.Finish() == *sha256;
}

PackageApplier::PackageApplier(HWND window, LocalRecord record)
    : window_(window), record_(std::move(record)), wake_(::CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

PackageApplier::~PackageApplier() { Shutdown(); }

unsigned PackageApplier::Submit(const ApplyJob& job) {
  // An empty handle means the thread is not running, so the first Submit starts it.
  if (!handle() && !Begin()) {
    TraceFailure("PackageApplier::Begin", job.archivePath.c_str());
    return 0;
  }
  unsigned number = 0;
  {
    winlib::Lock hold(lock_);
    number = nextNumber_++;
    // Skips 0 on wraparound: after UINT_MAX is handed out, the next number is 1, keeping 0 free to
    // mean failure.
    if (nextNumber_ == 0) nextNumber_ = 1;
    jobs_.push_back({number, job});
  }
  ::SetEvent(wake_.Get());
  return number;
}

bool PackageApplier::TakeResult(unsigned number, ApplyResult& result) {
  winlib::Lock hold(lock_);
  auto found = results_.find(number);
  if (found == results_.end()) return false;
  result = found->second;
  results_.erase(found);
  return true;
}

void PackageApplier::DropPending() {
  winlib::Lock hold(lock_);
  jobs_.clear();
  results_.clear();
  // A running job cannot be removed, so it is flagged and run discards its result without posting.
  if (running_ != 0) runningDropped_ = true;
}

void PackageApplier::RequestShutdown() {
  if (!handle()) return;
  DropPending();
  // The event wakes a run that is waiting on an empty queue, so its loop sees the stop request.
  RequestStop();
  stopUnpacking_.store(true);
  ::SetEvent(wake_.Get());
}

bool PackageApplier::WaitForShutdown(DWORD waitMs) {
  if (!handle()) return true;
  // On timeout the thread is not ended by force; the object must outlive it.
  if (WaitForEnd(waitMs)) return true;
  // Ending it by force could leave the heap locked and the extractor's writer alone.
  ::OutputDebugStringA("PackageApplier: an unpacking did not stop in time; it is left to end with the process");
  return false;
}

int PackageApplier::run() {
  while (!StopRequested()) {
    Entry entry;
    bool got = false;
    {
      winlib::Lock hold(lock_);
      if (!jobs_.empty()) {
        got = true;
        entry = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock as the pop, so DropPending always sees the job that is running.
        running_ = entry.number;
        runningDropped_ = false;
      }
    }
    if (!got) {
      ::WaitForSingleObject(wake_.Get(), INFINITE);
      continue;
    }
    ApplyResult result = Apply(entry.job);
    bool dropped = false;
    {
      winlib::Lock hold(lock_);
      dropped = runningDropped_;
      running_ = 0;
      // A result stays in results_ until TakeResult removes it; a dropped job's result is never
      // stored.
      if (!dropped) results_[entry.number] = result;
    }
    // PostMessageA's result is ignored; the window can still ask for the result by its number.
    if (!dropped) ::PostMessageA(window_, UM_PACKAGE_APPLIED, 0, static_cast<LPARAM>(entry.number));
  }
  return 0;
}

ApplyResult PackageApplier::Apply(const ApplyJob& job) {
  ApplyResult result;
  // No entry means the launcher package, which gets no recheck.
  const PackageFile* fetched = job.entry ? &job.entry->Fetched() : nullptr;
  if (job.recheck && fetched != nullptr &&
      !ArchiveIsAsFetched(job.archivePath, fetched->ExactSize(), fetched->sha256 ? &*fetched->sha256 : nullptr,
                          &stopUnpacking_)) {
    // A stop during the recheck is not a mismatch: the archive is kept and the kind is Stopped.
    if (stopUnpacking_.load()) {
      result.failure.kind = ExtractionFailureKind::Stopped;
      result.archiveLeft = true;
      return result;
    }
    ::OutputDebugStringA(
        ("LoginTarn: the archive changed since it was fetched; it is fetched again: " + job.archivePath).c_str());
    ::DeleteFileA(job.archivePath.c_str());
    result.recheckFailed = true;
    result.failure.kind = ExtractionFailureKind::Damaged;
    return result;
  }
  if (!job.entry) {
    result.applied = UnpackLauncherPackage(job.archivePath, job.targetDirectory, result.failure, &stopUnpacking_);
  } else if (job.entry->IsPatch()) {
    result.patch =
        FinishPatchPackage(job.archivePath, *job.entry, job.targetDirectory, record_, result.failure, &stopUnpacking_);
    result.applied = result.patch == PatchOutcome::Applied;
  } else {
    // Recorded even when the batch was given up meanwhile: the files are in place.
    result.applied =
        FinishClientPackage(job.archivePath, *job.entry, job.targetDirectory, record_, result.failure, &stopUnpacking_);
  }
  // After any failure, archiveLeft reflects whether the archive file still exists.
  if (!result.applied) result.archiveLeft = ::GetFileAttributesA(job.archivePath.c_str()) != INVALID_FILE_ATTRIBUTES;
  return result;
}
