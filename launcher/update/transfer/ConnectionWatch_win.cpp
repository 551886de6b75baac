/*
 * Wraps a BodySink as the taker the read loop sees. Each piece goes to the sink first; at most
 * every kWatchMs while bytes come, and at each wait's end while none do, the connection is judged
 * against the batch's source board. A look may measure the connection, end it as silent, hand it
 * to a faster source, or start a race whose win ends it. end_ records why it ended, and once set,
 * every later look ends the connection.
 */
#include "launcher/update/transfer/ConnectionWatch_win.h"

#include "launcher/update/transfer/DownloadBatch_win.h"

namespace {

// How often a connection is measured for the board.
constexpr std::uint64_t kMeasureEveryMs = 1000;
// Less than this says nothing of a source's speed.
constexpr std::int64_t kMeasurableBytes = 256 * 1024;

}  // namespace

ConnectionWatch::ConnectionWatch(DownloadBatch& batch, ConnectionRacer& racer, BodySink& sink, DownloadItem& item,
                                 int address)
    : batch_(batch), racer_(racer), sink_(sink), item_(item), address_(address), startedAt_(item.received) {
  began_ = measured_ = lastByte_ = nextLook_ = ::GetTickCount64();
  rate_.Sample(began_, 0);
}

bool ConnectionWatch::Take(const char* data, std::uint32_t size) {
  if (!sink_.Take(data, size)) return false;
  const ULONGLONG now = ::GetTickCount64();
  if (now < nextLook_) return true;
  return GoesOn(now);
}

// A wait ends at whichever comes first, the sink's stall deadline or the next look: a stall
// deadline 10 s away still gives a look after 250 ms.
std::uint64_t ConnectionWatch::Deadline() {
  const std::uint64_t deadline = sink_.Deadline();
  const std::uint64_t look = ::GetTickCount64() + kWatchMs;
  return deadline < look ? deadline : look;
}

bool ConnectionWatch::Stalled() {
  if (sink_.Stalled()) return true;
  return !GoesOn(::GetTickCount64());
}

void ConnectionWatch::BodyEnded(bool whole) {
  const ULONGLONG took = ::GetTickCount64() - began_;
  // measured_ still equal to began_ means no measurement was posted while the body came. Only
  // then, and only for a whole body of at least 256 KiB, is the average over the body's life
  // posted; a duration of zero counts as 1 ms.
  if (measured_ == began_ && whole && sink_.Count() >= kMeasurableBytes) {
    batch_.SourceMeasured(item_, address_, static_cast<double>(sink_.Count()) * 1000.0 / (took > 0 ? took : 1));
  }
}

bool ConnectionWatch::GoesOn(ULONGLONG now) {
  nextLook_ = now + kWatchMs;
  return end_ == End::None && Looked(now);
}

bool ConnectionWatch::Looked(ULONGLONG now) {
  const ConnectionRacer::RaceState race = racer_.RaceNow(item_);
  if (race == ConnectionRacer::RaceState::Won) {
    end_ = End::RaceWon;
    return false;
  }
  const std::int64_t count = sink_.Count();
  // lastByte_ moves only when the count changed since the previous look, so now - lastByte_ is the
  // silence the board judges.
  if (count != lastCount_) lastByte_ = now;
  lastCount_ = count;
  rate_.Sample(now, count);
  double speed = 0;
  if (!rate_.BytesPerSecond(now, speed)) return true;
  if (now - measured_ >= kMeasureEveryMs) {
    batch_.SourceMeasured(item_, address_, speed);
    measured_ = now;
  }
  if (batch_.SourceStalled(item_, address_, now - lastByte_)) {
    ::OutputDebugStringA("DownloadWorker: the source went silent; another one goes on");
    end_ = End::SourceSilent;
    return false;
  }
  // While a race runs, the connection is neither switched nor raced again; only a win or silence
  // ends it.
  if (race == ConnectionRacer::RaceState::Running) return true;
  if (batch_.SwitchFrom(item_, address_, now - began_, speed) >= 0) {
    ::OutputDebugStringA("DownloadWorker: the source is slow; a faster one goes on with the part");
    end_ = End::HandedOver;
    return false;
  }
  // A connection starts at most one race.
  if (raced_) return true;
  const int racer = batch_.RaceFor(item_, address_, now - began_, speed);
  if (racer >= 0) {
    raced_ = true;
    racer_.StartRace(item_, racer, startedAt_ + sink_.Count());
  }
  return true;
}
