/*
 * Test helpers for files on disk: scratch folders under the temporary folder, whole-file reads and
 * writes, recursive removal, and a folder read or written as a Tree map from relative path to
 * content. ReadTree and WriteTree both add a trailing backslash before joining names.
 * ExpectSameTree compares two such maps by names first, then by contents.
 */
#include "TestFiles_win.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "winlib/Handles_win.h"

std::string TestProgramDirectory() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  // Keeps everything through the last backslash, e.g. "C:\t\run.exe" gives "C:\t\".
  return s.substr(0, s.rfind('\\') + 1);
}

ScratchFolder::ScratchFolder(const char* tag) {
  char temp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, temp);
  static unsigned counter = 0;
  char name[MAX_PATH];
  // The process id and a counter give each folder its own name, e.g. "lt_large_1234_1\"; removing
  // it first clears one left by an earlier process that had the same id.
  std::snprintf(name, sizeof name, "%slt_%s_%lu_%u\\", temp, tag, ::GetCurrentProcessId(), ++counter);
  path_ = name;
  RemoveTree(path_);
  ::CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  winlib::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  DWORD written = 0;
  // A short write counts as failure, not only a failed call.
  return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // Sharing read and write lets a file still held open for writing elsewhere be read.
  winlib::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  DWORD size = ::GetFileSize(file.Get(), nullptr);
  bytes.assign(size, '\0');
  DWORD read = 0;
  // An empty file needs no read at all.
  return size == 0 || (::ReadFile(file.Get(), &bytes[0], size, &read, nullptr) && read == size);
}

bool PathExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const std::string& folder) {
  std::string base = folder;
  // Accepts the folder with or without its trailing backslash.
  if (!base.empty() && base.back() != '\\') base += '\\';
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA((base + "*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = base + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        ::SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(full.c_str());
      }
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryA(base.c_str());
}

namespace {

void CollectTree(const std::string& root, const std::string& relative, Tree& tree) {
  WIN32_FIND_DATAA data;
  winlib::UniqueFindHandle find(::FindFirstFileA((root + relative + "*").c_str(), &data));
  if (!find) return;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // operator[] adds the folder as an entry with no content, so empty folders appear too, e.g.
      // "d\" then "d\x.txt".
      tree[relative + name + "\\"];
      CollectTree(root, relative + name + "\\", tree);
    } else {
      ReadWholeFile(root + relative + name, tree[relative + name]);
    }
  } while (::FindNextFileA(find.Get(), &data));
}

}  // namespace

Tree ReadTree(std::string folder) {
  if (folder.back() != '\\') folder += '\\';
  Tree tree;
  CollectTree(folder, "", tree);
  return tree;
}

bool WriteTree(std::string folder, const Tree& tree) {
  if (folder.back() != '\\') folder += '\\';
  ::CreateDirectoryA(folder.c_str(), nullptr);
  // Map order puts "d\" before "d\x.txt", so each folder exists before its files are written.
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
  // Matching names first means at() below never throws, and only differing names, not contents,
  // are printed.
  ASSERT_EQ(Names(actual), Names(expected)) << what;
  for (const auto& entry : expected) {
    EXPECT_TRUE(actual.at(entry.first) == entry.second) << what << ": " << entry.first << " differs";
  }
}
