#pragma once

#include <string>

// Why an extraction failed, in the terms the player is told: a full disk (which drive, how
// much more space), a file another program holds open (which file), a package that is
// damaged or cannot be read by this launcher, a stop asked for by the caller, or a file
// the system would not write or move for another reason (which file, which error).
enum class ExtractionFailureKind { None, DiskFull, FileInUse, Damaged, Stopped, Other };

struct ExtractionFailure {
  ExtractionFailureKind kind = ExtractionFailureKind::None;
  std::wstring path;                   // the file or folder the failing call was about
  unsigned long long bytesNeeded = 0;  // for DiskFull: what the package still had to write
  unsigned long systemError = 0;       // GetLastError() of the failing call, when there was one
};
