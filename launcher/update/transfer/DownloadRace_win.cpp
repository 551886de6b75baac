#include "launcher/update/transfer/DownloadWorker_win.h"

#include "launcher/base/FastSha256.h"
#include "launcher/base/ItemPaths.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/transfer/DownloadBatch_win.h"
#include "launcher/update/transfer/DownloadEnd_win.h"
#include "launcher/update/transfer/KeptDownloads_win.h"
#include "launcher/update/transfer/PartFile_win.h"
#include "winlib/AnsiText_win.h"

namespace {

// How long a racer that was told to end may take.
constexpr DWORD kRacerWaitMs = 3000;

}  // namespace

ConnectionRacer::RaceState DownloadWorker::RaceNow(DownloadItem& item) {
  if (!race_) return RaceState::None;
  if (!race_->worker->HasEnded()) return RaceState::Running;
  if (race_->item.end == DownloadEnd::Done) return RaceState::Won;
  // The racer failed: this connection goes on alone.
  EndRace(item);
  return RaceState::None;
}

void DownloadWorker::StartRace(DownloadItem& item, int address, std::int64_t kept) {
  std::unique_ptr<Race> race(new Race());
  Race& r = *race;
  r.address = address;
  r.item.request = item.request;
  r.item.request.target = item.request.target + kDownloadRaceSuffix;
  r.item.request.keep = false;
  r.item.request.localCopy.clear();
  r.item.request.addresses = {item.request.addresses[address]};
  r.item.size = item.size;
  r.item.index = -1;
  r.item.localChecked = true;
  r.item.sources.sources = {item.sources.sources[address]};
  r.item.sources.idleRequests = {item.sources.idleRequests[address]};
  r.item.sources.hashed = item.sources.hashed;
  ForgetDownload(r.item.request.target, true);
  // With a hash the racer goes on from what this connection brought (what the part holds, up
  // to `kept`); without one the hash cannot tie another server's bytes to these, and it begins
  // the file anew.
  std::int64_t prefix = 0;
  if (item.sources.hashed && kept > 0) {
    PartFile copy(r.item.request.target);
    DWORD error = 0;
    winlib::UniqueFileHandle from(
        ::CreateFileW(LongPathForm(winlib::WideFromAnsi(PartPathOf(item.request.target))).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr));
    std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    bool sound = from && copy.Begin(error);
    while (sound && prefix < kept) {
      DWORD want = static_cast<DWORD>(kept - prefix < kCopyChunk ? kept - prefix : kCopyChunk);
      DWORD got = 0, written = 0;
      sound = ::ReadFile(from.Get(), buffer.get(), want, &got, nullptr) &&
              ::WriteFile(copy.Handle(), buffer.get(), got, &written, nullptr) && written == got;
      if (got == 0) break;
      if (sound) prefix += got;
    }
    copy.Close();
    if (!sound) {
      copy.Drop();
      prefix = 0;
    }
  }
  r.item.received = prefix;
  r.worker.reset(new DownloadWorker(batch_, r.item));
  if (!r.worker->ownStop_ || !r.worker->Begin()) return;
  race_ = std::move(race);
  ::OutputDebugStringA(("DownloadWorker: the connection is slow; the rest is raced from " + AddressOf(item, address) +
                        " at byte " + std::to_string(prefix))
                           .c_str());
}

void DownloadWorker::SettleRace(DownloadItem& item, PartFile& part, Attempt& attempt) {
  if (!race_) return;
  if (attempt.end == DownloadEnd::Done) {
    EndRace(item);
    return;
  }
  // This connection did not bring the file: the racer goes on alone.
  while (!attempt.raceWon && !race_->worker->HasEnded() && !Stopping())
    race_->worker->WaitForEnd(ConnectionWatch::kWatchMs);
  if (race_->worker->HasEnded() && race_->item.end == DownloadEnd::Done) {
    TakeRaceWin(item, part, attempt);
  } else {
    EndRace(item);
  }
}

void DownloadWorker::TakeRaceWin(DownloadItem& item, PartFile& part, Attempt& attempt) {
  const int address = race_->address;
  DWORD error = 0;
  part.Close();
  if (!part.ReplaceWith(race_->item.request.target, item.size, error)) {
    attempt.systemError = error;
    attempt.end = EndOfFileError(error, DownloadEnd::NotWritten);
    EndRace(item);
    return;
  }
  if (item.sources.hashed) {
    digest_ = *item.request.expectedSha256;
  } else if (item.request.keep) {
    // The racer hashed nothing it was not asked to: the digest a kept file records.
    FastSha256 hash;
    if (!part.Hash(hash, [this] { return Stopping(); })) {
      attempt.end = DownloadEnd::PartUnusable;
      EndRace(item);
      return;
    }
    digest_ = hash.Finish();
  }
  ::OutputDebugStringA(("DownloadWorker: the race from " + AddressOf(item, address) + " was won").c_str());
  batch_->AdjustKept(item.size - item.received);
  item.received = item.size;
  item.validator[0] = '\0';
  item.sources.partAddress = address;
  attempt = Attempt();
  attempt.end = DownloadEnd::Done;
  attempt.contentLength = item.size;
  attempt.onDisk = item.size;
  EndRace(item);
}

void DownloadWorker::EndRace(DownloadItem& item) {
  if (!race_) return;
  race_->worker->EndRace();
  // Its calls end at its stop; one that does not is left to end alone with what it uses (its
  // item and its part, which the next run's start clears).
  if (!race_->worker->WaitForEnd(kRacerWaitMs)) {
    (void)race_.release();
    return;
  }
  ForgetDownload(item.request.target + kDownloadRaceSuffix, true);
  race_.reset();
}
