#include "launcher/archive/ArchiveExtractor_win.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/archive/ArchiveItems_win.h"
#include "launcher/base/ItemPaths.h"
#include "launcher/archive/ItemWriter_win.h"
#include "launcher/base/Trace_win.h"
#include "winlib/AnsiText_win.h"

namespace {

struct Plan {
  std::wstring target;
  std::vector<PlannedItem> items;
};

bool Fail(ExtractionFailure& failure, ExtractionFailureKind kind, const std::wstring& path, unsigned long error) {
  failure.kind = kind;
  failure.path = path;
  failure.systemError = error;
  return false;
}

// Everything that can refuse the package is checked here (the items' coders and names by
// ArchiveItems::Open), before anything is created.
bool MakePlan(const ArchiveItems& archive, const char* targetDirectory, Plan& plan, ExtractionFailure& failure) {
  if (archive.Count() == 0) return true;
  if (!FullTargetPath(targetDirectory, plan.target)) {
    unsigned long error = ::GetLastError();
    TraceFailure("GetFullPathNameW", targetDirectory);
    return Fail(failure, ExtractionFailureKind::Other, std::wstring(), error);
  }
  plan.items.resize(archive.Count());
  for (std::uint32_t index = 0; index < archive.Count(); ++index) {
    PlannedItem& item = plan.items[index];
    item.isDirectory = archive.IsDirectory(index);
    item.destination = ItemDestination(plan.target, archive.RelativePath(index), item.isDirectory);
    if (LongPathForm(item.destination).size() >= kPathMaxUnits) {
      ::SetLastError(index);
      TraceFailure("destination too long", item.destination.c_str());
      return Fail(failure, ExtractionFailureKind::Other, item.destination, ERROR_FILENAME_EXCED_RANGE);
    }
    if (item.isDirectory) continue;
    item.size = archive.Size(index);
  }
  return true;
}

// One run over a checked plan: folders decoded in turn on this thread, their files put on
// disk by the writer's thread meanwhile.
class Extraction {
 public:
  Extraction(ArchiveItems& archive, const Plan& plan, ExtractionFailure& failure, const std::atomic<bool>* stop)
      : archive_(archive), plan_(plan), failure_(failure), stop_(stop), writer_(plan.target, plan.items, stop) {}

  bool Run() {
    if (plan_.items.empty()) return true;
    if (!writer_.Start(failure_)) return false;
    bool decoded = Decode();
    // The writer's failure concerns an earlier item, or the same one earlier on: it wins.
    bool written = writer_.Finish(failure_);
    return decoded && written;
  }

 private:
  // Asked between files and between pieces of a file: the file being written is dropped.
  bool Stopped(const std::wstring& path) {
    if (stop_ == nullptr || !stop_->load()) return false;
    Fail(failure_, ExtractionFailureKind::Stopped, path, 0);
    return true;
  }

  bool Decode() {
    for (std::uint32_t index = 0; index < plan_.items.size(); ++index) {
      const PlannedItem& item = plan_.items[index];
      if (Stopped(item.destination)) return false;
      if (!writer_.BeginItem(index)) return false;
      if (!archive_.Begin(index, item.destination, failure_)) return false;
      if (item.isDirectory) {
        if (!archive_.End(failure_)) return false;
        continue;
      }
      bool whole = Extract(item);
      writer_.EndItem(whole);
      if (!whole) return false;
    }
    return archive_.Finish(failure_);
  }

  // Decodes one file into the writer's ring; false when it is damaged or the writer failed.
  bool Extract(const PlannedItem& item) {
    for (std::uint64_t left = item.size; left != 0;) {
      if (Stopped(item.destination)) return false;
      std::size_t piece = left < ItemWriter::kPieceBytes ? static_cast<std::size_t>(left) : ItemWriter::kPieceBytes;
      unsigned char* data = writer_.Reserve(piece);
      if (data == nullptr) return false;
      if (!archive_.Read(data, piece, failure_)) return false;
      writer_.Commit(piece);
      left -= piece;
    }
    return archive_.End(failure_);
  }

  ArchiveItems& archive_;
  const Plan& plan_;
  ExtractionFailure& failure_;
  const std::atomic<bool>* stop_;
  ItemWriter writer_;
};

}  // namespace

bool ExtractArchive(const char* archivePath, const char* targetDirectory) {
  ExtractionFailure failure;
  return ExtractArchive(archivePath, targetDirectory, failure);
}

bool ExtractArchive(const char* archivePath, const char* targetDirectory, ExtractionFailure& failure,
                    const std::atomic<bool>* stop) {
  failure = ExtractionFailure();
  if (archivePath == nullptr) {
    TraceFailureCode("ExtractArchive", "(no archive path)", ERROR_INVALID_PARAMETER);
    return Fail(failure, ExtractionFailureKind::Other, std::wstring(), ERROR_INVALID_PARAMETER);
  }
  ArchiveItems archive;
  if (!archive.Open(archivePath, failure)) return false;
  Plan plan;
  if (!MakePlan(archive, targetDirectory, plan, failure)) return false;
  Extraction extraction(archive, plan, failure, stop);
  return extraction.Run();
}
