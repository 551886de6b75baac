#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/archive/ExtractionFailure.h"
#include "launcher/archive/FolderMaker_win.h"
#include "launcher/archive/StagedFile_win.h"
#include "winlib/Handles_win.h"

// One item of a checked archive, as it will be put on disk.
struct PlannedItem {
  std::wstring destination;  // full path, plain form
  bool isDirectory = false;
  std::uint64_t size = 0;
};

// Puts the items of one extraction on disk on threads of their own, in archive order, so
// that decoding goes on while the system makes folders and creates, writes, closes and
// moves files: one thread opens the next files (under Wine each open costs directory scans
// and round trips to its server) while the other writes, closes and moves the ones before.
// Decoded bytes pass through a fixed ring, so memory does not grow with the files. The
// decoding side says what to do; the first failure in archive order stops it, and the
// decoding side learns of it at its next call. A file opened ahead of a failure is deleted;
// a folder is made only once everything before its first item is done, so a failure leaves
// no folder of a later item. A stop ends the writing at once (kind Stopped): what was handed
// over and is not yet in place, the file being written included, is dropped.
class ItemWriter {
 public:
  ItemWriter(const std::wstring& target, const std::vector<PlannedItem>& items, const std::atomic<bool>* stop);
  ~ItemWriter();
  ItemWriter(const ItemWriter&) = delete;
  ItemWriter& operator=(const ItemWriter&) = delete;

  // False (with the failure recorded) when the thread or the ring cannot be had.
  bool Start(ExtractionFailure& failure);

  // The decoding side. Each returns false (or null) once the writing side has failed.
  bool BeginItem(std::uint32_t index);
  // Room for the next `size` bytes (at most kPieceBytes) of the item begun last.
  unsigned char* Reserve(std::size_t size);
  void Commit(std::size_t size);
  // `whole`: every byte came and the checksum matched; otherwise the file is dropped.
  void EndItem(bool whole);

  // Waits until everything handed over is done and removes the staging folder. False with
  // `failure` replaced by the writing side's when that side failed.
  bool Finish(ExtractionFailure& failure);

  static constexpr std::size_t kPieceBytes = 1 << 20;

 private:
  enum class Kind { Item, Data, End };
  struct Command {
    Kind kind = Kind::Item;
    std::uint32_t index = 0;
    std::size_t offset = 0;  // Data: where its bytes lie in the ring
    std::size_t size = 0;
    std::uint64_t end = 0;  // Data: the ring position just after them
    bool whole = false;
  };

  static DWORD WINAPI WriterMain(void* writer);
  static DWORD WINAPI OpenerMain(void* writer);
  void Push(const Command& command);
  void Serve();
  bool Carry(const Command& command);
  void OpenAhead();
  bool Stopped() const;
  // The item's folders and, for a file, the file it is written to (null for a folder).
  bool OpenItem(std::uint32_t index, std::unique_ptr<StagedFile>& file);

  const std::vector<PlannedItem>& items_;
  const std::atomic<bool>* stop_;
  // What the files from each item on still hold, for a full disk's message.
  std::vector<std::uint64_t> bytesFrom_;
  // Used by the writing thread only.
  ExtractionFailure failure_;
  std::unique_ptr<StagedFile> file_;
  bool writingFailed_ = false;
  // Used by the opening thread only.
  ExtractionFailure openFailure_;
  FolderMaker folders_;
  StagingFolders staging_;

  // Shared, guarded by lock_.
  winlib::CriticalSection lock_;
  CONDITION_VARIABLE commandReady_;
  CONDITION_VARIABLE roomReady_;
  CONDITION_VARIABLE itemOpened_;
  std::vector<Command> commands_;
  std::vector<std::unique_ptr<StagedFile>> opened_;  // by command position
  std::uint64_t commandsPushed_ = 0;
  std::uint64_t commandsDone_ = 0;
  std::uint64_t openNext_ = 0;  // the first command the opening thread has not looked at
  unsigned filesAhead_ = 0;     // opened and not yet taken by the writing thread
  bool openFailed_ = false;     // at position openNext_, with openFailure_
  std::uint64_t ringFreed_ = 0;
  bool finishing_ = false;
  bool failed_ = false;

  // Used by the decoding side only.
  std::vector<unsigned char> ring_;
  std::uint64_t ringFilled_ = 0;
  std::uint64_t reserved_ = 0;
  std::uint32_t currentIndex_ = 0;
  winlib::UniqueKernelHandle thread_;
  winlib::UniqueKernelHandle opener_;
};
