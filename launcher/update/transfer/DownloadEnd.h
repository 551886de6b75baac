#pragma once

#include <cstdint>

// How one attempt at a download ended, decided once, where the worker meets it. The item
// carries it; the question about a package that keeps failing is worded from it, and the
// debugger trace gives its result code. A new way to fail is one value here, the one place
// that detects it, and its words in the question.
enum class DownloadEnd : std::int32_t {
  None = 0,        // no attempt ended yet
  Done,            // the whole file is in place
  NoAnswer,        // no request could be made, no connection, no answer in time
  Insecure,        // a secure download whose certificate or connection could not be trusted, or
                   // that a redirect took off TLS
  LineFailed,      // the answer came, then the line stalled, dripped or failed before any byte
  BodyCut,         // the line failed during the body, which ended short
  NotOnServer,     // 404 or 410
  ServerRefused,   // 403 or 5xx
  UnusableAnswer,  // any other status, no length, no body, a range that does not fit the part
  NotTheFile,      // the body ended short, went past its budget, or was whole but of another size or
                   // hash, on a sound line
  PartUnusable,    // the part file could not be made, opened or read back
  NotWritten,      // the file took fewer bytes than were read, or could not be moved into place
  DiskFull,        // the part file could not be made, written or moved: the disk is full
};

// Result codes of the download trace ("ErrorCode=%d").
constexpr std::int32_t kDownloadOk = 0;
constexpr std::int32_t kDownloadFailed = -1;       // no usable answer or part file
constexpr std::int32_t kDownloadWriteFailed = -2;  // the file could not be written or moved
constexpr std::int32_t kDownloadShortBody = -3;    // not the file announced: short, wrong size or hash, over budget
std::int32_t DownloadResultCode(DownloadEnd end);

// An answer whose status the attempt could not use; a status of 0 means none came.
DownloadEnd EndOfRefusedStatus(std::int32_t httpStatus);
