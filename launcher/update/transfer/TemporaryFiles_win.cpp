#include "launcher/update/transfer/TemporaryFiles_win.h"

#include <windows.h>

#include "launcher/base/TemporaryNames.h"
#include "launcher/base/Trace_win.h"
#include "winlib/Handles_win.h"

namespace {

bool IsDotEntry(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

void DeleteLeftFile(const std::string& path) {
  // A read-only leftover would otherwise stay for ever.
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::DeleteFileA(path.c_str())) TraceFailure("DeleteFileA", path.c_str());
}

void RemovePartFiles(const std::string& folder) {
  WIN32_FIND_DATAA found;
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + "*" + kDownloadPartSuffix).c_str(), &found));
  if (!find) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // The pattern also matches longer suffixes through short names; the rule decides.
    if (IsDownloadPartName(found.cFileName)) DeleteLeftFile(folder + found.cFileName);
  } while (::FindNextFileA(find.Get(), &found));
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  {
    winlib::UniqueFindHandle find(::FindFirstFileA((folder + "\\*").c_str(), &found));
    if (find) {
      do {
        if (IsDotEntry(found.cFileName)) continue;
        std::string path = folder + "\\" + found.cFileName;
        // A link to a folder is removed, never followed: only what lies inside is ours.
        bool realFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (realFolder) {
          RemoveTree(path);
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          ::RemoveDirectoryA(path.c_str());
        } else {
          DeleteLeftFile(path);
        }
      } while (::FindNextFileA(find.Get(), &found));
    }
  }
  if (!::RemoveDirectoryA(folder.c_str())) TraceFailure("RemoveDirectoryA", folder.c_str());
}

}  // namespace

void RemoveLeftoverTemporaryFiles(const std::string& gameDirectory, const std::string& temporaryDirectory) {
  if (!gameDirectory.empty()) {
    RemovePartFiles(gameDirectory);
    std::string staging = gameDirectory + kExtractStagingFolder;
    DWORD attributes = ::GetFileAttributesA(staging.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) RemoveTree(staging);
  }
  if (!temporaryDirectory.empty()) RemovePartFiles(temporaryDirectory);
}
