#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/update/transfer/BodyReadLoop.h"
#include "launcher/update/transfer/BodySink_win.h"
#include "launcher/update/transfer/DownloadBatch_win.h"
#include "launcher/update/transfer/DownloadRace_win.h"
#include "launcher/update/transfer/DownloadWorker_win.h"
#include "launcher/update/transfer/TransferRate.h"

// Between the reads of a body, what the board makes of its connection: measured for it, ended
// when the source went silent or is to hand the part to a faster one, raced from another
// source when slow, and ended when that race was won. Looked at every kWatchMs at most while
// bytes come, and at each wait's end while none do.
class DownloadWorker::ConnectionWatch : public BodyTaker {
 public:
  ConnectionWatch(DownloadWorker& worker, BodySink& sink, DownloadItem& item, int address, Attempt& attempt)
      : worker_(worker), sink_(sink), item_(item), address_(address), attempt_(attempt), startedAt_(item.received) {
    began_ = measured_ = lastByte_ = nextLook_ = ::GetTickCount64();
    rate_.Sample(began_, 0);
  }

  bool Take(const char* data, std::uint32_t size) override {
    if (!sink_.Take(data, size)) return false;
    const ULONGLONG now = ::GetTickCount64();
    if (now < nextLook_) return true;
    return GoesOn(now);
  }

  std::uint64_t Deadline() override {
    const std::uint64_t deadline = sink_.Deadline();
    const std::uint64_t look = ::GetTickCount64() + download_worker::kWatchMs;
    return deadline < look ? deadline : look;
  }

  bool Stalled() override {
    if (sink_.Stalled()) return true;
    return !GoesOn(::GetTickCount64());
  }

  // True when the board, not the body, ended the connection.
  bool Ended() const { return ended_; }

  // A body that came whole before it could be measured on the way says how fast its source is.
  void BodyEnded(bool whole) {
    const ULONGLONG took = ::GetTickCount64() - began_;
    if (measured_ == began_ && whole && sink_.Count() >= download_worker::kMeasurableBytes) {
      worker_.batch_->SourceMeasured(item_, address_,
                                     static_cast<double>(sink_.Count()) * 1000.0 / (took > 0 ? took : 1));
    }
  }

 private:
  bool GoesOn(ULONGLONG now) {
    nextLook_ = now + download_worker::kWatchMs;
    if (!Looked(now)) ended_ = true;
    return !ended_;
  }

  // False when the connection is to end here.
  bool Looked(ULONGLONG now) {
    DownloadBatch& batch = *worker_.batch_;
    if (worker_.race_ && worker_.race_->worker->HasEnded()) {
      if (worker_.race_->item.end == DownloadEnd::Done) {
        attempt_.raceWon = true;
        return false;
      }
      // The racer failed: this connection goes on alone.
      worker_.EndRace(item_);
    }
    const std::int64_t count = sink_.Count();
    if (count != lastCount_) lastByte_ = now;
    lastCount_ = count;
    rate_.Sample(now, count);
    double speed = 0;
    if (!rate_.BytesPerSecond(now, speed)) return true;
    if (now - measured_ >= download_worker::kMeasureEveryMs) {
      batch.SourceMeasured(item_, address_, speed);
      measured_ = now;
    }
    if (batch.SourceStalled(item_, address_, now - lastByte_)) {
      attempt_.systemError = ERROR_INTERNET_TIMEOUT;
      ::OutputDebugStringA("DownloadWorker: the source went silent; another one goes on");
      return false;
    }
    if (worker_.race_) return true;
    if (batch.SwitchFrom(item_, address_, now - began_, speed) >= 0) {
      attempt_.handedOver = true;
      ::OutputDebugStringA("DownloadWorker: the source is slow; a faster one goes on with the part");
      return false;
    }
    if (raced_) return true;
    const int racer = batch.RaceFor(item_, address_, now - began_, speed);
    if (racer >= 0) {
      raced_ = true;
      worker_.StartRace(item_, racer, startedAt_ + sink_.Count());
    }
    return true;
  }

  DownloadWorker& worker_;
  BodySink& sink_;
  DownloadItem& item_;
  const int address_;
  Attempt& attempt_;
  // The connection as the board sees it: what it delivered lately, and since when nothing.
  const std::int64_t startedAt_;
  TransferRate rate_;
  ULONGLONG began_ = 0, measured_ = 0, lastByte_ = 0, nextLook_ = 0;
  std::int64_t lastCount_ = 0;
  bool raced_ = false;
  bool ended_ = false;
};
