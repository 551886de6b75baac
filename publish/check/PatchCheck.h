#pragma once

#include <map>
#include <string>
#include <vector>

#include "launcher/update/patch/PatchManifest.h"
#include "launcher/update/list/ListVerification.h"

// The publishing tool's checks of patch packages, with the launcher's own manifest rules and
// segment decoder.

// A patch package's table: the manifest must be the first item and parse, and every other
// item must be one the manifest names, at the size it gives, with none missing.
bool ReadPatchPackage(const std::string& archive, PatchManifest& manifest, std::string& error);

// Applies a patch package to the old folder's files the way the launcher does: every old file
// the manifest names must match its size and hash; every new file is rebuilt into
// `outFolder` (same relative paths) one segment at a time from its window and must match the
// manifest's hash. False with the first fault in `error`.
bool ApplyPatchPackageToFolder(const std::string& archive, const std::string& oldFolder, const std::string& outFolder,
                               std::string& error);

// The SHA-256 of every file of an archive by its path, as 7zz unpacks them (streamed,
// nothing written).
bool HashArchiveFiles(const std::string& archive, std::map<std::string, Sha256Digest>& files, std::string& error);

// A patch package against the full package of its entry: every file it brings must be the
// full package's copy of that file. With `oldFolder` (the folder published at the patch's
// from tag) the patch is also applied there, and the old folder with the patch applied must
// hold every file of the full package, byte for byte.
bool CheckPatchPackage(const std::string& patch, const std::string& full, const std::string& oldFolder,
                       std::string& error);

// A chain of patch packages applied in order to the folder published at the first one's from
// tag, each step to what the steps before it left: the result must hold every file of the
// full package, byte for byte. False with the first fault (and its step) in `error`.
bool CheckPatchChain(const std::vector<std::string>& patches, const std::string& full, const std::string& oldFolder,
                     std::string& error);
