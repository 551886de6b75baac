#include "launcher/archive/StagedFile_win.h"

#include <windows.h>

#include <cstddef>
#include <utility>

#include "launcher/archive/ItemPaths.h"
#include "launcher/archive/SystemFailure_win.h"
#include "launcher/base/OpenFileRename_win.h"
#include "launcher/base/Trace_win.h"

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

StagingFolder::StagingFolder(std::wstring folder, ExtractionFailure& failure)
    : folder_(std::move(folder)),
      failure_(failure),
      serial_(static_cast<unsigned>(::GetCurrentThreadId() << 16) ^ ::GetTickCount()) {}

bool StagingFolder::Create(StagedFile& file, std::uint64_t bytesLeft) {
  std::wstring system = LongPathForm(folder_);
  if (!made_) {
    if (!::CreateDirectoryW(system.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return RecordSystemFailure(failure_, "CreateDirectoryW", folder_, ::GetLastError(), bytesLeft, false);
    }
    made_ = true;
  }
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
  return RecordSystemFailure(failure_, "CreateFileW", folder_, ::GetLastError(), bytesLeft, false);
}

void StagingFolder::Remove() {
  if (made_ && !::RemoveDirectoryW(LongPathForm(folder_).c_str())) TraceFailure("RemoveDirectoryW", folder_.c_str());
}
