#pragma once

#include <string>

// What the launcher keeps in the game directory beside the game's files: its program, its
// settings, its own folder (the update record among it) and its working folders
// (TemporaryNames.h). No package item, patch item or deletion may name one of them: a package
// that replaced the program or the record, or a deletion of the record, would turn the
// launcher against its player.

// File name of the installed launcher, and of its settings file beside it.
constexpr char kInstalledLauncherName[] = "LoginTarn.exe";
constexpr char kLauncherSettingsName[] = "LoginTarn.ini";
// The launcher's own folder in the game directory (its update record, its logo); never a
// game file's.
constexpr char kLauncherDataFolder[] = "ExpData";

// Whether a path relative to the game directory names one of them, or anything inside one of
// the launcher's folders. Parts compare as Windows compares names: ASCII letters without case,
// trailing dots and blanks dropped, "\" and "/" alike. A first part shaped like a short (8.3)
// name that could stand for one of them counts too, whichever form the system made it in
// ("LOGINT~1.EXE", "LO1A2B~1.EXE", Wine's "Logi~K2N.exe"): a short name that exists on disk is
// what the system resolves, and only the disk knows which one that is. The ANSI form reads
// code page 936, where a trail byte may be "\" or "~".
bool IsLauncherOwnedPath(const std::wstring& relative);
bool IsLauncherOwnedPath(const std::string& relativeAnsi);
