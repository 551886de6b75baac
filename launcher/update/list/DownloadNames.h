#pragma once

#include <string>

// The names packages are downloaded under, in the game directory's download folder. Each
// list entry has its own, made of its number and tag, so two entries whose addresses end
// in the same file name never share a file, and a new tag never resumes an old tag's part.
// Only lowercase letters, digits, ".", "-" and "_" pass as they are: Windows names ignore
// case, and "A" and "a" are two tags. Any other tag is named by a hash of its bytes.

// "entry3-1.0.2.7z"
std::string EntryDownloadName(int number, const std::string& tag);
// "launcher-2.7.7z"
std::string LauncherDownloadName(const std::string& version);
// Whether a name of the download folder is a launcher package's.
bool IsLauncherDownloadName(const std::string& name);
