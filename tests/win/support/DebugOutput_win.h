#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "winlib/Handles_win.h"

// What a program writes to the debugger output (OutputDebugString), where the launcher's
// traces of silent failures go.

// Collects the texts this process writes (from any thread) while it lives:
// OutputDebugString raises an exception a vectored handler sees first.
class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
  std::vector<std::string> Texts() const;

 private:
  void* handler_;
};

// Starts a program as its debugger and collects what it writes there. The program runs on,
// no longer debugged, when the object goes.
class DebuggedProcess {
 public:
  DebuggedProcess() = default;
  ~DebuggedProcess();
  DebuggedProcess(const DebuggedProcess&) = delete;
  DebuggedProcess& operator=(const DebuggedProcess&) = delete;

  // Starts the program with no arguments, in its own folder.
  bool Start(const std::string& exePath);
  DWORD Id() const { return id_; }
  std::vector<std::string> Texts() const;
  // Waits until a text holds `part`; false when none did in time.
  bool WaitForText(const std::string& part, DWORD timeoutMs) const;

 private:
  static unsigned __stdcall Debug(void* self);
  void Collect(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info);

  std::string exePath_;
  DWORD id_ = 0;
  winlib::UniqueKernelHandle thread_;
  winlib::UniqueKernelHandle started_{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  volatile LONG stop_ = 0;
  mutable winlib::CriticalSection lock_;
  std::vector<std::string> texts_;
};
