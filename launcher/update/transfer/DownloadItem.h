#pragma once

#include <cstdint>
#include <string>

#include "launcher/update/transfer/DownloadEnd.h"
#include "launcher/update/transfer/DownloadRequest.h"
#include "launcher/update/transfer/SourceBoard.h"

// One request being fetched into its file. The queue owns it until the queue is stopped; a
// pointer handed out with the item-finished message is valid only during that message.
enum class DownloadState : std::int32_t { Queued = 0, Running = 1, Done = 2, Failed = 3 };

// ETag or Last-Modified of the answer that began the part file; longer ones are not kept,
// and such a download starts over instead of resuming.
constexpr int kDownloadValidatorSize = 128;

struct DownloadItem;
// One of the request's addresses (empty when there is no such one); every address serves the
// same file.
const std::string& AddressOf(const DownloadItem& item, int address);
// The address whose answer began the part (the one a kept part names), else the first.
const std::string& PartAddressOf(const DownloadItem& item);

struct DownloadItem {
  // As the caller asked. The target may be of any length: the files are reached in the
  // long-path form, and a shortened text would name another file.
  DownloadRequest request;
  // The whole file's length as the server gave it (Content-Length of a 200, the total of a
  // 206's Content-Range); what the request expects (its size, else its hint) until an answer
  // came. 64-bit so packages beyond 2 GiB neither wrap nor turn negative.
  std::int64_t size = 0;
  // The most the file may hold in the current attempt, fixed at its answer (AllowBody).
  std::int64_t budget = 0;
  // Bytes of the file kept on disk: what earlier attempts (of this run or, for a kept
  // item, of an earlier one) left in the part file plus this attempt's; the whole length
  // once the whole file is there.
  std::int64_t received = 0;
  std::int32_t index = 0;
  DownloadState state = DownloadState::Queued;
  // How the last attempt ended (None while none did).
  DownloadEnd end = DownloadEnd::None;
  // Failed attempts so far, and the tick before which the item is not tried again.
  std::int32_t failures = 0;
  std::uint64_t retryAt = 0;
  // Failed attempts since the last one that got the item on (the back-off's count).
  std::int32_t failuresWithoutProgress = 0;

  // What the last failed attempt met, for telling the player why: the HTTP status (0 when
  // no answer came) and the system error (0 when none).
  std::int32_t lastHttpStatus = 0;
  std::uint32_t lastSystemError = 0;
  // Tick of the first failure of the current run of failures; 0 after a success, after an
  // attempt that got the item on, or before any failure.
  std::uint64_t firstFailureTick = 0;

  // Resume state of the part file (worker side).
  char validator[kDownloadValidatorSize] = {};
  // The most the part ever held: an attempt that ends with less lost bytes.
  std::int64_t keptMost = 0;

  // A checked whole file of this item lies on disk (as the target, or as a part a failed
  // move left); the worker checks its digest once more against `wholeDigest` (the list's, or
  // the one this run saw when it downloaded the file) instead of asking the server.
  bool wholeKept = false;
  Sha256Digest wholeDigest{};

  // The request's addresses as the batch's sources, what each may still be asked, and the one
  // whose answer began the part on disk (the worker's while it runs the item).
  FileSources sources;
  // The player's own copy was looked at (it is looked at once).
  bool localChecked = false;

  // Its caller needs it no more: it is not tried again, and it counts for nothing in the
  // batch's state (guarded by the batch's lock).
  bool dropped = false;
};
