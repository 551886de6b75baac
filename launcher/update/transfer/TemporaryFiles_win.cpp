#include "launcher/update/transfer/TemporaryFiles_win.h"

#include <windows.h>

#include <vector>

#include "launcher/base/ItemPaths.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/base/Trace_win.h"
#include "winlib/AnsiText_win.h"
#include "winlib/Handles_win.h"
#include "winlib/Utf8Text_win.h"

namespace {

// A ledger lists a few folders; anything larger is not one.
constexpr LONGLONG kLedgerMaxBytes = 1 << 20;

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(LongPathForm(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void DeleteLeftFile(const std::wstring& path) {
  std::wstring system = LongPathForm(path);
  // A read-only leftover would otherwise stay for ever.
  ::SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::DeleteFileW(system.c_str())) TraceFailure("DeleteFileW", path.c_str());
}

// Files of `folder` matching `pattern` whose names `wanted` accepts: the pattern also matches
// through short names, so the rule decides.
void RemoveFiles(const std::string& folder, const char* pattern, bool (*wanted)(const std::string&)) {
  WIN32_FIND_DATAA found;
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + pattern).c_str(), &found));
  if (!find) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (wanted(found.cFileName)) DeleteLeftFile(winlib::WideFromAnsi(folder + found.cFileName));
  } while (::FindNextFileA(find.Get(), &found));
}

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  {
    winlib::UniqueFindHandle find(::FindFirstFileW(LongPathForm(folder + L"\\*").c_str(), &found));
    if (find) {
      do {
        if (IsDotEntry(found.cFileName)) continue;
        std::wstring path = folder + L"\\" + found.cFileName;
        // A link to a folder is removed, never followed: only what lies inside is ours.
        bool realFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (realFolder) {
          RemoveTree(path);
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          ::RemoveDirectoryW(LongPathForm(path).c_str());
        } else {
          DeleteLeftFile(path);
        }
      } while (::FindNextFileW(find.Get(), &found));
    }
  }
  if (!::RemoveDirectoryW(LongPathForm(folder).c_str())) TraceFailure("RemoveDirectoryW", folder.c_str());
}

// The staging folders a run made on other volumes, as its ledger lists them (without their
// closing "\"). Only folders of the staging folder's name are taken: the ledger is a file
// anyone could have written.
std::vector<std::wstring> LedgerFolders(const std::wstring& staging) {
  std::vector<std::wstring> folders;
  std::wstring ledger = staging + L"\\" + winlib::WideFromAnsi(kStagingLedgerName);
  winlib::UniqueFileHandle file(::CreateFileW(LongPathForm(ledger).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart > kLedgerMaxBytes) return folders;
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!text.empty() &&
      (!::ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size())) {
    return folders;
  }
  const std::wstring ending = L"\\" + winlib::WideFromAnsi(kExtractStagingFolder) + L"\\";
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::wstring line = winlib::WideFromUtf8(text.substr(start, end - start));
    if (line.empty()) continue;
    if (line.size() <= ending.size() || line.compare(line.size() - ending.size(), ending.size(), ending) != 0) continue;
    folders.push_back(line.substr(0, line.size() - 1));
  }
  return folders;
}

}  // namespace

void RemoveLeftoverTemporaryFiles(const std::string& gameDirectory, const std::string& temporaryDirectory) {
  if (!gameDirectory.empty()) {
    RemoveFiles(gameDirectory, "*.ltpart", [](const std::string& name) { return IsDownloadPartName(name); });
    RemoveFiles(gameDirectory, "ltu*.tmp", [](const std::string& name) { return IsSelfUpdateCopyName(name); });
    std::wstring staging = winlib::WideFromAnsi(gameDirectory + kExtractStagingFolder);
    if (IsFolder(staging)) {
      // The other volumes' folders first: the ledger naming them lies in this one.
      for (const std::wstring& other : LedgerFolders(staging)) {
        if (IsFolder(other)) RemoveTree(other);
      }
      RemoveTree(staging);
    }
  }
  if (!temporaryDirectory.empty()) {
    RemoveFiles(temporaryDirectory, "*.ltpart", [](const std::string& name) { return IsDownloadPartName(name); });
  }
}
