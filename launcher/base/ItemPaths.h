#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Item names of archives and lists become paths below a target folder only through these
// rules: nothing may name a place outside that folder, a drive, a share, a device or a
// stream.

// Whether a byte opens a double-byte character in the ANSI code page. In code page 936 a
// trail byte can be 0x5C or 0x7C, so byte-wise tests for "\" or "|" would split characters.
using LeadByteTest = bool (*)(unsigned char);

// Stored names use "/" between parts; "/" is never a trail byte in any ANSI code page.
void ReplaceForwardSlashes(std::string& name);

// True when a name (ANSI, backslash-separated) can only name something inside the folder
// it is placed in and is a plain file-system name: not empty, not absolute, no ":" (drive
// letters, streams), no characters Windows refuses in names (among them the code page's
// default character "?"), every part a real name (not empty, not made of dots and spaces
// only such as ".."), and no part that opens a device (CON, NUL, COM1...).
bool IsSafeItemName(const std::string& name, LeadByteTest isLeadByte);

// The longest part NTFS and FAT accept, and the longest path the wide file functions take.
constexpr std::size_t kPartMaxUnits = 255;
constexpr std::size_t kPathMaxUnits = 32767;
// Paths from this length on need the long-path form (folders are created with room for an
// 8.3 name below them, hence less than 260).
constexpr std::size_t kPlainPathMaxUnits = 247;

// An archive item's stored name (UTF-16) as a path relative to the target, with "\"
// between its parts. A single leading separator is dropped, so "/data/a" lands below the
// target like "data/a"; trailing dots and spaces of a part are dropped as Windows drops
// them. False for everything IsSafeItemName refuses, for two leading separators (a share or
// device path), a part longer than kPartMaxUnits, and a first part naming one of
// `reservedFolders` (the launcher's own folders in the target), compared without case. A
// folder item may also end with one separator, as some archivers store folders.
bool ItemRelativePath(const std::wstring& stored, const std::vector<std::wstring>& reservedFolders,
                      std::wstring& relative, bool isDirectory = false);
// The same with one reserved folder (none when empty).
inline bool ItemRelativePath(const std::wstring& stored, const std::wstring& reservedFolder, std::wstring& relative,
                             bool isDirectory = false) {
  return ItemRelativePath(stored, std::vector<std::wstring>{reservedFolder}, relative, isDirectory);
}

// Whether a package may write an item, or a patch rebuild a file, at a stored path in the
// game directory.
enum class PackagePath {
  Usable,
  Unsafe,         // refused by ItemRelativePath: outside the game directory, no plain name
  LauncherOwned,  // one of the launcher's own files or folders (LauncherFiles.h)
};
// ItemRelativePath's rules (no reserved folder of its own), then the launcher's own files:
// the one rule for archive items, patch items and patch manifests, in the launcher and in the
// publishing tool alike.
PackagePath GamePackagePath(const std::wstring& stored, std::wstring& relative, bool isDirectory = false);
// The same for a name stored as UTF-8 (a patch manifest's paths); text that is not UTF-8, or
// holds a control character, is Unsafe.
PackagePath GamePackagePathUtf8(const std::string& stored, std::wstring& relative);

// target + "\" (unless it already ends with one) + relative, plus "\" for a folder item.
std::wstring ItemDestination(const std::wstring& target, const std::wstring& relative, bool isDirectory);

// A full path in the form the wide file functions accept at any length: "\\?\" before a
// drive path, "\\?\UNC\" instead of the "\\" of a share. Paths shorter than
// kPlainPathMaxUnits, relative paths and paths already in that form come back unchanged.
std::wstring LongPathForm(const std::wstring& fullPath);

// Where the folders along a full path end: one length per "\" after the root (the drive,
// or the share's server and name), each the length of the folder path before it.
std::vector<std::size_t> FolderPrefixEnds(const std::wstring& fullPath);
