/*
 * Pure string rules on executable paths, with no file system access: one derives the settings file
 * beside the executable, the other splits a path into its folder and file name.
 */
#include "launcher/system/PathRules.h"

bool SettingsPathFor(const std::string& executablePath, std::string& out) {
  std::size_t dot = executablePath.rfind('.');
  if (dot == std::string::npos) {
    out = executablePath;
    return false;
  }
  // The cut is at the last ".", so "C:\Game\run.exe" gives "C:\Game\run.ini".
  out = executablePath.substr(0, dot) + ".ini";
  return true;
}

bool SplitModulePath(const std::string& executablePath, std::string& directory, std::string* name, bool keepExtension) {
  directory = executablePath;
  std::size_t slash = executablePath.rfind('\\');
  if (slash == std::string::npos) return false;
  if (name != nullptr) {
    *name = executablePath.substr(slash + 1);
    if (!keepExtension) {
      // This cuts at the first ".", unlike SettingsPathFor, which cuts at the last: "x.cfg.exe"
      // becomes "x".
      std::size_t dot = name->find('.');
      if (dot != std::string::npos) name->resize(dot);
    }
  }
  directory.resize(slash + 1);
  return true;
}
