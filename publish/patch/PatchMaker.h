#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The publishing tool's side of patch packages (see launcher/update/patch/PatchManifest.h):
// zstd frames made with libzstd, each segment against the old file's window that holds its
// content, long-distance matching on, with the content size and a checksum in every frame.
//
// The level: with long-distance matching finding what moved, what is left is mostly new
// bytes, and on windows of many megabytes the fast levels made patches as small as level 19
// or smaller, in a hundredth of the time (a 32 MiB segment against a 128 MiB window: 0.4 s
// at level 3, 40 s at level 19). Where window and segment are small, level 19 is cheap
// and is tried as well; the smaller frame is kept.
struct PatchSettings {
  int level = 3;
  int smallLevel = 19;
  std::uint64_t smallReach = 16u << 20;  // window plus segment up to this tries smallLevel too
  std::uint64_t segmentBytes = 32u << 20;
  std::uint64_t windowBytes = 128u << 20;
};

struct PatchPackageReport {
  std::uint64_t packageSize = 0;
  std::size_t patched = 0;         // files carried as patches
  std::size_t whole = 0;           // files carried whole
  std::uint64_t patchBytes = 0;    // what the patches weigh
  std::uint64_t stagingBytes = 0;  // what the new files weigh together (PatchManifest::StagingBytes)
};

// A patch is only worth its old-file check when it is smaller than this share of the file
// packed alone (and a patch package than this share of the full package it stands in for).
constexpr double kPatchWorthShare = 0.8;

// Writes `archive`: the patch package that brings `changed` (paths relative to both
// folders, "/" between parts) from `oldFolder`'s bytes to `newFolder`'s. A file the old
// folder holds is patched when that pays (kPatchWorthShare); any other is carried whole,
// packed as full packages are. The manifest is the archive's first item; patches are stored
// as they are, since zstd has packed them.
bool MakePatchPackage(const std::string& oldFolder, const std::string& newFolder,
                      const std::vector<std::string>& changed, const std::string& archive,
                      const PatchSettings& settings, PatchPackageReport& report, std::string& error);
