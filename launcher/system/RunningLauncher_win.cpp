/*
 * Detects another launcher instance by comparing each process's full image path with the given
 * path. It then searches the top-level windows of the matching processes for one with the given
 * title and brings that window forward. The ids collected first reach the window callback through
 * a WindowSearch passed as the enumeration parameter, and the callback writes its result back into
 * it.
 */
#include "launcher/system/RunningLauncher_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <vector>

#include "launcher/base/Trace_win.h"
#include "winlib/Handles_win.h"

namespace {

std::vector<DWORD> ProcessesStartedFrom(const std::string& executablePath) {
  std::vector<DWORD> ids;
  winlib::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    TraceFailure("CreateToolhelp32Snapshot", executablePath.c_str());
    return ids;
  }
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = ::Process32First(snapshot.Get(), &entry); more; more = ::Process32Next(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == self) continue;
    // Limited query access is enough to read the image name; a process that refuses even that is
    // skipped and never counts as a match.
    winlib::UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process) continue;
    char path[MAX_PATH + 1] = {};
    DWORD size = sizeof path;
    // The size is passed in and out, and the names are compared without regard to case.
    if (::QueryFullProcessImageNameA(process.Get(), 0, path, &size) && ::lstrcmpiA(path, executablePath.c_str()) == 0) {
      ids.push_back(entry.th32ProcessID);
    }
  }
  return ids;
}

// State shared with the enumeration callback; found stays null until a window matches.
struct WindowSearch {
  const std::vector<DWORD>* processes;
  const char* title;
  HWND found;
};

BOOL CALLBACK MatchLauncherWindow(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<WindowSearch*>(lParam);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  bool ours = false;
  for (DWORD id : *search->processes) ours = ours || id == owner;
  // Owned windows such as dialogs are skipped, so only unowned top-level windows of the matching
  // processes are considered.
  if (!ours || ::GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  // A title longer than 63 bytes is cut here and so can never equal a longer windowTitle.
  char text[64] = {};
  ::GetWindowTextA(window, text, sizeof text);
  if (std::strcmp(text, search->title) != 0) return TRUE;
  search->found = window;
  // Returning FALSE stops EnumWindows at the first match.
  return FALSE;
}

}  // namespace

bool BringRunningLauncherToFront(const std::string& executablePath, const char* windowTitle) {
  std::vector<DWORD> processes = ProcessesStartedFrom(executablePath);
  // No other instance is running, so the caller is told to carry on.
  if (processes.empty()) return false;
  WindowSearch search{&processes, windowTitle != nullptr ? windowTitle : "", nullptr};
  ::EnumWindows(&MatchLauncherWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found != nullptr && ::IsWindowVisible(search.found)) {
    if (::IsIconic(search.found)) ::ShowWindow(search.found, SW_RESTORE);
    if (!::SetForegroundWindow(search.found)) TraceFailure("SetForegroundWindow", executablePath.c_str());
  }
  return true;
}
