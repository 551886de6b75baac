/*
 * Creates the folders along a file's path, keeping two sets of folder paths: `known_` holds every
 * folder created or found already there, and `made_` holds only those this object created.
 * KnowsFoldersOf and MadeFolderOf look up just the path's immediate parent.
 */
#include "launcher/archive/FolderMaker_win.h"

#include <windows.h>

#include "launcher/base/ItemPaths.h"
#include "launcher/archive/SystemFailure_win.h"

bool FolderMaker::KnowsFoldersOf(const std::wstring& path) const {
  // A path without "\" has no folder to make.
  std::size_t parentEnd = path.rfind(L'\\');
  return parentEnd == std::wstring::npos || known_.count(path.substr(0, parentEnd)) != 0;
}

bool FolderMaker::MakeFoldersOf(const std::wstring& path, std::uint64_t bytesLeft) {
  if (KnowsFoldersOf(path)) return true;
  for (std::size_t end : FolderPrefixEnds(path)) {
    std::wstring folder = path.substr(0, end);
    if (known_.count(folder) != 0) continue;
    std::wstring system = LongPathForm(folder);
    if (::CreateDirectoryW(system.c_str(), nullptr)) {
      made_.insert(folder);
    } else {
      DWORD error = ::GetLastError();
      // Existing folders answer "already exists", or "access denied" where the user may not
      // create in their parent; either way an existing folder is what we need.
      DWORD attributes = ::GetFileAttributesW(system.c_str());
      // Only a path that now exists as a directory counts as success. A missing path or a file in
      // the way is recorded as the failure.
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return RecordSystemFailure(failure_, "CreateDirectoryW", folder, error, bytesLeft, false);
      }
    }
    // Recorded whether created or found, so later prefixes and the check at the top skip it
    // without a system call.
    known_.insert(folder);
  }
  return true;
}

bool FolderMaker::MadeFolderOf(const std::wstring& path) const {
  std::size_t parentEnd = path.rfind(L'\\');
  return parentEnd != std::wstring::npos && made_.count(path.substr(0, parentEnd)) != 0;
}
