#pragma once

#include <string>

// The names packages are downloaded under, in the game directory's download folder. Each
// list entry has its own, made of its number and tag, so two entries whose addresses end
// in the same file name never share a file, and a new tag never resumes an old tag's part.
// Only lowercase letters, digits, ".", "-" and "_" pass as they are: Windows names ignore
// case, and "A" and "a" are two tags. Any other tag is named by a hash of its bytes.

// "entry3-1.0.2.7z"
std::string EntryDownloadName(int number, const std::string& tag);
// The patch package that brings entry 3 from 1.0.1 to 1.0.2: "patch3-1.0.2~1.0.1.7z" ("~"
// is in no tag part, so two pairs of tags never make one name).
std::string PatchDownloadName(int number, const std::string& fromTag, const std::string& tag);
// "launcher-2.7.7z"
std::string LauncherDownloadName(const std::string& version);
// Whether a name of the download folder is a launcher package's.
bool IsLauncherDownloadName(const std::string& name);
