#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/archive/ArchiveReader_win.h"
#include "launcher/archive/CoderGraph.h"
#include "launcher/archive/ExtractionFailure.h"
#include "launcher/archive/FolderStream.h"

// The items of one 7z archive, read in archive order as streams: the one way into a
// package, for ExtractArchive and for whoever does more with an item than write it to
// disk. Open checks what can refuse a package before anything is read: every folder's
// coders and every item's name. Each folder is decoded once, front to back; the checksums
// the archive stores (per item, per folder) are checked as the bytes go by.
class ArchiveItems {
 public:
  ArchiveItems() = default;
  ArchiveItems(const ArchiveItems&) = delete;
  ArchiveItems& operator=(const ArchiveItems&) = delete;

  // False with the failure recorded: the file cannot be read (Other), it is no archive this
  // launcher reads or an item's name is unsafe (Damaged).
  bool Open(const char* archivePath, ExtractionFailure& failure);

  std::uint32_t Count() const { return static_cast<std::uint32_t>(items_.size()); }
  bool IsDirectory(std::uint32_t index) const { return items_[index].isDirectory; }
  std::uint64_t Size(std::uint32_t index) const { return items_[index].size; }
  // The name as stored (parts separated by "/") and as a safe path relative to a target
  // (parts separated by "\", see ItemRelativePath).
  const std::wstring& StoredName(std::uint32_t index) const { return items_[index].stored; }
  const std::wstring& RelativePath(std::uint32_t index) const { return items_[index].relative; }

  // Items are read strictly in order: Begin the next one, Read all its bytes, End it. The
  // failure names `path` (where the item goes) when the package is damaged there.
  bool Begin(std::uint32_t index, const std::wstring& path, ExtractionFailure& failure);
  // The item's next `size` bytes.
  bool Read(unsigned char* data, std::size_t size, ExtractionFailure& failure);
  // Every byte was read and the item's stored checksum matches.
  bool End(ExtractionFailure& failure);
  // Reads what is left of the current folder, so that its own checksum covers all of it.
  bool Finish(ExtractionFailure& failure);

 private:
  struct Item {
    std::wstring stored;
    std::wstring relative;
    bool isDirectory = false;
    std::uint32_t folder = ArchiveReader::kNoFolder;
    std::uint64_t size = 0;
  };

  bool Damaged(const char* what, unsigned long detail, const std::wstring& path, ExtractionFailure& failure);
  bool Decoded(DecodeStatus status, const std::wstring& path, ExtractionFailure& failure);
  bool EnterFolder(std::uint32_t folder, ExtractionFailure& failure);

  ArchiveReader reader_;
  std::string archivePath_;
  std::vector<Item> items_;
  std::vector<CoderGraph> graphs_;  // one per folder
  FolderStream stream_;
  std::vector<unsigned char> rest_;
  std::uint32_t currentFolder_ = ArchiveReader::kNoFolder;
  std::uint32_t folderCrc_ = 0;
  bool checkFolder_ = false;
  std::uint32_t storedFolderCrc_ = 0;
  // The item being read.
  std::uint32_t next_ = 0;
  std::uint32_t index_ = 0;
  bool reading_ = false;
  std::uint64_t left_ = 0;
  std::uint32_t itemCrc_ = 0;
  std::wstring path_;
};

// The target folder of a package as a full path, so that every destination can take the
// long-path form; absent or empty means the current folder.
bool FullTargetPath(const char* targetDirectory, std::wstring& full);
