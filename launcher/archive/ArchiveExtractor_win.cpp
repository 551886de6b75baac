#include "launcher/archive/ArchiveExtractor_win.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "7zCrc.h"
#include "launcher/archive/ArchiveReader_win.h"
#include "launcher/archive/ItemPaths.h"
#include "launcher/archive/ItemWriter_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/base/Trace_win.h"
#include "winlib/AnsiText_win.h"

namespace {

struct Plan {
  std::wstring target;
  std::vector<PlannedItem> items;
  std::vector<CoderGraph> graphs;  // one per folder
  std::uint64_t bytesToWrite = 0;
};

void TraceCode(const char* call, const std::wstring& object, unsigned long code) {
  ::SetLastError(code);
  TraceFailure(call, object.c_str());
}

bool Fail(ExtractionFailure& failure, ExtractionFailureKind kind, const std::wstring& path, unsigned long error) {
  failure.kind = kind;
  failure.path = path;
  failure.systemError = error;
  return false;
}

// The target as a full path, so that every destination can take the long-path form.
bool FullTarget(const char* targetDirectory, std::wstring& full) {
  std::wstring given =
      targetDirectory != nullptr && targetDirectory[0] != '\0' ? winlib::WideFromAnsi(targetDirectory) : L".";
  if (given.empty()) return false;
  DWORD units = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (units == 0) return false;
  full.assign(units, L'\0');
  units = ::GetFullPathNameW(given.c_str(), units, &full[0], nullptr);
  if (units == 0 || units >= full.size()) return false;
  full.resize(units);
  return true;
}

// Everything that can refuse the package is checked here, before anything is created.
bool MakePlan(ArchiveReader& reader, const char* archivePath, const char* targetDirectory, Plan& plan,
              ExtractionFailure& failure) {
  plan.graphs.resize(reader.FolderCount());
  for (std::uint32_t folder = 0; folder < reader.FolderCount(); ++folder) {
    GraphCheck check = reader.FolderGraph(folder, plan.graphs[folder]);
    if (check != GraphCheck::Supported) {
      TraceFailureCode(check == GraphCheck::Unsupported ? "unsupported coder" : "folder description", archivePath,
                       folder);
      return Fail(failure, ExtractionFailureKind::Damaged, std::wstring(), 0);
    }
  }
  if (reader.ItemCount() == 0) return true;
  if (!FullTarget(targetDirectory, plan.target)) {
    unsigned long error = ::GetLastError();
    TraceFailure("GetFullPathNameW", targetDirectory);
    return Fail(failure, ExtractionFailureKind::Other, std::wstring(), error);
  }
  const std::vector<std::wstring> reserved = {winlib::WideFromAnsi(kExtractStagingFolder),
                                              winlib::WideFromAnsi(kDownloadFolder)};
  plan.items.resize(reader.ItemCount());
  for (std::uint32_t index = 0; index < reader.ItemCount(); ++index) {
    PlannedItem& item = plan.items[index];
    std::wstring stored;
    std::wstring relative;
    item.isDirectory = reader.IsDirectory(index);
    if (!reader.ItemName(index, stored) || !ItemRelativePath(stored, reserved, relative, item.isDirectory)) {
      TraceCode("unsafe item name", stored, index);
      return Fail(failure, ExtractionFailureKind::Damaged, stored, 0);
    }
    item.destination = ItemDestination(plan.target, relative, item.isDirectory);
    if (LongPathForm(item.destination).size() >= kPathMaxUnits) {
      TraceCode("destination too long", item.destination, index);
      return Fail(failure, ExtractionFailureKind::Other, item.destination, ERROR_FILENAME_EXCED_RANGE);
    }
    if (item.isDirectory) continue;
    item.folder = reader.ItemFolder(index);
    item.size = reader.ItemSize(index);
    plan.bytesToWrite += item.size;
  }
  return true;
}

// One run over a checked plan: folders decoded in turn on this thread, their files put on
// disk by the writer's thread meanwhile.
class Extraction {
 public:
  Extraction(ArchiveReader& reader, const char* archivePath, const Plan& plan, ExtractionFailure& failure,
             const std::atomic<bool>* stop)
      : reader_(reader),
        archivePath_(archivePath),
        plan_(plan),
        failure_(failure),
        stop_(stop),
        writer_(plan.target, plan.items, plan.bytesToWrite) {}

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
      if (item.isDirectory) continue;
      bool whole = Extract(index, item);
      writer_.EndItem(whole);
      if (!whole) return false;
    }
    return FinishFolder();
  }

  bool Damaged(const char* what, unsigned long detail, const std::wstring& path) {
    TraceFailureCode(what, archivePath_, detail);
    return Fail(failure_, ExtractionFailureKind::Damaged, path, 0);
  }

  bool Decoded(DecodeStatus status, const std::wstring& path) {
    if (status == DecodeStatus::Ok) return true;
    if (status == DecodeStatus::OutOfMemory) {
      TraceFailureCode("decoder allocation", archivePath_, currentFolder_);
      return Fail(failure_, ExtractionFailureKind::Other, path, ERROR_NOT_ENOUGH_MEMORY);
    }
    return Damaged("decoding folder", currentFolder_, path);
  }

  // Reads the rest of the current folder, so that its own checksum covers all of it.
  bool FinishFolder() {
    if (currentFolder_ == ArchiveReader::kNoFolder) return true;
    if (stream_.Remaining() != 0 && rest_.empty()) rest_.resize(ItemWriter::kPieceBytes);
    while (stream_.Remaining() != 0) {
      if (Stopped(std::wstring())) return false;
      std::size_t piece =
          stream_.Remaining() < rest_.size() ? static_cast<std::size_t>(stream_.Remaining()) : rest_.size();
      if (!Decoded(stream_.Read(rest_.data(), piece), std::wstring())) return false;
      if (checkFolder_) folderCrc_ = CrcUpdate(folderCrc_, rest_.data(), piece);
    }
    stream_.Close();
    if (checkFolder_ && CRC_GET_DIGEST(folderCrc_) != storedFolderCrc_) {
      return Damaged("folder CRC", currentFolder_, std::wstring());
    }
    currentFolder_ = ArchiveReader::kNoFolder;
    return true;
  }

  bool EnterFolder(std::uint32_t folder, const std::wstring& path) {
    if (folder == currentFolder_) return true;
    if (!FinishFolder()) return false;
    if (folder >= plan_.graphs.size()) return Damaged("item folder", folder, path);
    currentFolder_ = folder;
    folderCrc_ = CRC_INIT_VAL;
    // Solid blocks usually store no checksum of their own, only one per file.
    checkFolder_ = reader_.FolderCrc(folder, storedFolderCrc_);
    return Decoded(reader_.OpenFolder(folder, plan_.graphs[folder], stream_), path);
  }

  // Decodes one file into the writer's ring; false when it is damaged or the writer failed.
  bool Extract(std::uint32_t index, const PlannedItem& item) {
    if (item.size != 0 && !EnterFolder(item.folder, item.destination)) return false;
    std::uint32_t crc = CRC_INIT_VAL;
    for (std::uint64_t left = item.size; left != 0;) {
      if (Stopped(item.destination)) return false;
      std::size_t piece = left < ItemWriter::kPieceBytes ? static_cast<std::size_t>(left) : ItemWriter::kPieceBytes;
      unsigned char* data = writer_.Reserve(piece);
      if (data == nullptr) return false;
      if (!Decoded(stream_.Read(data, piece), item.destination)) return false;
      crc = CrcUpdate(crc, data, piece);
      if (checkFolder_) folderCrc_ = CrcUpdate(folderCrc_, data, piece);
      writer_.Commit(piece);
      left -= piece;
    }
    std::uint32_t stored = 0;
    if (reader_.ItemCrc(index, stored) && CRC_GET_DIGEST(crc) != stored) {
      return Damaged("item CRC", index, item.destination);
    }
    return true;
  }

  ArchiveReader& reader_;
  const char* archivePath_;
  const Plan& plan_;
  ExtractionFailure& failure_;
  const std::atomic<bool>* stop_;
  ItemWriter writer_;
  std::vector<unsigned char> rest_;
  FolderStream stream_;
  std::uint32_t currentFolder_ = ArchiveReader::kNoFolder;
  std::uint32_t folderCrc_ = CRC_INIT_VAL;
  bool checkFolder_ = false;
  std::uint32_t storedFolderCrc_ = 0;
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
  ArchiveReader reader;
  int opened = reader.Open(archivePath);
  if (opened < 0) {
    unsigned long error = ::GetLastError();
    TraceFailure("InFile_Open", archivePath);
    return Fail(failure, ExtractionFailureKind::Other, winlib::WideFromAnsi(archivePath), error);
  }
  if (opened != 0) {
    TraceFailureCode("SzArEx_Open", archivePath, static_cast<unsigned long>(opened));
    ExtractionFailureKind kind = opened == SZ_ERROR_MEM ? ExtractionFailureKind::Other : ExtractionFailureKind::Damaged;
    return Fail(failure, kind, winlib::WideFromAnsi(archivePath), 0);
  }
  Plan plan;
  if (!MakePlan(reader, archivePath, targetDirectory, plan, failure)) return false;
  Extraction extraction(reader, archivePath, plan, failure, stop);
  return extraction.Run();
}
