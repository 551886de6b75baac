#pragma once

#include <ostream>
#include <string>
#include <vector>

// What changed between two client folders, as paths relative to the folder with "/"
// between parts, sorted. A missing old folder counts as empty (a first publication).
struct FolderDiff {
  std::vector<std::string> changed;  // added, or different bytes
  std::vector<std::string> removed;
};

bool DiffFolders(const std::string& oldFolder, const std::string& newFolder, FolderDiff& diff, std::string& error);

// "Data/a.txt" as the launcher's folder names it: "Data\a.txt".
std::string WindowsRelativePath(const std::string& path);

// Leaves out of a client package, and out of its deletions, what the launcher keeps in the
// game folder (its program, its settings, ExpData\), saying so on `out` with `what` ("file",
// "deletion of"): a package carrying them would overwrite the running launcher, its settings
// or its update record.
void LeaveOutLauncherFiles(std::vector<std::string>& paths, const char* what, std::ostream& out);
