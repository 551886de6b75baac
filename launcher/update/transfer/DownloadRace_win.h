#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/DownloadWorker_win.h"

// What the download worker's files (DownloadWorker_win.cpp, DownloadRace_win.cpp,
// ConnectionWatch_win.h) share: the race beside a slow connection and the worker's pace.

struct DownloadWorker::Race {
  DownloadItem item;
  std::unique_ptr<DownloadWorker> worker;
  int address = -1;
};

namespace download_worker {

// Watching a body: how often the connection is looked at, and measured for the board.
constexpr DWORD kWatchMs = 250;
constexpr std::uint64_t kMeasureEveryMs = 1000;
// Less than this says nothing of a source's speed.
constexpr std::int64_t kMeasurableBytes = 256 * 1024;
// The player's own copy is read back, and a raced part copied, in pieces of this size.
constexpr DWORD kCopyChunk = 1 << 20;
// How long a racer that was told to end may take.
constexpr DWORD kRacerWaitMs = 3000;

// One of the request's addresses; every address serves the same file.
inline const std::string& AddressOf(const DownloadItem& item, int address) {
  static const std::string kNone;
  if (address < 0 || address >= static_cast<int>(item.request.addresses.size())) return kNone;
  return item.request.addresses[address];
}

// The address whose answer began the part (the one a kept part names).
inline const std::string& PartAddressOf(const DownloadItem& item) {
  const int address = item.sources.partAddress;
  return AddressOf(item, address >= 0 ? address : 0);
}

}  // namespace download_worker
