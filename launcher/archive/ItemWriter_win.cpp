#include "launcher/archive/ItemWriter_win.h"

#include <new>

#include "launcher/base/Trace_win.h"

namespace {

// Four pieces in flight: enough to keep both sides busy, small beside a dictionary.
constexpr std::size_t kRingBytes = 4 * ItemWriter::kPieceBytes;
constexpr std::size_t kCommands = 4096;
// Files opened ahead of the one being written: enough to hide an open's round trips
// behind the writes of small files, few handles.
constexpr unsigned kFilesAhead = 16;

bool StartThread(winlib::UniqueKernelHandle& thread, LPTHREAD_START_ROUTINE main, void* writer,
                 ExtractionFailure& failure) {
  thread.Reset(::CreateThread(nullptr, 0, main, writer, 0, nullptr));
  if (thread) return true;
  unsigned long error = ::GetLastError();
  TraceFailure("CreateThread", "extraction writer");
  failure.kind = ExtractionFailureKind::Other;
  failure.systemError = error;
  return false;
}

}  // namespace

ItemWriter::ItemWriter(const std::wstring& target, const std::vector<PlannedItem>& items, const std::atomic<bool>* stop)
    : items_(items),
      stop_(stop),
      bytesFrom_(items.size() + 1, 0),
      folders_(openFailure_),
      staging_(target, openFailure_) {
  for (std::size_t index = items.size(); index-- > 0;) bytesFrom_[index] = bytesFrom_[index + 1] + items[index].size;
  ::InitializeConditionVariable(&commandReady_);
  ::InitializeConditionVariable(&roomReady_);
  ::InitializeConditionVariable(&itemOpened_);
}

ItemWriter::~ItemWriter() {
  ExtractionFailure ignored;
  Finish(ignored);
}

bool ItemWriter::Start(ExtractionFailure& failure) {
  ring_.resize(kRingBytes);
  commands_.resize(kCommands);
  opened_.resize(kCommands);
  if (!StartThread(thread_, WriterMain, this, failure)) return false;
  if (StartThread(opener_, OpenerMain, this, failure)) return true;
  ExtractionFailure ignored;
  Finish(ignored);
  return false;
}

DWORD WINAPI ItemWriter::WriterMain(void* writer) {
  static_cast<ItemWriter*>(writer)->Serve();
  return 0;
}

DWORD WINAPI ItemWriter::OpenerMain(void* writer) {
  static_cast<ItemWriter*>(writer)->OpenAhead();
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
  ::WakeAllConditionVariable(&commandReady_);
}

bool ItemWriter::Finish(ExtractionFailure& failure) {
  if (!thread_ && !opener_) return true;
  {
    winlib::Lock lock(lock_);
    finishing_ = true;
    ::WakeAllConditionVariable(&commandReady_);
  }
  if (thread_) ::WaitForSingleObject(thread_.Get(), INFINITE);
  if (opener_) ::WaitForSingleObject(opener_.Get(), INFINITE);
  thread_.Reset();
  opener_.Reset();
  // Files opened ahead of a failure or a stop are deleted before their folder goes.
  for (std::unique_ptr<StagedFile>& file : opened_) file.reset();
  staging_.Remove();
  if (!writingFailed_) return true;
  failure = failure_;
  return false;
}

void ItemWriter::Serve() {
  for (;;) {
    Command command;
    std::unique_ptr<StagedFile> opened;
    bool openFailed = false;
    {
      winlib::Lock lock(lock_);
      while (commandsDone_ == commandsPushed_ && !finishing_) {
        ::SleepConditionVariableCS(&commandReady_, lock_.Native(), INFINITE);
      }
      if (commandsDone_ == commandsPushed_) break;
      command = commands_[commandsDone_ % kCommands];
      if (command.kind == Kind::Item && !writingFailed_) {
        while (openNext_ <= commandsDone_ && !openFailed_ && !Stopped()) {
          ::SleepConditionVariableCS(&itemOpened_, lock_.Native(), INFINITE);
        }
        if (openNext_ > commandsDone_) {
          opened = std::move(opened_[commandsDone_ % kCommands]);
          if (opened) --filesAhead_;
        } else {
          // The opening side failed at this item, or stopped before it.
          openFailed = openFailed_;
        }
      }
    }
    // Once stopped, nothing more is put in place, however far the decoding side got.
    if (!writingFailed_ && Stopped()) {
      failure_ = ExtractionFailure();
      failure_.kind = ExtractionFailureKind::Stopped;
      failure_.path = items_[command.index].destination;
      writingFailed_ = true;
      file_.reset();
    }
    if (!writingFailed_) {
      bool carried = true;
      if (command.kind != Kind::Item) {
        carried = Carry(command);
      } else if (openFailed) {
        // Every item before it is in place: the opening side's failure is the run's.
        failure_ = openFailure_;
        carried = false;
      } else {
        file_ = std::move(opened);
      }
      if (!carried) {
        writingFailed_ = true;
        file_.reset();
      }
    }
    opened.reset();
    winlib::Lock lock(lock_);
    ++commandsDone_;
    if (command.kind == Kind::Data) ringFreed_ = command.end;
    failed_ = writingFailed_;
    ::WakeAllConditionVariable(&roomReady_);
    ::WakeAllConditionVariable(&commandReady_);
  }
  // A file begun but never ended (the decoding side stopped) is dropped.
  file_.reset();
}

bool ItemWriter::Carry(const Command& command) {
  const PlannedItem& item = items_[command.index];
  switch (command.kind) {
    case Kind::Item:
      return true;
    case Kind::Data:
      return !file_ ||
             file_->Write(ring_.data() + command.offset, command.size, item.destination, bytesFrom_[command.index]);
    case Kind::End:
      if (!file_) return true;
      if (command.whole && !file_->PutInPlace(item.destination, bytesFrom_[command.index])) return false;
      file_.reset();
      return true;
  }
  return true;
}

bool ItemWriter::Stopped() const { return stop_ != nullptr && stop_->load(); }

void ItemWriter::OpenAhead() {
  for (;;) {
    std::uint64_t position = 0;
    std::uint32_t index = 0;
    {
      winlib::Lock lock(lock_);
      for (;;) {
        if (failed_ || openFailed_) return;
        if (Stopped()) {
          ::WakeAllConditionVariable(&itemOpened_);
          return;
        }
        // Whatever the writing side has passed was no item, or one already opened.
        if (openNext_ < commandsDone_) openNext_ = commandsDone_;
        while (openNext_ < commandsPushed_ && commands_[openNext_ % kCommands].kind != Kind::Item) ++openNext_;
        if (openNext_ < commandsPushed_ && filesAhead_ < kFilesAhead) {
          index = commands_[openNext_ % kCommands].index;
          // A folder is made only once everything before it is done: a run that fails
          // before this item leaves no folder of it behind.
          if (folders_.KnowsFoldersOf(items_[index].destination) || commandsDone_ == openNext_) break;
        } else if (openNext_ == commandsPushed_ && finishing_) {
          return;
        }
        ::SleepConditionVariableCS(&commandReady_, lock_.Native(), INFINITE);
      }
      position = openNext_;
    }
    std::unique_ptr<StagedFile> file;
    bool opened = OpenItem(index, file);
    winlib::Lock lock(lock_);
    if (!opened) {
      openFailed_ = true;
    } else {
      if (file) ++filesAhead_;
      opened_[position % kCommands] = std::move(file);
      ++openNext_;
    }
    ::WakeAllConditionVariable(&itemOpened_);
  }
}

bool ItemWriter::OpenItem(std::uint32_t index, std::unique_ptr<StagedFile>& file) {
  const PlannedItem& item = items_[index];
  if (!folders_.MakeFoldersOf(item.destination, bytesFrom_[index])) return false;
  if (item.isDirectory) return true;
  // Written and put in place by the writing side, which records what fails there.
  file.reset(new (std::nothrow) StagedFile(failure_));
  if (!file) {
    openFailure_.kind = ExtractionFailureKind::Other;
    openFailure_.path = item.destination;
    openFailure_.systemError = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  if (folders_.MadeFolderOf(item.destination) && file->CreateInPlace(item.destination)) return true;
  return StagedFile::DestinationReplaceable(item.destination, openFailure_) &&
         staging_.Create(*file, item.destination, bytesFrom_[index]);
}
