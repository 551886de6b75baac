#include "launcher/archive/StagedFile_win.h"

#include <windows.h>

#include <cstddef>
#include <utility>

#include "launcher/archive/SystemFailure_win.h"
#include "launcher/base/ItemPaths.h"
#include "launcher/base/OpenFileRename_win.h"
#include "launcher/base/StagingLedger.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/base/Trace_win.h"
#include "winlib/AnsiText_win.h"
#include "winlib/Utf8Text_win.h"

namespace {

constexpr DWORD kWritePieceBytes = 4 * 1024 * 1024;
constexpr int kTemporaryNameTries = 16;

}  // namespace

StagedFile::~StagedFile() {
  // The handle first: a file still open cannot be deleted.
  handle_.Reset();
  if (!path_.empty() && !::DeleteFileW(path_.c_str())) TraceFailure("DeleteFileW", path_.c_str());
}

bool StagedFile::DestinationReplaceable(const std::wstring& destination, ExtractionFailure& failure) {
  std::wstring system = LongPathForm(destination);
  DWORD attributes = ::GetFileAttributesW(system.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return RecordSystemFailure(failure, "folder in place of a file", destination, ERROR_DIRECTORY, 0, false);
  }
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
    return RecordSystemFailure(failure, "read-only, hidden or system file", destination, ERROR_ACCESS_DENIED, 0, true);
  }
  // A file another program holds open is refused by the rename that replaces it.
  return true;
}

bool StagedFile::CreateInPlace(const std::wstring& destination) {
  std::wstring system = LongPathForm(destination);
  // No sharing: nobody reads the file before it is whole.
  handle_.Reset(::CreateFileW(system.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle_) return false;
  path_ = std::move(system);
  inPlace_ = true;
  return true;
}

bool StagedFile::Write(const unsigned char* data, std::size_t size, const std::wstring& destination,
                       std::uint64_t bytesLeft) {
  while (size != 0) {
    DWORD piece = size < kWritePieceBytes ? static_cast<DWORD>(size) : kWritePieceBytes;
    DWORD written = 0;
    if (!::WriteFile(handle_.Get(), data, piece, &written, nullptr)) {
      return RecordSystemFailure(failure_, "WriteFile", destination, ::GetLastError(), bytesLeft, false);
    }
    if (written == 0)
      return RecordSystemFailure(failure_, "WriteFile", destination, ERROR_WRITE_FAULT, bytesLeft, false);
    data += written;
    size -= written;
  }
  return true;
}

bool StagedFile::PutInPlace(const std::wstring& destination, std::uint64_t bytesLeft) {
  bool moveByName = false;
  if (!inPlace_) {
    // Through its own handle where the system allows it: a move by name opens the file once
    // more. Systems that refuse it get the move by name.
    if (RenameOpenFile(handle_.Get(), LongPathForm(destination))) {
      path_.clear();  // the staged name is gone
    } else {
      moveByName = true;
    }
  }
  if (!::CloseHandle(handle_.Release())) {
    return RecordSystemFailure(failure_, "CloseHandle", destination, ::GetLastError(), bytesLeft, false);
  }
  if (moveByName && !::MoveFileExW(path_.c_str(), LongPathForm(destination).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return RecordSystemFailure(failure_, "MoveFileExW", destination, ::GetLastError(), bytesLeft, true);
  }
  path_.clear();
  return true;
}

StagingFolders::StagingFolders(std::wstring target, ExtractionFailure& failure)
    : target_(std::move(target)),
      failure_(failure),
      serial_(static_cast<unsigned>(::GetCurrentThreadId() << 16) ^ ::GetTickCount()) {
  while (!target_.empty() && target_.back() == L'\\') target_.pop_back();
  unsigned long volume = 0;
  // A target whose volume cannot be told stages everything in its own folder.
  targetVolumeKnown_ = VolumeOf(target_, volume);
  folders_.push_back({ItemDestination(target_, winlib::WideFromAnsi(kExtractStagingFolder), true), volume, false, {}});
}

bool StagingFolders::VolumeOf(const std::wstring& folder, unsigned long& volume) {
  auto known = volumes_.find(folder);
  if (known != volumes_.end()) {
    volume = known->second;
    return true;
  }
  winlib::UniqueFileHandle handle(::CreateFileW(LongPathForm(folder).c_str(), FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  if (!handle || !::GetFileInformationByHandle(handle.Get(), &information)) return false;
  volume = information.dwVolumeSerialNumber;
  volumes_[folder] = volume;
  return true;
}

StagingFolders::Folder* StagingFolders::FolderFor(const std::wstring& folder, std::uint64_t bytesLeft) {
  Folder* main = &folders_[0];
  unsigned long volume = 0;
  if (!targetVolumeKnown_ || !VolumeOf(folder, volume) || volume == main->volume) {
    return Make(*main, bytesLeft) ? &folders_[0] : nullptr;
  }
  for (Folder& other : folders_) {
    if (other.volume == volume) return Make(other, bytesLeft) ? &other : nullptr;
  }
  // The topmost folder below the target that lies on that volume: the link into it.
  std::wstring root = folder;
  for (std::size_t end : FolderPrefixEnds(folder + L'\\')) {
    if (end <= target_.size()) continue;
    unsigned long prefixVolume = 0;
    if (VolumeOf(folder.substr(0, end), prefixVolume) && prefixVolume == volume) {
      root = folder.substr(0, end);
      break;
    }
  }
  std::wstring path = ItemDestination(root, winlib::WideFromAnsi(kExtractStagingFolder), true);
  // Listed before it is made: a run killed in between leaves nothing unlisted. A later start
  // takes only lines that name a staging folder below the target; any other could not be
  // removed then, so none is made.
  std::wstring accepted;
  if (!AcceptLedgerLine(path, target_, accepted)) {
    RecordSystemFailure(failure_, "staging folder outside the target", path, ERROR_CANT_ACCESS_FILE, bytesLeft, false);
    return nullptr;
  }
  if (!Make(folders_[0], bytesLeft) || !ListInLedger(path, bytesLeft)) return nullptr;
  folders_.push_back({path, volume, false, {}});
  return Make(folders_.back(), bytesLeft) ? &folders_.back() : nullptr;
}

bool StagingFolders::Make(Folder& folder, std::uint64_t bytesLeft) {
  if (folder.made) return true;
  if (!::CreateDirectoryW(LongPathForm(folder.path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return RecordSystemFailure(failure_, "CreateDirectoryW", folder.path, ::GetLastError(), bytesLeft, false);
  }
  // An existing one may be anything anyone put under its name.
  if (folder.hold.Open(folder.path) != OwnFolder::State::Real) {
    return RecordSystemFailure(failure_, "staging folder is a link or no folder", folder.path, ERROR_CANT_ACCESS_FILE,
                               bytesLeft, false);
  }
  folder.made = true;
  return true;
}

bool StagingFolders::ListInLedger(const std::wstring& path, std::uint64_t bytesLeft) {
  std::wstring ledger = folders_[0].path + winlib::WideFromAnsi(kStagingLedgerName);
  winlib::UniqueFileHandle file(::CreateFileW(LongPathForm(ledger).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return RecordSystemFailure(failure_, "CreateFileW", ledger, ::GetLastError(), bytesLeft, false);
  std::string line = winlib::Utf8FromWide(path) + "\r\n";
  DWORD written = 0;
  if (!::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    return RecordSystemFailure(failure_, "WriteFile", ledger, ::GetLastError(), bytesLeft, false);
  }
  return true;
}

bool StagingFolders::Create(StagedFile& file, const std::wstring& destination, std::uint64_t bytesLeft) {
  std::size_t slash = destination.rfind(L'\\');
  Folder* folder = FolderFor(slash == std::wstring::npos ? target_ : destination.substr(0, slash), bytesLeft);
  if (folder == nullptr) return false;
  std::wstring system = LongPathForm(folder->path);
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt, ++serial_) {
    wchar_t name[16];
    std::swprintf(name, sizeof name / sizeof name[0], L"%08x.tmp", serial_);
    std::wstring path = system + name;
    // CREATE_NEW: a file another run is writing is never touched.
    file.handle_.Reset(
        ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle_) {
      file.path_ = path;
      ++serial_;
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return RecordSystemFailure(failure_, "CreateFileW", folder->path, ::GetLastError(), bytesLeft, false);
}

void StagingFolders::Remove() {
  // The other volumes' first: the ledger that lists them goes only once they are gone.
  bool othersGone = true;
  for (Folder& folder : folders_) folder.hold.Release();
  for (std::size_t i = folders_.size(); i-- > 1;) {
    if (folders_[i].made && !::RemoveDirectoryW(LongPathForm(folders_[i].path).c_str())) {
      TraceFailure("RemoveDirectoryW", folders_[i].path.c_str());
      othersGone = false;
    }
  }
  Folder& main = folders_[0];
  if (!main.made) return;
  if (othersGone && folders_.size() > 1) {
    ::DeleteFileW(LongPathForm(main.path + winlib::WideFromAnsi(kStagingLedgerName)).c_str());
  }
  if (!::RemoveDirectoryW(LongPathForm(main.path).c_str())) TraceFailure("RemoveDirectoryW", main.path.c_str());
}
