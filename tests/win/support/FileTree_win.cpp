/*
 * Reads a folder into a sorted map from relative path to content, writes such a map back, and
 * compares two maps inside a test. Folders appear as keys ending in a backslash with empty
 * content; files appear with their whole bytes.
 */
#include "FileTree_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "TestFiles_win.h"
#include "winlib/Handles_win.h"

namespace {

// Recurses depth first, adding each folder's key before its contents. A folder that cannot be
// listed adds nothing.
void CollectTree(const std::string& root, const std::string& relative, Tree& tree) {
  WIN32_FIND_DATAA data;
  winlib::UniqueFindHandle find(::FindFirstFileA((root + relative + "*").c_str(), &data));
  if (!find) return;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      tree[relative + name + "\\"];
      CollectTree(root, relative + name + "\\", tree);
    } else {
      ReadWholeFile(root + relative + name, tree[relative + name]);
    }
  } while (::FindNextFileA(find.Get(), &data));
}

}  // namespace

Tree ReadTree(std::string folder) {
  // A trailing backslash is added so that paths join as root + relative name.
  if (folder.back() != '\\') folder += '\\';
  Tree tree;
  CollectTree(folder, "", tree);
  return tree;
}

bool WriteTree(std::string folder, const Tree& tree) {
  if (folder.back() != '\\') folder += '\\';
  ::CreateDirectoryA(folder.c_str(), nullptr);
  // The map is sorted, and a folder's key is a prefix of its contents' keys, so each listed folder
  // is made before the files in it. A failed CreateDirectoryA on an existing folder is ignored.
  for (const auto& entry : tree) {
    const std::string path = folder + entry.first;
    if (path.back() == '\\') {
      ::CreateDirectoryA(path.c_str(), nullptr);
    } else if (!WriteWholeFile(path, entry.second)) {
      return false;
    }
  }
  return true;
}

std::string Names(const Tree& tree) {
  std::string names;
  for (const auto& entry : tree) names += entry.first + " ";
  return names;
}

void ExpectSameTree(const Tree& actual, const Tree& expected, const std::string& what) {
  // ASSERT ends the check when the names differ, so at() below only looks up keys that both trees
  // have.
  ASSERT_EQ(Names(actual), Names(expected)) << what;
  for (const auto& entry : expected) {
    EXPECT_TRUE(actual.at(entry.first) == entry.second) << what << ": " << entry.first << " differs";
  }
}
