#include "launcher/archive/ItemWriter_win.h"

#include <new>

#include "launcher/base/Trace_win.h"

namespace {

// Four pieces in flight: enough to keep both sides busy, small beside a dictionary.
constexpr std::size_t kRingBytes = 4 * ItemWriter::kPieceBytes;
constexpr std::size_t kCommands = 4096;

}  // namespace

ItemWriter::ItemWriter(const std::wstring& target, const std::vector<PlannedItem>& items, std::uint64_t bytesToWrite)
    : items_(items), folders_(failure_), staging_(target, failure_), bytesLeft_(bytesToWrite) {
  ::InitializeConditionVariable(&commandReady_);
  ::InitializeConditionVariable(&roomReady_);
}

ItemWriter::~ItemWriter() {
  ExtractionFailure ignored;
  Finish(ignored);
}

bool ItemWriter::Start(ExtractionFailure& failure) {
  ring_.resize(kRingBytes);
  commands_.resize(kCommands);
  thread_.Reset(::CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
  if (thread_) return true;
  unsigned long error = ::GetLastError();
  TraceFailure("CreateThread", "extraction writer");
  failure.kind = ExtractionFailureKind::Other;
  failure.systemError = error;
  return false;
}

DWORD WINAPI ItemWriter::ThreadMain(void* writer) {
  static_cast<ItemWriter*>(writer)->Serve();
  return 0;
}

bool ItemWriter::BeginItem(std::uint32_t index) {
  currentIndex_ = index;
  Command command;
  command.kind = Kind::Item;
  command.index = index;
  Push(command);
  winlib::Lock lock(lock_);
  return !failed_;
}

unsigned char* ItemWriter::Reserve(std::size_t size) {
  std::size_t position = static_cast<std::size_t>(ringFilled_ % kRingBytes);
  // A piece never wraps: what is left at the ring's end is skipped.
  reserved_ = position + size > kRingBytes ? ringFilled_ + (kRingBytes - position) : ringFilled_;
  winlib::Lock lock(lock_);
  while (!failed_ && reserved_ + size - ringFreed_ > kRingBytes) {
    ::SleepConditionVariableCS(&roomReady_, lock_.Native(), INFINITE);
  }
  if (failed_) return nullptr;
  return ring_.data() + reserved_ % kRingBytes;
}

void ItemWriter::Commit(std::size_t size) {
  Command command;
  command.kind = Kind::Data;
  command.index = currentIndex_;
  command.offset = static_cast<std::size_t>(reserved_ % kRingBytes);
  command.size = size;
  command.end = reserved_ + size;
  ringFilled_ = command.end;
  Push(command);
}

void ItemWriter::EndItem(bool whole) {
  Command command;
  command.kind = Kind::End;
  command.index = currentIndex_;
  command.whole = whole;
  Push(command);
}

void ItemWriter::Push(const Command& command) {
  winlib::Lock lock(lock_);
  while (!failed_ && commandsPushed_ - commandsDone_ == kCommands) {
    ::SleepConditionVariableCS(&roomReady_, lock_.Native(), INFINITE);
  }
  if (failed_) return;
  commands_[commandsPushed_ % kCommands] = command;
  ++commandsPushed_;
  ::WakeConditionVariable(&commandReady_);
}

bool ItemWriter::Finish(ExtractionFailure& failure) {
  if (!thread_) return true;
  {
    winlib::Lock lock(lock_);
    finishing_ = true;
    ::WakeConditionVariable(&commandReady_);
  }
  ::WaitForSingleObject(thread_.Get(), INFINITE);
  thread_.Reset();
  staging_.Remove();
  if (!writingFailed_) return true;
  failure = failure_;
  return false;
}

void ItemWriter::Serve() {
  for (;;) {
    Command command;
    {
      winlib::Lock lock(lock_);
      while (commandsDone_ == commandsPushed_ && !finishing_) {
        ::SleepConditionVariableCS(&commandReady_, lock_.Native(), INFINITE);
      }
      if (commandsDone_ == commandsPushed_) break;
      command = commands_[commandsDone_ % kCommands];
    }
    if (!writingFailed_ && !Carry(command)) {
      writingFailed_ = true;
      file_.reset();
    }
    winlib::Lock lock(lock_);
    ++commandsDone_;
    if (command.kind == Kind::Data) ringFreed_ = command.end;
    failed_ = writingFailed_;
    ::WakeConditionVariable(&roomReady_);
  }
  // A file begun but never ended (the decoding side stopped) is dropped.
  file_.reset();
}

bool ItemWriter::Carry(const Command& command) {
  const PlannedItem& item = items_[command.index];
  switch (command.kind) {
    case Kind::Item:
      if (!folders_.MakeFoldersOf(item.destination, bytesLeft_)) return false;
      return item.isDirectory || OpenFileOf(item);
    case Kind::Data:
      return !file_ || file_->Write(ring_.data() + command.offset, command.size, item.destination, bytesLeft_);
    case Kind::End:
      if (!file_) return true;
      if (command.whole) {
        if (!file_->PutInPlace(item.destination, bytesLeft_)) return false;
        bytesLeft_ -= item.size;
      }
      file_.reset();
      return true;
  }
  return true;
}

bool ItemWriter::OpenFileOf(const PlannedItem& item) {
  file_.reset(new (std::nothrow) StagedFile(failure_));
  if (!file_) {
    failure_.kind = ExtractionFailureKind::Other;
    failure_.path = item.destination;
    failure_.systemError = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  if (folders_.MadeFolderOf(item.destination) && file_->CreateInPlace(item.destination)) return true;
  return StagedFile::DestinationReplaceable(item.destination, failure_) &&
         staging_.Create(*file_, item.destination, bytesLeft_);
}
