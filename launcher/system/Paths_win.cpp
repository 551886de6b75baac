/*
 * Wraps system queries for the running executable's path and folder, its settings file, the
 * command-line arguments and the temporary folder. All results are ANSI and held to the launcher's
 * fixed path length, and a failed query comes back as an empty string or false.
 */
#include "launcher/system/Paths_win.h"

#include <windows.h>
#include <shellapi.h>

#include "launcher/base/KeyValueLines.h"
#include "launcher/system/PathRules.h"
#include "winlib/AnsiText_win.h"
#include "winlib/Handles_win.h"

std::string GetExecutablePath() {
  char buffer[kMaxLauncherPath + 1] = {};
  DWORD n = ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // With a buffer of kMaxLauncherPath + 1 bytes, a result that fills it means the name was cut, so
  // a partial path is never returned.
  if (n == 0 || n >= sizeof buffer) return std::string();
  return std::string(buffer, n);
}

bool GetModuleDirectory(std::string& directory, std::string* name, bool keepExtension) {
  std::string path = GetExecutablePath();
  if (path.empty()) return false;
  // The split's result is ignored: a path without "\" still succeeds, and the folder is then the
  // whole path.
  SplitModulePath(path, directory, name, keepExtension);
  return true;
}

bool GetSettingsFilePath(std::string& path) {
  std::string exe = GetExecutablePath();
  if (exe.empty()) return false;
  return SettingsPathFor(exe, path);
}

void GetCommandLineArguments(std::vector<std::string>& arguments) {
  arguments.clear();
  int count = 0;
  winlib::UniqueLocal split(reinterpret_cast<HLOCAL>(::CommandLineToArgvW(::GetCommandLineW(), &count)));
  if (!split) return;
  auto* items = reinterpret_cast<wchar_t**>(split.Get());
  // Entry 0 is the program itself, so only the arguments after it are kept.
  for (int i = 1; i < count; ++i) {
    std::string text = winlib::AnsiFromWide(items[i]);
    // 260 bytes with the terminator; never end on half a double-byte character.
    std::size_t keep = 0;
    while (keep < text.size()) {
      // A lead byte in the last position has no trail byte and counts as one byte.
      std::size_t width = IsLeadByte936(static_cast<unsigned char>(text[keep])) && keep + 1 < text.size() ? 2 : 1;
      // The limit is 259 bytes, so a double-byte character starting at byte 258 would end at 260
      // and is dropped, leaving 258 bytes.
      if (keep + width > kMaxLauncherPath - 1) break;
      keep += width;
    }
    text.resize(keep);
    arguments.push_back(text);
  }
}

bool GetTempDirectory(std::string& path) {
  char buffer[kMaxLauncherPath] = {};
  DWORD n = ::GetTempPathA(sizeof buffer, buffer);
  if (n == 0 || n >= sizeof buffer) return false;
  path.assign(buffer, n);
  return true;
}
