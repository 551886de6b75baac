#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "launcher/archive/ExtractionFailure.h"
#include "launcher/base/BackgroundThread_win.h"
#include "launcher/update/apply/PatchPackage_win.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/record/LocalRecord_win.h"
#include "winlib/Handles_win.h"

// One package to put in place in the game directory: a client entry's (its full package is
// unpacked, its patch applied; either is then deleted and the entry recorded), or the
// launcher package (unpacked and deleted; the window starts its new build).
struct ApplyJob {
  std::string targetDirectory;  // ends in "\"
  std::string archivePath;
  // The client entry whose package it is; none for the launcher package.
  std::optional<PlannedPackage> entry;
  // An archive that lay on disk after a failed unpacking is held to what its download was
  // held to before it is unpacked again: the entry's exact size and SHA-256, when the list
  // gave its hash.
  bool recheck = false;
};

struct ApplyResult {
  bool applied = false;
  ExtractionFailure failure;
  bool archiveLeft = false;                    // the archive is still there after a failure
  PatchOutcome patch = PatchOutcome::Applied;  // a patch package's outcome
  bool recheckFailed = false;                  // the archive was no longer the file fetched: it was deleted
};

// True when the file at `path` is `size` bytes long (any size when 0) and, with `sha256`,
// has that digest. False too once `stop` is set.
bool ArchiveIsAsFetched(const std::string& path, std::int64_t size, const Sha256Digest* sha256,
                        const std::atomic<bool>* stop = nullptr);

// The update flow's apply thread: packages are unpacked one at a time, in the order they
// were handed in, while the window goes on. Each finished job is posted to the window as
// UM_PACKAGE_APPLIED with its number; the window then takes the result (and asks for it
// itself should the post be lost).
class PackageApplier : public BackgroundThread {
 public:
  // A stop ends a running unpacking within about a megabyte of work; this long it is
  // waited for before the thread is left to end alone.
  static constexpr DWORD kStopWaitMs = 5000;

  PackageApplier(HWND window, LocalRecord record);
  ~PackageApplier() override;

  // The job's number (never 0), or 0 when the thread could not be started.
  unsigned Submit(const ApplyJob& job);
  // False for a number that has no result (yet, or any more).
  bool TakeResult(unsigned number, ApplyResult& result);
  // Jobs not begun are dropped and waiting results forgotten; a running job finishes.
  void DropPending();
  // Ends the thread: a running unpacking stops before its next file or piece (the file
  // being written is dropped; the package stays unrecorded, so the next start unpacks it
  // again). False when the thread did not end within `waitMs`: it still uses this object,
  // which must then be left alive.
  bool Shutdown(DWORD waitMs = kStopWaitMs) {
    RequestShutdown();
    return WaitForShutdown(waitMs);
  }
  // The two halves of Shutdown, so that its wait can run beside other waits: the thread is
  // told to end, then waited for.
  void RequestShutdown();
  bool WaitForShutdown(DWORD waitMs);

  int run() override;

 private:
  struct Entry {
    unsigned number = 0;
    ApplyJob job;
  };
  ApplyResult Apply(const ApplyJob& job);

  HWND window_;
  LocalRecord record_;
  std::atomic<bool> stopUnpacking_{false};
  winlib::CriticalSection lock_;
  std::deque<Entry> jobs_;                   // guarded by lock_
  std::map<unsigned, ApplyResult> results_;  // guarded by lock_
  unsigned running_ = 0;                     // guarded by lock_
  bool runningDropped_ = false;              // guarded by lock_
  unsigned nextNumber_ = 1;
  winlib::UniqueKernelHandle wake_;
};
