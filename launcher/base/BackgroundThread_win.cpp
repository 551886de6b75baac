/*
 * Runs a thread body on an object through a static entry point and lets the owner wait for it or
 * ask it to stop. It also starts fire-and-forget threads whose handle is dropped at once.
 */
#include "launcher/base/BackgroundThread_win.h"

#include <process.h>

#include "launcher/base/Trace_win.h"

bool BackgroundThread::Begin() {
  // A second Begin while a thread handle is held fails instead of starting another thread.
  if (thread_) return false;
  stop_.store(false);
  uintptr_t h = ::_beginthreadex(nullptr, 0, &BackgroundThread::ThreadProc, this, CREATE_SUSPENDED, &threadId_);
  if (h == 0) return false;
  thread_.Reset(reinterpret_cast<HANDLE>(h));
  ::ResumeThread(thread_.Get());
  return true;
}

unsigned __stdcall BackgroundThread::ThreadProc(void* argument) {
  auto* self = static_cast<BackgroundThread*>(argument);
  if (self == nullptr) return static_cast<unsigned>(-1);
  unsigned result = static_cast<unsigned>(self->run());
  // Ends the thread explicitly only when this runs on the thread Begin made; on any other thread
  // it just returns the result.
  if (::GetCurrentThreadId() == self->threadId_) ::_endthreadex(result);
  return result;
}

bool BackgroundThread::HasEnded() const { return !thread_ || ::WaitForSingleObject(thread_.Get(), 0) == WAIT_OBJECT_0; }

bool BackgroundThread::WaitForEnd(DWORD timeoutMs) const {
  return !thread_ || ::WaitForSingleObject(thread_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

bool BackgroundThread::StopWithin(DWORD timeoutMs) {
  RequestStop();
  return WaitForEnd(timeoutMs);
}

bool StartDetachedThread(unsigned(__stdcall* proc)(void*), void* argument, const char* who) {
  uintptr_t thread = ::_beginthreadex(nullptr, 0, proc, argument, 0, nullptr);
  if (thread == 0) {
    TraceFailure("_beginthreadex", who);
    return false;
  }
  ::CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}
