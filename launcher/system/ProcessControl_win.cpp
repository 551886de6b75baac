/*
 * Finds processes by executable name in a system process snapshot. One shared walk serves three
 * uses: telling whether such a process runs, counting those other than the caller, and terminating
 * them. Each walk first enables the debug privilege on the caller's token, and a walk that cannot
 * start reads as no process found.
 */
#include "launcher/system/ProcessControl_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include "launcher/base/StartupRole.h"
#include "winlib/Handles_win.h"

#ifndef _WIN64
static_assert(sizeof(PROCESSENTRY32) == 296, "the ANSI process entry is 296 bytes in a 32-bit program");
#endif

bool EnablePrivilege(const char* name) {
  if (name == nullptr) return false;
  winlib::UniqueKernelHandle token;
  // The token needs adjust access to change the privilege; its handle wrapper closes it on every
  // return.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put())) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) return false;
  // Only the named privilege is enabled, and the previous state is not asked for, so it cannot be
  // restored afterwards.
  return ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
}

namespace {

// Calls `visit` with the id of every process of that name until it returns false.
// False when the walk could not be made at all.
template <typename Visit>
bool ForEachProcessNamed(const std::string& name, Visit visit) {
  // If the privilege cannot be enabled, no process is visited, so the callers report none running,
  // a count of zero, or nothing terminated.
  if (name.empty() || !EnablePrivilege("SeDebugPrivilege")) return false;
  winlib::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32First(snapshot.Get(), &entry); more; more = ::Process32Next(snapshot.Get(), &entry)) {
    // Only the executable's file name is compared, with ASCII case folding, not its full path.
    if (!EqualsIgnoreAsciiCase(entry.szExeFile, name)) continue;
    if (!visit(static_cast<unsigned long>(entry.th32ProcessID))) break;
  }
  return true;
}

}  // namespace

bool IsProcessRunning(const std::string& name, unsigned long processId) {
  bool found = false;
  ForEachProcessNamed(name, [&](unsigned long id) {
    // A processId of 0 matches the first process of the name; otherwise only that id matches.
    // Returning !found stops the walk at the first match.
    found = processId == 0 || id == processId;
    return !found;
  });
  return found;
}

int CountOtherProcesses(const std::string& name) {
  const unsigned long self = ::GetCurrentProcessId();
  int count = 0;
  ForEachProcessNamed(name, [&](unsigned long id) {
    // The caller's own process is never counted: two other instances running beside the caller
    // give 2.
    if (id != self) ++count;
    return true;
  });
  return count;
}

void TerminateOtherProcesses(const std::string& name) {
  const unsigned long self = ::GetCurrentProcessId();
  ForEachProcessNamed(name, [&](unsigned long id) {
    if (id == self) return true;
    winlib::UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
    // A process the system will not let us open (an elevated client) is left alone.
    if (process) ::TerminateProcess(process.Get(), 0);
    return true;
  });
}
