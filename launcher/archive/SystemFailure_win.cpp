/*
 * Turns the error of a failed file-system call during extraction into a recorded failure and a
 * trace line, sorting it by error code into disk full, file in use, or other.
 */
#include "launcher/archive/SystemFailure_win.h"

#include <windows.h>

#include "launcher/base/Trace_win.h"

bool RecordSystemFailure(ExtractionFailure& failure, const char* call, const std::wstring& path, unsigned long error,
                         std::uint64_t bytesLeft, bool replacing) {
  ::SetLastError(error);
  TraceFailure(call, path.c_str());
  failure.path = path;
  failure.systemError = error;
  // Other is set first, so only the two cases below change it.
  failure.kind = ExtractionFailureKind::Other;
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
    failure.kind = ExtractionFailureKind::DiskFull;
    failure.bytesNeeded = bytesLeft;
  } else if (replacing && (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                           error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE)) {
    failure.kind = ExtractionFailureKind::FileInUse;
  }
  return false;
}
