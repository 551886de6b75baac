#pragma once

#include <cstdint>

#include "launcher/update/transfer/DownloadEnd.h"

// One URL fetched into one file. The queue owns it until the queue is stopped; a pointer
// handed out with the item-finished message is valid only during that message.
enum class DownloadState : std::int32_t { Queued = 0, Running = 1, Done = 2, Failed = 3 };

// Caller's kind codes.
constexpr std::int32_t kUpdateListItem = 0;
constexpr std::int32_t kLauncherPackageItem = 1;
constexpr std::int32_t kClientPackageItem = 2;

constexpr int kDownloadUrlSize = 320;
constexpr int kDownloadPathSize = 260;
constexpr int kDownloadNoteSize = 320;
constexpr int kSha256Size = 32;
// ETag or Last-Modified of the answer that began the part file; longer ones are not kept,
// and such a download starts over instead of resuming.
constexpr int kDownloadValidatorSize = 128;

struct DownloadItem {
  char url[kDownloadUrlSize];
  char targetPath[kDownloadPathSize];
  // The whole file's length as the server gave it (Content-Length of a 200, the total of a
  // 206's Content-Range); the declared size until an answer came. 64-bit so packages beyond
  // 2 GiB neither wrap nor turn negative.
  std::int64_t size;
  // Bytes of the file so far: what earlier attempts left in the part file plus this
  // attempt's.
  std::int64_t received;
  char note[kDownloadNoteSize];
  std::int32_t kind;
  std::int32_t index;
  DownloadState state;
  // How the last attempt ended (None while none did).
  DownloadEnd end;
  // Failed attempts so far, and the tick before which the item is not tried again.
  std::int32_t failures;
  std::uint64_t retryAt;
  // Failed attempts since the last one that got the item on (the back-off's count).
  std::int32_t failuresWithoutProgress;

  // The caller's declared size (0 when none): a body of another length is not the file.
  std::int64_t declaredSize;
  // The most bytes the file may hold: the declared size, or the caller's limit without one.
  std::int64_t byteBudget;
  // The caller's SHA-256 of the file, when hasExpectedSha256.
  bool hasExpectedSha256;
  std::uint8_t expectedSha256[kSha256Size];

  // What the last failed attempt met, for the traces: the HTTP status (0 when no answer
  // came) and the system error (0 when none).
  std::int32_t lastHttpStatus;
  std::uint32_t lastSystemError;
  // Tick of the first failure of the current run of failures; 0 after a success, after an
  // attempt that got the item on, or before any failure.
  std::uint64_t firstFailureTick;

  // Resume state of the part file (worker side).
  char validator[kDownloadValidatorSize];
};
