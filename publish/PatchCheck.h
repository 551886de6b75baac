#pragma once

#include <string>

// Applies a patch package to the old folder's files the way the launcher does, with the
// launcher's own manifest rules and decoder: the manifest must be the first item and every
// other item one the manifest names, at the size it gives; every old file the manifest
// names must match its size and hash; every new file is rebuilt into `outFolder` (same
// relative paths) one segment at a time from its window and must match the manifest's
// hash. False with the first fault in `error`.
bool ApplyPatchPackageToFolder(const std::string& archive, const std::string& oldFolder, const std::string& outFolder,
                               std::string& error);
