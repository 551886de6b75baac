#pragma once

#include <windows.h>

#include <vector>

#include "launcher/update/transfer/DownloadQueue_win.h"

// One batch through the download queue, as the benchmarks time it: a message-only window to
// hear the queue, the batch started and pumped until it is whole or `giveUpMs` passed.
// Failed attempts are retried by the queue; only the batch's success ends the run.
struct QueueRun {
  int added = 0;  // requests the queue took; fewer than given means nothing ran
  bool ok = false;
  double ms = 0;
  long long transferred = 0;  // what came over the wire, a start over included
  int attempts = 0;
};
QueueRun RunQueue(const std::vector<DownloadRequest>& requests, UINT giveUpMs);
