#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "publish/patch/PatchMaker.h"

class ListEditor;

// A release that brings list entry `number` of `group` from its tag `fromTag` to `tag`
// (`package --entry N`). Its package holds the whole new folder, for every player whose
// record is not at `fromTag`; players at `fromTag` get the patch package instead.
struct PatchRelease {
  std::string site;
  std::string oldFolder;
  std::string newFolder;
  std::string group;
  std::string baseUrl;  // ends in "/"
  std::string packageName;
  std::uint64_t packageSize = 0;
  int number = 0;
  std::string fromTag;
  // What the list said of the entry at `fromTag`: its value and its package's SHA-256 (hex;
  // empty when the list gave none). Recorded with the patch (PublishedFromTag.h).
  std::string publishedValue;
  std::string publishedSha256;
  std::string patchName;
  PatchSettings settings;
};

// Makes the patch package for the files that `changed` between the two folders and gives it
// the entry's `Patch_<group>` and `Sha256_Patch_<group>` lines, and the lines that record the
// package published at the from tag; when it would not be smaller than kPatchWorthShare of
// the package it stands in for, it is left out and any such lines of the entry (from an
// earlier tag) are removed. False with `error` when it cannot be made.
bool AddPatchPackage(const PatchRelease& release, const std::vector<std::string>& changed, ListEditor& editor,
                     std::ostream& out, std::string& error);
