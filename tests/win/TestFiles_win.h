#pragma once

#include <windows.h>

#include <map>
#include <string>

// A fresh folder under the temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* tag);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Path ending in "\".
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool ReadWholeFile(const std::string& path, std::string& bytes);
// A file or folder is there.
bool PathExists(const std::string& path);
void RemoveTree(const std::string& folder);
// The folder of the running test program, ending in "\".
std::string TestProgramDirectory();

// A folder's tree: relative path -> content; folders end in "\" and have no content.
using Tree = std::map<std::string, std::string>;
Tree ReadTree(std::string folder);
// Writes the tree's files and folders below `folder` (made as needed).
bool WriteTree(std::string folder, const Tree& tree);
// The tree's names, in order, separated by blanks.
std::string Names(const Tree& tree);
// Same names and contents, without printing megabytes when they differ.
void ExpectSameTree(const Tree& actual, const Tree& expected, const std::string& what);
