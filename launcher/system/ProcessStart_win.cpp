/*
 * Starts other programs in one of three ways: directly, with a built command line and the
 * program's folder as working directory; through the shell's "runas" verb; or hidden, through the
 * system folder's command processor. Each call logs a failure through the trace and keeps no
 * handle to the child. No call waits for the child or controls it afterwards.
 */
#include "launcher/system/ProcessStart_win.h"

#include <windows.h>
#include <shellapi.h>

#include "launcher/base/Trace_win.h"
#include "launcher/system/CommandLine.h"
#include "winlib/Handles_win.h"

#ifndef _WIN64
// The sizes the start and elevation structures have in the 32-bit build players get.
static_assert(sizeof(STARTUPINFOA) == 68, "STARTUPINFOA is 68 bytes in a 32-bit program");
static_assert(sizeof(SHELLEXECUTEINFOA) == 60, "SHELLEXECUTEINFOA is 60 bytes in a 32-bit program");
#endif

bool StartProcess(const std::string& programPath, const std::vector<std::string>& arguments, unsigned short show,
                  unsigned long* processId) {
  // CreateProcessA may write into its command-line buffer, so it gets the string's own modifiable
  // storage rather than c_str().
  std::string commandLine = BuildProcessCommandLine(programPath, arguments);
  std::string directory = WorkingDirectoryOf(programPath);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = show;
  PROCESS_INFORMATION pi{};
  // The application name is null, so the program to run is taken from the first token of the
  // command line.
  if (!::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &si, &pi)) {
    TraceFailure("CreateProcessA", programPath.c_str());
    return false;
  }
  // The handle owners close both handles at scope end; closing them does not stop the child.
  winlib::UniqueKernelHandle process(pi.hProcess);
  winlib::UniqueKernelHandle thread(pi.hThread);
  // The id is written only on success, and only when the caller asked for it.
  if (processId != nullptr) *processId = pi.dwProcessId;
  return true;
}

bool StartElevated(const std::string& programPath, const char* parameters) {
  std::string directory = WorkingDirectoryOf(programPath);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.lpVerb = "runas";
  info.lpFile = programPath.c_str();
  info.lpParameters = parameters;
  // An empty folder is passed here as an empty string, whereas StartProcess passes null in that
  // case.
  info.lpDirectory = directory.c_str();
  info.nShow = SW_SHOW;
  // No mask flags are set, so no process handle comes back and nothing is left to close.
  if (!::ShellExecuteExA(&info)) {
    TraceFailure("ShellExecuteExA", programPath.c_str());
    return false;
  }
  return true;
}

bool RunHiddenCommand(const char* program, const char* arguments) {
  if (program == nullptr) return false;
  std::string commandLine = BuildHiddenCommandLine(program, arguments != nullptr ? arguments : "");
  ::OutputDebugStringA(commandLine.c_str());
  // By full path: a search for "cmd.exe" starts in the launcher's own folder, where anyone
  // could have put a program of that name.
  char systemFolder[MAX_PATH] = {};
  UINT length = ::GetSystemDirectoryA(systemFolder, MAX_PATH);
  // A length at or above the buffer size means the folder did not fit; rather than run a cut path,
  // the call fails.
  if (length == 0 || length >= MAX_PATH) {
    TraceFailure("GetSystemDirectoryA", program);
    return false;
  }
  std::string processor = std::string(systemFolder) + "\\cmd.exe";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // The TRUE argument lets the command processor inherit the launcher's inheritable handles, and
  // it starts in the launcher's current directory.
  if (!::CreateProcessA(processor.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    TraceFailure("CreateProcessA", processor.c_str());
    return false;
  }
  winlib::UniqueKernelHandle process(pi.hProcess);
  winlib::UniqueKernelHandle thread(pi.hThread);
  return true;
}
