#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "publish/patch/PatchMaker.h"

class ListEditor;
class UpdateListText;

// A release that brings list entry `number` of `group` from its tag `fromTag` to `tag`
// (`package --entry N`). Its package holds the whole new folder, for every player whose
// record is at none of the tags patches serve; players at `fromTag` and at up to
// `keepPatches` - 1 tags before it get patches instead.
struct PatchRelease {
  std::string site;
  std::string newFolder;
  std::string group;
  std::string baseUrl;  // ends in "/"
  std::string packageName;
  std::uint64_t packageSize = 0;
  int number = 0;
  std::string fromTag;
  std::string tag;
  // Folders published at earlier tags, as tag and folder, in the order given; `fromTag`'s is
  // always there.
  std::vector<std::pair<std::string, std::string>> oldFolders;
  std::string patchName;  // the patch package from `fromTag`
  std::size_t keepPatches = 3;
  // What the list said of the entry at `fromTag`: its value and its package's SHA-256 (hex;
  // empty when the list gave none). Recorded with the patch (PublishedFromTag.h).
  std::string publishedValue;
  std::string publishedSha256;
  PatchSettings settings;
};

// Makes the entry's patch packages and gives the entry its offers:
// - from `fromTag`, a patch package made from its folder;
// - from each earlier tag the list's offers for the entry served (the first keepPatches - 1
//   in the list's order, which is newest first, then tags with a folder given), a patch
//   package made from its folder when one is given, or a chain of the list's earlier offers
//   up to `fromTag` and on with the new patch; the smaller where both exist.
// Each is offered only where it weighs less than kPatchWorthShare of the full package. The
// entry's offers in `Patches_<group>` (with `Sha256_Patches_<group>`) are replaced by these,
// newest from tag first, keeping every other entry's; its `Patch_<group>` line (for launchers
// that know no chains) holds the patch from `fromTag`, or goes when that is not offered. The
// package published at each from tag an offer starts from is recorded (PublishedFromTag.h):
// `fromTag`'s from `publishedValue`, earlier ones as the list recorded them.
// `changed` are the files that differ from `fromTag`'s folder. False with `error` when a
// package cannot be made or an earlier offer's package is not in the site folder.
bool AddPatchPackages(const PatchRelease& release, const std::vector<std::string>& changed, const UpdateListText& list,
                      ListEditor& editor, std::ostream& out, std::string& error);
