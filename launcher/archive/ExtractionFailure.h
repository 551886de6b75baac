#pragma once

#include <string>

// Why an extraction failed, in the terms the player is told: a full disk (which drive, how
// much more space), a file another program holds open (which file), or a package that is
// damaged or cannot be read by this launcher.
enum class ExtractionFailureKind { None, DiskFull, FileInUse, Damaged, Other };

struct ExtractionFailure {
  ExtractionFailureKind kind = ExtractionFailureKind::None;
  std::wstring path;                   // the file or folder the failing call was about
  unsigned long long bytesNeeded = 0;  // for DiskFull: what the package still had to write
  unsigned long systemError = 0;       // GetLastError() of the failing call, when there was one
};
