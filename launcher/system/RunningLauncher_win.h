#pragma once

#include <string>

// Finds a process started from `executablePath` (full path, compared without regard to
// case). When one runs, its top-level window titled `windowTitle` is restored if minimised
// and brought to the front (a hidden window stays hidden: its game client runs), and the
// answer is true, window or not.
bool BringRunningLauncherToFront(const std::string& executablePath, const char* windowTitle);
