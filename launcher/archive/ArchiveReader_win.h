#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "7z.h"
#include "7zFile.h"
#include "launcher/archive/CoderGraph.h"
#include "launcher/archive/FolderStream.h"

// One 7z archive opened with the LZMA SDK's reader: its item table, and its folders decoded
// as streams. Tables come from the process heap and are released by the destructor.
class ArchiveReader : public PackedInput {
 public:
  ArchiveReader();
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The file is opened for reading with read sharing only. Zero when it is open and its
  // tables read; otherwise the SDK's result, or -1 when the file cannot be opened (the
  // system's error code stays the last error).
  int Open(const char* path);

  std::uint32_t ItemCount() const { return archive_.NumFiles; }
  std::uint32_t FolderCount() const { return archive_.db.NumFolders; }
  bool IsDirectory(std::uint32_t index) const { return SzArEx_IsDir(&archive_, index) != 0; }
  // The stored name as UTF-16; false when the archive stores no names.
  bool ItemName(std::uint32_t index, std::wstring& name) const;
  std::uint64_t ItemSize(std::uint32_t index) const { return SzArEx_GetFileSize(&archive_, index); }
  // The folder holding the item's data, or kNoFolder for an item without data.
  std::uint32_t ItemFolder(std::uint32_t index) const { return archive_.FileToFolder[index]; }
  bool ItemCrc(std::uint32_t index, std::uint32_t& crc) const;
  bool FolderCrc(std::uint32_t folder, std::uint32_t& crc) const;

  GraphCheck FolderGraph(std::uint32_t folder, CoderGraph& graph) const;
  // Starts decoding `folder`; the stream reads this archive's file.
  DecodeStatus OpenFolder(std::uint32_t folder, const CoderGraph& graph, FolderStream& stream);

  bool ReadAt(std::uint64_t offset, unsigned char* data, std::size_t size) override;

  static constexpr std::uint32_t kNoFolder = 0xFFFFFFFF;

 private:
  CFileInStream file_;
  CLookToRead2 look_;
  CSzArEx archive_;
  bool archiveOpen_ = false;
};
