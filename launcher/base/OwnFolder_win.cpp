/*
 * OwnFolder checks a path first by its attributes, then by a handle on the folder itself, and
 * classifies it as missing, real, a link or unusable; it keeps that handle only for a real folder.
 * Make builds on Open: it removes a link in the way, creates a missing folder, and opens again
 * after each step, so the state it returns describes what is there at the end.
 */
#include "launcher/base/OwnFolder_win.h"

#include <windows.h>

#include "launcher/base/ItemPaths.h"
#include "launcher/base/Trace_win.h"

namespace {

// Drops closing backslashes but keeps at least three characters, so a root such as "C:\" is left
// whole.
std::wstring WithoutClosingSeparator(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

OwnFolder::State OwnFolder::Open(const std::wstring& path) {
  // Any earlier handle is let go first, so every return other than Real leaves the object holding
  // nothing.
  handle_.Reset();
  const std::wstring system = LongPathForm(WithoutClosingSeparator(path));
  DWORD attributes = ::GetFileAttributesW(system.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? State::Missing : State::Unusable;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return State::Link;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return State::Unusable;
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a directory, and FILE_FLAG_OPEN_REPARSE_POINT
  // opens a link itself instead of its target; the share mode leaves out delete.
  handle_.Reset(::CreateFileW(system.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  if (!handle_ || !::GetFileInformationByHandle(handle_.Get(), &information)) {
    handle_.Reset();
    return State::Unusable;
  }
  // The name may have been swapped for a link since it was looked at: the handle says what
  // it holds.
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    handle_.Reset();
    return State::Link;
  }
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    handle_.Reset();
    return State::Unusable;
  }
  return State::Real;
}

OwnFolder::State OwnFolder::Make(const std::wstring& path) {
  const std::wstring system = LongPathForm(WithoutClosingSeparator(path));
  State state = Open(path);
  if (state == State::Link) {
    // Removing a junction or a symbolic link to a folder removes the link alone.
    ::SetLastError(0);
    TraceFailure("a link in place of the launcher's folder, not followed", system.c_str());
    if (!::RemoveDirectoryW(system.c_str())) TraceFailure("RemoveDirectoryW", system.c_str());
    state = Open(path);
  }
  if (state == State::Missing) {
    // ERROR_ALREADY_EXISTS means something appeared meanwhile; the Open that follows decides what
    // it is.
    if (!::CreateDirectoryW(system.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      TraceFailure("CreateDirectoryW", system.c_str());
    }
    state = Open(path);
  }
  // Can still be Link or Missing when removal or creation failed; those failures are traced.
  return state;
}
