#include "launcher/update/apply/PatchPackage_win.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/archive/ArchiveItems_win.h"
#include "launcher/archive/FolderMaker_win.h"
#include "launcher/base/ItemPaths.h"
#include "launcher/archive/StagedFile_win.h"
#include "launcher/archive/SystemFailure_win.h"
#include "launcher/base/BackgroundThread_win.h"
#include "launcher/base/FastSha256.h"
#include "launcher/base/Trace_win.h"
#include "launcher/update/apply/FollowingWriter_win.h"
#include "launcher/update/patch/PatchManifest.h"
#include "launcher/update/patch/SegmentDecoder.h"
#include "winlib/AnsiText_win.h"
#include "winlib/Handles_win.h"

namespace {

constexpr std::size_t kPieceBytes = 1 << 20;
constexpr std::uint32_t kNoItem = 0xFFFFFFFF;

std::unique_ptr<unsigned char[]> Allocate(std::size_t size) {
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
}

// One file the manifest names: where it goes and how it is staged.
struct Target {
  const PatchFile* file = nullptr;
  std::wstring destination;
  std::uint32_t item = kNoItem;
  std::unique_ptr<StagedFile> staged;
};

class PatchRun;

// The check of the files to patch, on a thread of its own beside the rebuilding: reading
// and hashing every old file is as much work as the patch itself.
class OldFilesCheck : public BackgroundThread {
 public:
  explicit OldFilesCheck(PatchRun& run) : run_(run) {}
  int run() override;

  // Valid once the thread has ended.
  PatchOutcome outcome = PatchOutcome::Failed;
  ExtractionFailure failure;
  // Set as soon as the check fails: the rebuilding can give up.
  std::atomic<bool> failed{false};

 private:
  PatchRun& run_;
};

class PatchRun {
 public:
  PatchRun(const char* archivePath, ExtractionFailure& failure, const std::atomic<bool>* stop)
      : archivePath_(archivePath), failure_(failure), stop_(stop), folders_(failure), oldCheck_(*this) {}

  PatchOutcome Run(const char* gameDirectory) {
    if (!items_.Open(archivePath_, failure_)) return FromFailure();
    PatchOutcome outcome = ReadManifest();
    if (outcome == PatchOutcome::Applied) outcome = MatchItems(gameDirectory);
    if (outcome != PatchOutcome::Applied) return outcome;
    // Nothing is put in place before every old file proved the one the patch was made from;
    // the rebuilding in the staging folder goes on meanwhile, and its outcome only counts
    // when they did (a file the player changed makes a damaged rebuild).
    if (!oldCheck_.Begin()) {
      oldCheck_.outcome = CheckOldFiles(oldCheck_.failure, oldCheck_.failed);
    }
    StagingFolders staging(target_, failure_);
    outcome = Stage(staging);
    oldCheck_.WaitForEnd(INFINITE);
    if (oldCheck_.outcome != PatchOutcome::Applied) {
      outcome = oldCheck_.outcome;
      failure_ = oldCheck_.failure;
    }
    if (outcome == PatchOutcome::Applied) outcome = PutInPlace();
    // Staged files not put in place are deleted by their owners, then the folder goes.
    targets_.clear();
    staging.Remove();
    return outcome;
  }

  // Before anything is put in place: every file to patch is the one the patch was made from.
  PatchOutcome CheckOldFiles(ExtractionFailure& failure, std::atomic<bool>& failed) {
    std::unique_ptr<unsigned char[]> buffer = Allocate(kPieceBytes);
    PatchOutcome outcome = buffer ? CheckOldFilesWith(buffer.get(), failure) : NoMemory(std::wstring(), failure);
    if (outcome != PatchOutcome::Applied) failed = true;
    return outcome;
  }

 private:
  PatchOutcome FromFailure() const {
    return failure_.kind == ExtractionFailureKind::Damaged ? PatchOutcome::Damaged : PatchOutcome::Failed;
  }

  PatchOutcome Damaged(const char* what, const std::wstring& path) {
    TraceFailureCode(what, archivePath_, 0);
    failure_.kind = ExtractionFailureKind::Damaged;
    failure_.path = path;
    failure_.systemError = 0;
    return PatchOutcome::Damaged;
  }

  PatchOutcome NoMemory(const std::wstring& path) { return NoMemory(path, failure_); }
  static PatchOutcome NoMemory(const std::wstring& path, ExtractionFailure& failure) {
    RecordSystemFailure(failure, "patch buffers", path, ERROR_NOT_ENOUGH_MEMORY, 0, false);
    return PatchOutcome::Failed;
  }

  // A write or move the system refused, as the staged file recorded it.
  PatchOutcome WriteFailed() {
    failure_ = writeFailure_;
    return PatchOutcome::Failed;
  }

  // Reads `size` bytes of the item being read, in pieces, into `sink`.
  template <typename Sink>
  bool ReadItem(std::uint64_t size, Sink sink) {
    while (size != 0) {
      if (Stopped(failure_)) return false;
      std::size_t piece = size < kPieceBytes ? static_cast<std::size_t>(size) : kPieceBytes;
      if (!items_.Read(input_.get(), piece, failure_) || !sink(input_.get(), piece)) return false;
      size -= piece;
    }
    return true;
  }

  PatchOutcome ReadManifest() {
    const std::wstring manifestName = winlib::WideFromAnsi(kPatchManifestName);
    if (items_.Count() == 0 || items_.IsDirectory(0) || items_.RelativePath(0) != manifestName) {
      return Damaged("no patch manifest first", std::wstring());
    }
    if (items_.Size(0) > kPatchManifestMaxBytes) return Damaged("patch manifest too large", manifestName);
    input_ = Allocate(kPieceBytes);
    std::unique_ptr<unsigned char[]> text = Allocate(static_cast<std::size_t>(items_.Size(0)));
    if (!input_ || !text) return NoMemory(manifestName);
    std::size_t filled = 0;
    bool read = items_.Begin(0, manifestName, failure_) &&
                ReadItem(items_.Size(0),
                         [&](const unsigned char* data, std::size_t size) {
                           std::memcpy(text.get() + filled, data, size);
                           filled += size;
                           return true;
                         }) &&
                items_.End(failure_);
    if (!read) return FromFailure();
    std::string why;
    if (!ParsePatchManifest(reinterpret_cast<const char*>(text.get()), filled, manifest_, why)) {
      TraceFailureCode(why.c_str(), archivePath_, 0);
      return Damaged("patch manifest refused", manifestName);
    }
    return PatchOutcome::Applied;
  }

  // Every item after the manifest carries exactly one file of the manifest, at its size.
  PatchOutcome MatchItems(const char* gameDirectory) {
    if (!FullTargetPath(gameDirectory, target_)) {
      RecordSystemFailure(failure_, "GetFullPathNameW", std::wstring(), ::GetLastError(), 0, false);
      return PatchOutcome::Failed;
    }
    targets_.resize(manifest_.files.size());
    std::unordered_map<std::wstring, std::size_t> byItemPath;
    for (std::size_t k = 0; k < manifest_.files.size(); ++k) {
      Target& target = targets_[k];
      target.file = &manifest_.files[k];
      // The manifest's paths passed the item-path rules when it was read; its items are
      // matched as the archive's names were taken.
      std::wstring itemPath;
      if (target.file->HasItem() && GamePackagePathUtf8(target.file->ItemName(), itemPath) == PackagePath::Usable) {
        byItemPath.emplace(itemPath, k);
      }
      target.destination = ItemDestination(target_, target.file->relative, false);
      if (LongPathForm(target.destination).size() >= kPathMaxUnits) {
        RecordSystemFailure(failure_, "destination too long", target.destination, ERROR_FILENAME_EXCED_RANGE, 0, false);
        return PatchOutcome::Failed;
      }
      bytesLeft_ += target.file->newSize;
    }
    targetOfItem_.assign(items_.Count(), targets_.size());
    for (std::uint32_t index = 1; index < items_.Count(); ++index) {
      auto found = byItemPath.find(items_.RelativePath(index));
      if (found == byItemPath.end() || targets_[found->second].item != kNoItem || items_.IsDirectory(index) ||
          items_.Size(index) != targets_[found->second].file->ItemSize()) {
        return Damaged("patch item not in the manifest", items_.StoredName(index));
      }
      targets_[found->second].item = index;
      targetOfItem_[index] = found->second;
    }
    for (const Target& target : targets_) {
      if (target.file->HasItem() && target.item == kNoItem) return Damaged("patch item missing", target.destination);
    }
    return PatchOutcome::Applied;
  }

  static PatchOutcome OldFileDiffers(const char* why, const std::wstring& path, ExtractionFailure& failure) {
    ::SetLastError(0);
    TraceFailure(why, path.c_str());
    failure.kind = ExtractionFailureKind::Other;
    failure.path = path;
    failure.systemError = 0;
    return PatchOutcome::OldFilesDiffer;
  }

  // Opens an old file to patch, as it must be: there, and of the size the patch expects.
  static PatchOutcome OpenOldFile(const Target& target, winlib::UniqueFileHandle& file, ExtractionFailure& failure) {
    file.Reset(::CreateFileW(LongPathForm(target.destination).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
      DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return OldFileDiffers("old file missing", target.destination, failure);
      }
      RecordSystemFailure(failure, "CreateFileW", target.destination, error, 0, true);
      return PatchOutcome::Failed;
    }
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.Get(), &size) || static_cast<std::uint64_t>(size.QuadPart) != target.file->oldSize) {
      return OldFileDiffers("old file of another size", target.destination, failure);
    }
    return PatchOutcome::Applied;
  }

  PatchOutcome CheckOldFilesWith(unsigned char* buffer, ExtractionFailure& failure) {
    for (const Target& target : targets_) {
      if (target.file->method != PatchMethod::Patch) continue;
      winlib::UniqueFileHandle file;
      PatchOutcome outcome = OpenOldFile(target, file, failure);
      if (outcome != PatchOutcome::Applied) return outcome;
      FastSha256 hash;
      for (std::uint64_t left = target.file->oldSize; left != 0;) {
        if (Stopped(failure)) return PatchOutcome::Failed;
        DWORD piece = left < kPieceBytes ? static_cast<DWORD>(left) : static_cast<DWORD>(kPieceBytes);
        DWORD got = 0;
        if (!::ReadFile(file.Get(), buffer, piece, &got, nullptr) || got != piece) {
          RecordSystemFailure(failure, "ReadFile", target.destination, ::GetLastError(), 0, false);
          return PatchOutcome::Failed;
        }
        hash.Update(buffer, piece);
        left -= piece;
      }
      if (hash.Finish() != target.file->oldSha256) {
        return OldFileDiffers("old file differs", target.destination, failure);
      }
    }
    return PatchOutcome::Applied;
  }

  PatchOutcome Stage(StagingFolders& staging) {
    std::uint64_t largestSegment = 0;
    for (const PatchFile& file : manifest_.files) {
      for (const PatchSegment& segment : file.segments) {
        if (segment.size > largestSegment) largestSegment = segment.size;
      }
    }
    if (largestSegment != 0) {
      segment_ = Allocate(static_cast<std::size_t>(largestSegment));
      if (!segment_ || !decoder_.Ready() || !writer_.Start()) return NoMemory(std::wstring());
    }
    // Files without an item first, then the items in archive order, each folder read once.
    for (Target& target : targets_) {
      if (target.item != kNoItem) continue;
      PatchOutcome outcome = StageFile(staging, target);
      if (outcome != PatchOutcome::Applied) return outcome;
    }
    for (std::uint32_t index = 1; index < items_.Count(); ++index) {
      PatchOutcome outcome = StageFile(staging, targets_[targetOfItem_[index]]);
      if (outcome != PatchOutcome::Applied) return outcome;
    }
    if (!items_.Finish(failure_)) return FromFailure();
    return PatchOutcome::Applied;
  }

  PatchOutcome StageFile(StagingFolders& staging, Target& target) {
    target.staged.reset(new (std::nothrow) StagedFile(writeFailure_));
    if (!target.staged) return NoMemory(target.destination);
    if (!staging.Create(*target.staged, target.destination, bytesLeft_)) return PatchOutcome::Failed;
    if (target.item != kNoItem && !items_.Begin(target.item, target.destination, failure_)) return FromFailure();
    FastSha256 hash;
    PatchOutcome outcome = PatchOutcome::Applied;
    if (target.file->method == PatchMethod::Whole) {
      bool refused = false;
      bool written = ReadItem(target.file->newSize, [&](const unsigned char* data, std::size_t size) {
        hash.Update(data, size);
        refused = !target.staged->Write(data, size, target.destination, bytesLeft_);
        return !refused;
      });
      if (refused) {
        outcome = WriteFailed();
      } else if (!written) {
        outcome = failure_.kind == ExtractionFailureKind::Damaged ? PatchOutcome::Damaged : PatchOutcome::Failed;
      }
    } else {
      outcome = Rebuild(target, hash);
    }
    if (outcome != PatchOutcome::Applied) return outcome;
    if (target.item != kNoItem && !items_.End(failure_)) return FromFailure();
    if (hash.Finish() != target.file->newSha256) return Damaged("rebuilt file's hash", target.destination);
    return PatchOutcome::Applied;
  }

  // The new file, segment by segment, from the frames and the old file's windows.
  PatchOutcome Rebuild(Target& target, FastSha256& hash) {
    winlib::UniqueFileHandle old;
    PatchOutcome outcome = OpenOldFile(target, old, failure_);
    if (outcome != PatchOutcome::Applied) return outcome;
    winlib::UniqueKernelHandle mapping(::CreateFileMappingW(old.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) {
      RecordSystemFailure(failure_, "CreateFileMappingW", target.destination, ::GetLastError(), 0, false);
      return PatchOutcome::Failed;
    }
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const std::uint64_t granularity = system.dwAllocationGranularity;
    for (const PatchSegment& segment : target.file->segments) {
      // Once the old files failed their check, what is rebuilt from them no longer matters.
      if (Stopped(failure_) || oldCheck_.failed) return PatchOutcome::Failed;
      const std::uint64_t start = segment.windowOffset / granularity * granularity;
      const std::size_t lead = static_cast<std::size_t>(segment.windowOffset - start);
      winlib::UniqueMappedView view(::MapViewOfFile(mapping.Get(), FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                                    static_cast<DWORD>(start),
                                                    lead + static_cast<std::size_t>(segment.windowSize)));
      if (!view) {
        RecordSystemFailure(failure_, "MapViewOfFile", target.destination, ::GetLastError(), 0, false);
        return PatchOutcome::Failed;
      }
      const unsigned char* window = static_cast<const unsigned char*>(view.Get()) + lead;
      const std::size_t size = static_cast<std::size_t>(segment.size);
      if (!decoder_.Begin(window, static_cast<std::size_t>(segment.windowSize), segment_.get(), size)) {
        return NoMemory(target.destination);
      }
      // The segment is hashed and written behind the decoder as its bytes become final.
      writer_.Begin(segment_.get(), hash, *target.staged, target.destination, bytesLeft_);
      bool fed = ReadItem(segment.frameSize, [&](const unsigned char* data, std::size_t piece) {
        bool taken = decoder_.Feed(data, piece);
        writer_.Advance(decoder_.Produced());
        return taken;
      });
      bool whole = decoder_.End();
      bool written = writer_.Drain();
      if (!fed && failure_.kind != ExtractionFailureKind::None) return FromFailure();
      if (!fed || !whole) return Damaged("patch segment", target.destination);
      if (!written) return WriteFailed();
    }
    return PatchOutcome::Applied;
  }

  // Every file staged and checked: each destination is made ready first, then all are moved.
  PatchOutcome PutInPlace() {
    for (const Target& target : targets_) {
      if (!folders_.MakeFoldersOf(target.destination, bytesLeft_) ||
          !StagedFile::DestinationReplaceable(target.destination, failure_)) {
        return PatchOutcome::Failed;
      }
    }
    for (Target& target : targets_) {
      if (!target.staged->PutInPlace(target.destination, bytesLeft_)) return WriteFailed();
      bytesLeft_ -= target.file->newSize;
    }
    return PatchOutcome::Applied;
  }

  // A stop asked for (closing) ends the run before the next piece; nothing is put in place
  // after it, and the next start applies the patch again.
  bool Stopped(ExtractionFailure& failure) {
    if (stop_ == nullptr || !stop_->load()) return false;
    failure.kind = ExtractionFailureKind::Stopped;
    return true;
  }

  const char* archivePath_;
  ExtractionFailure& failure_;
  const std::atomic<bool>* stop_;
  ArchiveItems items_;
  PatchManifest manifest_;
  std::wstring target_;
  std::vector<Target> targets_;
  std::vector<std::size_t> targetOfItem_;
  FolderMaker folders_;
  std::uint64_t bytesLeft_ = 0;
  std::unique_ptr<unsigned char[]> input_;
  std::unique_ptr<unsigned char[]> segment_;
  SegmentDecoder decoder_;
  // Failures of writes and moves of staged files, on the writing thread or this one.
  ExtractionFailure writeFailure_;
  FollowingWriter writer_;
  OldFilesCheck oldCheck_;
};

int OldFilesCheck::run() {
  outcome = run_.CheckOldFiles(failure, failed);
  return 0;
}

}  // namespace

PatchOutcome ApplyPatchPackage(const char* archivePath, const char* gameDirectory, ExtractionFailure& failure,
                               const std::atomic<bool>* stop) {
  failure = ExtractionFailure();
  if (archivePath == nullptr) {
    failure.kind = ExtractionFailureKind::Other;
    failure.systemError = ERROR_INVALID_PARAMETER;
    return PatchOutcome::Failed;
  }
  PatchRun run(archivePath, failure, stop);
  return run.Run(gameDirectory);
}

const char* PatchOutcomeName(PatchOutcome outcome) {
  switch (outcome) {
    case PatchOutcome::Applied:
      return "applied";
    case PatchOutcome::OldFilesDiffer:
      return "old files differ";
    case PatchOutcome::Damaged:
      return "damaged package";
    case PatchOutcome::Failed:
      return "failed";
  }
  return "?";
}
