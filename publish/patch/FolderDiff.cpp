/*
 * Compares two folder trees file by file. Each tree is listed recursively into a map keyed by its
 * relative "/" path, so both result lists come out sorted by name. A new file goes to `changed`
 * when the old tree lacks it or its bytes differ, and an old name the new tree lacks goes to
 * `removed`. Path lists can then be turned into backslash form, and the launcher's own paths
 * dropped with a note.
 */
#include "publish/patch/FolderDiff.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "launcher/base/LauncherFiles.h"
#include "launcher/update/list/ClientUpdatePlan.h"

namespace fs = std::filesystem;

namespace {

bool ListFiles(const std::string& folder, std::map<std::string, fs::path>& files, std::string& error) {
  std::error_code ec;
  // A missing folder gives an empty list and success, so a first publication diffs against
  // nothing.
  if (!fs::exists(folder, ec)) return true;
  if (!fs::is_directory(folder, ec)) {
    error = folder + " is not a folder";
    return false;
  }
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Any symbolic link anywhere in the tree fails the whole listing; links are neither followed
    // nor skipped.
    if (it->is_symlink(ec)) {
      error = it->path().string() + ": symbolic links are not published";
      return false;
    }
    if (!it->is_regular_file(ec)) continue;
    // The key is relative with "/" between parts, e.g. "Data/a.txt".
    files[fs::relative(it->path(), folder, ec).generic_string()] = it->path();
  }
  if (ec) {
    error = folder + ": " + ec.message();
    return false;
  }
  return true;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Files of different sizes are told apart without opening either one.
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  char ba[65536], bb[65536];
  while (fa && fb) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    if (fa.gcount() != fb.gcount() || !std::equal(ba, ba + fa.gcount(), bb)) return false;
  }
  // Both streams must have stopped at end of file; a read that stopped for any other reason counts
  // as a difference.
  return fa.eof() && fb.eof();
}

}  // namespace

bool DiffFolders(const std::string& oldFolder, const std::string& newFolder, FolderDiff& diff, std::string& error) {
  std::error_code ec;
  // Only the new folder must exist; the old one may be missing.
  if (!fs::is_directory(newFolder, ec)) {
    error = newFolder + " is not a folder";
    return false;
  }
  std::map<std::string, fs::path> oldFiles, newFiles;
  if (!ListFiles(oldFolder, oldFiles, error) || !ListFiles(newFolder, newFiles, error)) return false;
  // The output is reset only after both listings succeed, so a failed call leaves `diff` as it
  // was.
  diff = FolderDiff{};
  for (const auto& [name, path] : newFiles) {
    auto old = oldFiles.find(name);
    if (old == oldFiles.end() || !SameBytes(old->second, path)) diff.changed.push_back(name);
  }
  for (const auto& [name, path] : oldFiles) {
    if (newFiles.count(name) == 0) diff.removed.push_back(name);
  }
  return true;
}

std::string WindowsRelativePath(const std::string& path) {
  std::string windows = path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

void LeaveOutLauncherFiles(std::vector<std::string>& paths, const char* what, std::ostream& out) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    if (IsLauncherOwnedPath(path)) {
      out << "left out " << what << " " << WindowsRelativePath(path)
          << ": the launcher's own (its program, its settings, ExpData\\), never part of a client package\n";
    } else {
      kept.push_back(path);
    }
  }
  // Kept paths stay in their original order.
  paths.swap(kept);
}
