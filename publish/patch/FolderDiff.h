#pragma once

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
