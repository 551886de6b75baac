/*
 * Formats one line from a failed call's name, its object and an error code, and sends it to the
 * debugger output.
 */
#include "launcher/base/Trace_win.h"

#include <cstdio>

#include "winlib/Utf8Text_win.h"

void TraceFailureCode(const char* call, const char* object, unsigned long code) {
  char text[640];
  std::snprintf(text, sizeof text, "LoginTarn: %s failed on \"%s\", error %lu", call != nullptr ? call : "?",
                object != nullptr ? object : "", code);
  ::OutputDebugStringA(text);
}

void TraceFailure(const char* call, const char* object) { TraceFailureCode(call, object, ::GetLastError()); }

void TraceFailure(const char* call, const wchar_t* object) {
  // The code is read before the UTF-8 conversion runs, because that conversion may itself
  // overwrite the last error.
  DWORD code = ::GetLastError();
  TraceFailureCode(call, object != nullptr ? winlib::Utf8FromWide(object).c_str() : "", code);
}
