/*
 * Opens a 7z archive through ArchiveReader, checks every folder's coder graph and every item name
 * before anything is decoded, then hands out item bytes strictly in archive order. Begin prepares
 * per-item state and enters the item's folder; Read pulls bytes from the one shared FolderStream
 * while updating the item's CRC and, when the folder stores one, the folder's CRC; End checks the
 * item's length and stored CRC. Moving to another folder, or calling Finish, drains the open
 * folder's unread bytes so its CRC covers all of it. Archive content errors are recorded as
 * Damaged; file, memory and call-order errors are recorded as Other.
 */
#include "launcher/archive/ArchiveItems_win.h"

#include <windows.h>

#include "7zCrc.h"
#include "launcher/archive/FastCrc32.h"
#include "launcher/base/ItemPaths.h"
#include "launcher/base/Trace_win.h"
#include "winlib/AnsiText_win.h"

namespace {

// Scratch size for draining a folder's unread tail in Finish; the buffer is allocated only the
// first time a folder has bytes left after its last item.
constexpr std::size_t kRestPieceBytes = 1 << 20;

bool Fail(ExtractionFailure& failure, ExtractionFailureKind kind, const std::wstring& path, unsigned long error) {
  failure.kind = kind;
  failure.path = path;
  failure.systemError = error;
  return false;
}

}  // namespace

// A negative result means the file itself could not be opened, so the system error is kept. A
// positive result is an SDK code, which counts as Damaged except out-of-memory.
bool ArchiveItems::Open(const char* archivePath, ExtractionFailure& failure) {
  archivePath_ = archivePath;
  int opened = reader_.Open(archivePath);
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
  // Every folder's graph is built here and kept by folder index, so an unsupported coder refuses
  // the package before any byte is decoded.
  graphs_.resize(reader_.FolderCount());
  for (std::uint32_t folder = 0; folder < reader_.FolderCount(); ++folder) {
    GraphCheck check = reader_.FolderGraph(folder, graphs_[folder]);
    if (check != GraphCheck::Supported) {
      TraceFailureCode(check == GraphCheck::Unsupported ? "unsupported coder" : "folder description", archivePath,
                       folder);
      return Fail(failure, ExtractionFailureKind::Damaged, std::wstring(), 0);
    }
  }
  items_.resize(reader_.ItemCount());
  for (std::uint32_t index = 0; index < reader_.ItemCount(); ++index) {
    Item& item = items_[index];
    item.isDirectory = reader_.IsDirectory(index);
    // The launcher's own files and folders in the game directory are nobody's items.
    PackagePath verdict = reader_.ItemName(index, item.stored)
                              ? GamePackagePath(item.stored, item.relative, item.isDirectory)
                              : PackagePath::Unsafe;
    if (verdict != PackagePath::Usable) {
      ::SetLastError(index);
      TraceFailure(verdict == PackagePath::LauncherOwned ? "item names the launcher's own files" : "unsafe item name",
                   item.stored.c_str());
      return Fail(failure, ExtractionFailureKind::Damaged, item.stored, 0);
    }
    // Directories keep kNoFolder and size 0, so Begin never enters a folder for them.
    if (item.isDirectory) continue;
    item.folder = reader_.ItemFolder(index);
    item.size = reader_.ItemSize(index);
  }
  return true;
}

bool ArchiveItems::Damaged(const char* what, unsigned long detail, const std::wstring& path,
                           ExtractionFailure& failure) {
  TraceFailureCode(what, archivePath_.c_str(), detail);
  return Fail(failure, ExtractionFailureKind::Damaged, path, 0);
}

// Maps a stream status to a recorded failure, with the current folder number as the trace detail.
bool ArchiveItems::Decoded(DecodeStatus status, const std::wstring& path, ExtractionFailure& failure) {
  if (status == DecodeStatus::Ok) return true;
  if (status == DecodeStatus::OutOfMemory) {
    TraceFailureCode("decoder allocation", archivePath_.c_str(), currentFolder_);
    return Fail(failure, ExtractionFailureKind::Other, path, ERROR_NOT_ENOUGH_MEMORY);
  }
  return Damaged("decoding folder", currentFolder_, path, failure);
}

bool ArchiveItems::Finish(ExtractionFailure& failure) {
  if (currentFolder_ == ArchiveReader::kNoFolder) return true;
  if (stream_.Remaining() != 0 && rest_.empty()) rest_.resize(kRestPieceBytes);
  while (stream_.Remaining() != 0) {
    std::size_t piece =
        stream_.Remaining() < rest_.size() ? static_cast<std::size_t>(stream_.Remaining()) : rest_.size();
    if (!Decoded(stream_.Read(rest_.data(), piece), std::wstring(), failure)) return false;
    if (checkFolder_) folderCrc_ = FastCrc32Update(folderCrc_, rest_.data(), piece);
  }
  stream_.Close();
  if (checkFolder_ && CRC_GET_DIGEST(folderCrc_) != storedFolderCrc_) {
    return Damaged("folder CRC", currentFolder_, std::wstring(), failure);
  }
  // Reset so that the next EnterFolder opens a fresh stream even for the same folder.
  currentFolder_ = ArchiveReader::kNoFolder;
  return true;
}

// The same folder continues the open stream, which is how the items of a solid folder are read one
// after another. Any other folder first finishes and checks the previous one.
bool ArchiveItems::EnterFolder(std::uint32_t folder, ExtractionFailure& failure) {
  if (folder == currentFolder_) return true;
  if (!Finish(failure)) return false;
  // Also catches kNoFolder for an item that has data.
  if (folder >= graphs_.size()) return Damaged("item folder", folder, path_, failure);
  currentFolder_ = folder;
  folderCrc_ = CRC_INIT_VAL;
  // Solid blocks usually store no checksum of their own, only one per file.
  checkFolder_ = reader_.FolderCrc(folder, storedFolderCrc_);
  return Decoded(reader_.OpenFolder(folder, graphs_[folder], stream_), path_, failure);
}

// path_ is set first so that even an order failure names the destination. Items cannot be skipped
// or repeated, and a directory still advances next_.
bool ArchiveItems::Begin(std::uint32_t index, const std::wstring& path, ExtractionFailure& failure) {
  path_ = path;
  if (reading_ || index != next_ || index >= items_.size()) {
    TraceFailureCode("items out of order", archivePath_.c_str(), index);
    return Fail(failure, ExtractionFailureKind::Other, path, ERROR_INVALID_PARAMETER);
  }
  const Item& item = items_[index];
  index_ = index;
  next_ = index + 1;
  left_ = item.size;
  itemCrc_ = CRC_INIT_VAL;
  reading_ = true;
  // A zero-size item never touches the folder stream.
  return item.size == 0 || EnterFolder(item.folder, failure);
}

bool ArchiveItems::Read(unsigned char* data, std::size_t size, ExtractionFailure& failure) {
  // Reading past the item's stored size is treated as damage.
  if (!reading_ || size > left_) return Damaged("item read past its end", index_, path_, failure);
  if (!Decoded(stream_.Read(data, size), path_, failure)) return false;
  itemCrc_ = FastCrc32Update(itemCrc_, data, size);
  if (checkFolder_) folderCrc_ = FastCrc32Update(folderCrc_, data, size);
  left_ -= size;
  return true;
}

// reading_ is cleared before the CRC comparison; a missing stored CRC skips the comparison.
bool ArchiveItems::End(ExtractionFailure& failure) {
  if (!reading_ || left_ != 0) return Damaged("item not read whole", index_, path_, failure);
  reading_ = false;
  std::uint32_t stored = 0;
  if (reader_.ItemCrc(index_, stored) && CRC_GET_DIGEST(itemCrc_) != stored) {
    return Damaged("item CRC", index_, path_, failure);
  }
  return true;
}

// A null or empty argument resolves the current folder ".".
bool FullTargetPath(const char* targetDirectory, std::wstring& full) {
  std::wstring given =
      targetDirectory != nullptr && targetDirectory[0] != '\0' ? winlib::WideFromAnsi(targetDirectory) : L".";
  if (given.empty()) return false;
  // With no buffer, the call returns the needed units including the terminator. Filled, it returns
  // the length without it. A result not below the buffer size means the buffer fell short.
  DWORD units = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (units == 0) return false;
  full.assign(units, L'\0');
  units = ::GetFullPathNameW(given.c_str(), units, &full[0], nullptr);
  if (units == 0 || units >= full.size()) return false;
  full.resize(units);
  return true;
}
