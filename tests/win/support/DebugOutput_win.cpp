/*
 * Collects debug output text in two ways. DebugOutputCapture installs a vectored exception handler
 * that sees the exception OutputDebugStringA raises in this process. The handler appends each text
 * to one static list that all instances share under one lock. DebuggedProcess starts a program
 * from a thread of its own, which acts as its debugger and copies the program's output strings out
 * of its memory into a locked list. That thread detaches when the object is destroyed, and Start
 * must succeed before Texts or WaitForText can see anything.
 */
#include "DebugOutput_win.h"

#include <process.h>

namespace {

constexpr DWORD kDebugPrintException = 0x40010006;       // DBG_PRINTEXCEPTION_C
constexpr DWORD kWow64BreakpointException = 0x4000001F;  // a 32-bit debuggee's first breakpoint

winlib::CriticalSection& CaptureLock() {
  static winlib::CriticalSection lock;
  return lock;
}
std::vector<std::string>& CapturedTexts() {
  static std::vector<std::string> texts;
  return texts;
}

// Any run of trailing NULs is cut: "abc\0\0" becomes "abc".
std::string WithoutTrailingNuls(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

LONG CALLBACK CaptureDebugOutput(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  // For this exception the first parameter is the text's length and the second its address; a
  // record with fewer than two parameters is ignored.
  if (r->ExceptionCode == kDebugPrintException && r->NumberParameters >= 2) {
    const char* text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    std::size_t length = static_cast<std::size_t>(r->ExceptionInformation[0]);
    winlib::Lock hold(CaptureLock());
    CapturedTexts().push_back(WithoutTrailingNuls(std::string(text, length)));
  }
  // Continuing the search leaves the exception to the handling that follows this handler.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The handler goes first in the chain (first argument 1). The shared list is then emptied, so
// texts from an earlier capture do not show up.
DebugOutputCapture::DebugOutputCapture() : handler_(::AddVectoredExceptionHandler(1, &CaptureDebugOutput)) {
  winlib::Lock hold(CaptureLock());
  CapturedTexts().clear();
}

DebugOutputCapture::~DebugOutputCapture() {
  // The list is not cleared here; it keeps its texts until the next capture starts.
  if (handler_ != nullptr) ::RemoveVectoredExceptionHandler(handler_);
}

std::vector<std::string> DebugOutputCapture::Texts() const {
  winlib::Lock hold(CaptureLock());
  return CapturedTexts();
}

DebuggedProcess::~DebuggedProcess() {
  if (!thread_) return;
  ::InterlockedExchange(&stop_, 1);
  ::WaitForSingleObject(thread_.Get(), INFINITE);
}

bool DebuggedProcess::Start(const std::string& exePath) {
  exePath_ = exePath;
  // The debug events of a process go to the thread that started it: that thread waits for them.
  thread_.Reset(reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, &DebuggedProcess::Debug, this, 0, nullptr)));
  if (!thread_) return false;
  // Waits for whichever comes first: the started event, set once the program runs, or the thread's
  // end, which comes when CreateProcessA fails. Only the event within 30 s, with a nonzero id,
  // counts as success.
  HANDLE waits[] = {started_.Get(), thread_.Get()};
  return ::WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0 && id_ != 0;
}

unsigned __stdcall DebuggedProcess::Debug(void* argument) {
  auto* self = static_cast<DebuggedProcess*>(argument);
  // The folder is the path up to and including its last backslash, and it becomes the program's
  // working folder.
  std::string folder = self->exePath_.substr(0, self->exePath_.find_last_of('\\') + 1);
  // The command line is the quoted path alone. It is passed as a writable buffer because
  // CreateProcessA may change it.
  std::string commandLine = "\"" + self->exePath_ + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  // DEBUG_ONLY_THIS_PROCESS makes this thread the debugger of the program itself, but not of
  // processes it starts.
  if (!::CreateProcessA(self->exePath_.c_str(), &commandLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                        nullptr, folder.c_str(), &startup, &started)) {
    return 1;
  }
  winlib::UniqueKernelHandle process(started.hProcess);
  winlib::UniqueKernelHandle thread(started.hThread);
  // id_ is written before the event is set, so Start reads it only once it holds the id.
  self->id_ = started.dwProcessId;
  ::SetEvent(self->started_.Get());

  for (;;) {
    DEBUG_EVENT event = {};
    // The 100 ms wait bounds how long a stop request goes unseen. On stop, the thread detaches
    // with kill-on-exit off, so the program keeps running.
    if (!::WaitForDebugEvent(&event, 100)) {
      // An interlocked compare with equal values only reads stop_; zero means keep waiting.
      if (::InterlockedCompareExchange(&self->stop_, 0, 0) == 0) continue;
      ::DebugSetProcessKillOnExit(FALSE);
      ::DebugActiveProcessStop(self->id_);
      return 0;
    }
    // Every event is continued with DBG_CONTINUE unless the switch chooses otherwise; each must be
    // continued before the next can arrive.
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      // The image files' handles are the debugger's to close.
      case CREATE_PROCESS_DEBUG_EVENT: {
        // The image handle is wrapped only so that it is closed at the end of this block.
        winlib::UniqueKernelHandle image(event.u.CreateProcessInfo.hFile);
        break;
      }
      case LOAD_DLL_DEBUG_EVENT: {
        winlib::UniqueKernelHandle image(event.u.LoadDll.hFile);
        break;
      }
      case OUTPUT_DEBUG_STRING_EVENT:
        self->Collect(process.Get(), event.u.DebugString);
        break;
      case EXCEPTION_DEBUG_EVENT: {
        // The loader's breakpoints are the debugger's; every other exception is the program's.
        DWORD code = event.u.Exception.ExceptionRecord.ExceptionCode;
        // DBG_EXCEPTION_NOT_HANDLED hands the exception back to the program's own handlers.
        if (code != EXCEPTION_BREAKPOINT && code != kWow64BreakpointException) status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      }
      default:
        break;
    }
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    // After the exit event has been continued the program is gone, so the thread ends.
    if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return 0;
  }
}

void DebuggedProcess::Collect(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  // Unicode strings and empty ones are skipped.
  if (info.fUnicode || info.nDebugStringLength == 0) return;
  std::string text(info.nDebugStringLength, '\0');
  SIZE_T read = 0;
  // Reads at most the announced length. On failure nothing is stored; on a short read the text is
  // cut to the bytes actually read.
  if (!::ReadProcessMemory(process, info.lpDebugStringData, &text[0], text.size(), &read)) return;
  text.resize(read);
  // The lock is needed because Texts and WaitForText read the list from another thread.
  winlib::Lock hold(lock_);
  texts_.push_back(WithoutTrailingNuls(text));
}

std::vector<std::string> DebuggedProcess::Texts() const {
  winlib::Lock hold(lock_);
  return texts_;
}

bool DebuggedProcess::WaitForText(const std::string& part, DWORD timeoutMs) const {
  // Polls a fresh copy of the texts every 50 ms. It checks at least once, so a timeout of 0 still
  // finds a text that was already collected.
  ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    for (const std::string& text : Texts()) {
      if (text.find(part) != std::string::npos) return true;
    }
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(50);
  }
}
