#pragma once

#include <cstdint>
#include <string>

#include "launcher/archive/ExtractionFailure.h"

// Records and traces a failed system call of an extraction on `path`: DiskFull (with what
// the package still had to write), FileInUse where replacing a destination was refused,
// Other for everything else. Always false, so a caller can return it.
bool RecordSystemFailure(ExtractionFailure& failure, const char* call, const std::wstring& path, unsigned long error,
                         std::uint64_t bytesLeft, bool replacing);
