#include "launcher/update/transfer/TemporaryFiles_win.h"

#include <windows.h>

#include <vector>

#include "launcher/base/ItemPaths.h"
#include "launcher/base/OwnFolder_win.h"
#include "launcher/base/StagingLedger.h"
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

// Empties a folder held by `hold` and removes it. A link inside is removed, never followed:
// only what lies inside is the launcher's.
void RemoveTree(const std::wstring& folder, OwnFolder& hold) {
  WIN32_FIND_DATAW found;
  {
    winlib::UniqueFindHandle find(::FindFirstFileW(LongPathForm(folder + L"\\*").c_str(), &found));
    if (find) {
      do {
        if (IsDotEntry(found.cFileName)) continue;
        std::wstring path = folder + L"\\" + found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          DeleteLeftFile(path);
          continue;
        }
        OwnFolder inner;
        if (inner.Open(path) == OwnFolder::State::Real) {
          RemoveTree(path, inner);
        } else {
          ::RemoveDirectoryW(LongPathForm(path).c_str());
        }
      } while (::FindNextFileW(find.Get(), &found));
    }
  }
  hold.Release();
  if (!::RemoveDirectoryW(LongPathForm(folder).c_str())) TraceFailure("RemoveDirectoryW", folder.c_str());
}

void TraceIgnored(const char* why, const std::wstring& what) {
  ::SetLastError(0);
  TraceFailure(why, what.c_str());
}

// The staging folders a run made on other volumes, as its ledger lists them: only lines
// that name a staging folder below the game directory, on a local fixed drive. The ledger
// is a file anyone who can write the game directory could have written.
std::vector<std::wstring> LedgerFolders(const std::wstring& staging, const std::wstring& gameDirectory) {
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
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::wstring line = winlib::WideFromUtf8(text.substr(start, end - start));
    std::wstring folder;
    if (line.empty()) continue;
    if (!AcceptLedgerLine(line, gameDirectory, folder)) {
      TraceIgnored("staging ledger line not below the game directory, ignored", line);
    } else if (::GetDriveTypeW(folder.substr(0, 3).c_str()) != DRIVE_FIXED) {
      TraceIgnored("staging ledger line not on a local fixed drive, ignored", line);
    } else {
      folders.push_back(folder);
    }
  }
  return folders;
}

// The game directory as a full path with its closing backslash, as staging folders are named.
std::wstring FullFolderPath(const std::string& folder) {
  std::wstring wide = winlib::WideFromAnsi(folder);
  DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  DWORD length = ::GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
  full.resize(length < needed ? length : 0);
  if (full.empty()) return wide;
  if (full.back() != L'\\') full += L'\\';
  return full;
}

}  // namespace

void RemoveLeftoverTemporaryFiles(const std::string& gameDirectory, const std::string& temporaryDirectory) {
  if (!gameDirectory.empty()) {
    RemoveFiles(gameDirectory, "*.ltpart", [](const std::string& name) { return IsDownloadPartName(name); });
    RemoveFiles(gameDirectory, "ltu*.tmp", [](const std::string& name) { return IsSelfUpdateCopyName(name); });
    const std::wstring game = FullFolderPath(gameDirectory);
    const std::wstring staging = game + winlib::WideFromAnsi(kExtractStagingFolder);
    OwnFolder hold;
    switch (hold.Open(staging)) {
      case OwnFolder::State::Real:
        // The other volumes' folders first: the ledger naming them lies in this one.
        for (const std::wstring& other : LedgerFolders(staging, game)) {
          OwnFolder otherHold;
          OwnFolder::State state = otherHold.Open(other);
          if (state == OwnFolder::State::Real) {
            RemoveTree(other, otherHold);
          } else if (state == OwnFolder::State::Link) {
            TraceIgnored("staging folder of the ledger is a link, not followed", other);
          }
        }
        RemoveTree(staging, hold);
        break;
      case OwnFolder::State::Link:
        // Not the launcher's: the link goes (never what it leads to), and a later extraction
        // makes the folder anew.
        TraceIgnored("the staging folder is a link, not followed", staging);
        ::RemoveDirectoryW(LongPathForm(staging).c_str());
        break;
      default:
        break;
    }
  }
  if (!temporaryDirectory.empty()) {
    RemoveFiles(temporaryDirectory, "*.ltpart", [](const std::string& name) { return IsDownloadPartName(name); });
  }
}
