#include "launcher/base/Trace_win.h"

#include <cstdio>

void TraceFailureCode(const char* call, const char* object, unsigned long code) {
  char text[640];
  std::snprintf(text, sizeof text, "LoginTarn: %s failed on \"%s\", error %lu", call != nullptr ? call : "?",
                object != nullptr ? object : "", code);
  ::OutputDebugStringA(text);
}

void TraceFailure(const char* call, const char* object) { TraceFailureCode(call, object, ::GetLastError()); }

void TraceFailure(const char* call, const wchar_t* object) {
  DWORD code = ::GetLastError();
  char narrow[520] = {};
  if (object != nullptr) ::WideCharToMultiByte(CP_UTF8, 0, object, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
  TraceFailureCode(call, narrow, code);
}
