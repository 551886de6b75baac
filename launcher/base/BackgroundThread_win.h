#pragma once

#include <windows.h>

#include <atomic>

#include "winlib/Handles_win.h"

// The launcher's thread base: the thread runs `run` on the object. Created suspended so
// the id and handle are stored before the body can look at them, then resumed.
class BackgroundThread {
 public:
  BackgroundThread() = default;
  virtual ~BackgroundThread() = default;
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // The thread body; its result is the thread's exit code.
  virtual int run() { return -1; }
  virtual HANDLE handle() const { return thread_.Get(); }

  // Creates and resumes the thread; false when it could not be created.
  bool Begin();
  DWORD ThreadId() const { return threadId_; }

  void RequestStop() { stop_.store(true); }
  bool StopRequested() const { return stop_.load(); }
  bool HasEnded() const;
  // Waits up to `timeoutMs` for the thread to end; true when it has ended.
  bool WaitForEnd(DWORD timeoutMs) const;
  // Sets the stop flag and waits up to `timeoutMs`; true when the thread has ended. A thread
  // is never ended by force (it could die holding a lock the process still needs): when this
  // is false the thread still uses the object, which its owner must then leave alive for the
  // process's end to take.
  bool StopWithin(DWORD timeoutMs);

 private:
  static unsigned __stdcall ThreadProc(void* argument);

  winlib::UniqueKernelHandle thread_;
  unsigned threadId_ = 0;
  std::atomic<bool> stop_{false};
};

// Starts `proc(argument)` on a thread nobody waits for by handle: the thread holds its own
// reference to what it uses. False (traced as `who`'s) when it could not be created.
bool StartDetachedThread(unsigned(__stdcall* proc)(void*), void* argument, const char* who);
