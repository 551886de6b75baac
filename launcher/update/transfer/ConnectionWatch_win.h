#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/update/transfer/BodyReadLoop.h"
#include "launcher/update/transfer/BodySink_win.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/TransferRate.h"

class DownloadBatch;

// What a connection's watch asks of the worker that reads it: the race of the rest of the
// file from another source, beside the connection.
class ConnectionRacer {
 public:
  enum class RaceState { None, Running, Won };
  // The race beside `item`'s connection; one whose racer failed is ended here (None).
  virtual RaceState RaceNow(DownloadItem& item) = 0;
  // Races the rest of `item` from `address`, the part holding `kept` bytes.
  virtual void StartRace(DownloadItem& item, int address, std::int64_t kept) = 0;

 protected:
  ~ConnectionRacer() = default;
};

// Between the reads of a body, what the board makes of its connection: measured for it, ended
// when the source went silent or is to hand the part to a faster one, raced from another
// source when slow, and ended when that race was won. Looked at every kWatchMs at most while
// bytes come, and at each wait's end while none do.
class ConnectionWatch : public BodyTaker {
 public:
  // Why the watch ended the connection.
  enum class End { None, RaceWon, SourceSilent, HandedOver };
  // How often the connection is looked at.
  static constexpr DWORD kWatchMs = 250;

  ConnectionWatch(DownloadBatch& batch, ConnectionRacer& racer, BodySink& sink, DownloadItem& item, int address);

  bool Take(const char* data, std::uint32_t size) override;
  std::uint64_t Deadline() override;
  bool Stalled() override;

  // None while the body, not the board, decides how the connection ends.
  End EndedBy() const { return end_; }
  // A body that came whole before it could be measured on the way says how fast its source is.
  void BodyEnded(bool whole);

 private:
  bool GoesOn(ULONGLONG now);
  // False when the connection is to end here (`end_` says why).
  bool Looked(ULONGLONG now);

  DownloadBatch& batch_;
  ConnectionRacer& racer_;
  BodySink& sink_;
  DownloadItem& item_;
  const int address_;
  // The connection as the board sees it: what it delivered lately, and since when nothing.
  const std::int64_t startedAt_;
  TransferRate rate_;
  ULONGLONG began_ = 0, measured_ = 0, lastByte_ = 0, nextLook_ = 0;
  std::int64_t lastCount_ = 0;
  bool raced_ = false;
  End end_ = End::None;
};
