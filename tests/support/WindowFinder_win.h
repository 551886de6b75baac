#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <functional>
#include <string>
#include <vector>

#include "winlib/Handles_win.h"

// Finds top-level windows the way a person at the screen would: by the process that shows
// them, then by what the caller sees in them. For the tests and the demo's watchers.

// Ids of the processes running from `imagePath` (compared without regard to case).
inline std::vector<DWORD> ProcessesOf(const std::wstring& imagePath) {
  std::vector<DWORD> ids;
  winlib::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
    winlib::UniqueKernelHandle p(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (p && ::QueryFullProcessImageNameW(p.Get(), 0, path, &size) && ::lstrcmpiW(path, imagePath.c_str()) == 0) {
      ids.push_back(entry.th32ProcessID);
    }
  }
  return ids;
}

inline std::wstring WindowTextOf(HWND hwnd) {
  wchar_t text[512] = {};
  ::GetWindowTextW(hwnd, text, 512);
  return text;
}

// A dialog box: the class message boxes are made of.
inline bool IsDialogBox(HWND hwnd) {
  wchar_t name[16] = {};
  return ::GetClassNameW(hwnd, name, 16) != 0 && std::wstring(name) == L"#32770";
}

struct TopLevelWindowSearch {
  const std::function<bool(DWORD)>& ofProcess;
  const std::function<bool(HWND)>& matches;
  HWND found;
};

inline BOOL CALLBACK MatchTopLevelWindow(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<TopLevelWindowSearch*>(lParam);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  if (!search->ofProcess(owner) || !search->matches(hwnd)) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// The first top-level window, in z order, of a process `ofProcess` accepts that `matches`
// accepts; null when there is none.
inline HWND FindTopLevelWindow(const std::function<bool(DWORD processId)>& ofProcess,
                               const std::function<bool(HWND)>& matches) {
  TopLevelWindowSearch search{ofProcess, matches, nullptr};
  ::EnumWindows(&MatchTopLevelWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline HWND FindTopLevelWindow(DWORD processId, const std::function<bool(HWND)>& matches) {
  return FindTopLevelWindow([processId](DWORD owner) { return owner == processId; }, matches);
}

// A message box the process shows.
inline HWND FindMessageBox(DWORD processId) {
  return FindTopLevelWindow(processId, [](HWND hwnd) { return ::IsWindowVisible(hwnd) && IsDialogBox(hwnd); });
}
