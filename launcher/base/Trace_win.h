#pragma once

#include <windows.h>

// One debugger line for a failed system call: which call, on what, and the system's error
// code. The player never sees it; whoever attaches a debugger learns what went wrong.
// Call it right after the failure, before anything else can change the last error.
void TraceFailure(const char* call, const char* object);
void TraceFailure(const char* call, const wchar_t* object);
// For failures that carry their own code (COM results, WinInet answers, SDK results).
void TraceFailureCode(const char* call, const char* object, unsigned long code);
