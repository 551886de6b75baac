#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

// Room a client update needs before it starts. Packages are downloaded into the download
// folder and wait there to be unpacked; they are unpacked one at a time into the game
// directory, and each is deleted once unpacked. The list gives no unpacked sizes, so each
// package's own size stands for its files.
//
// The download folder's drive needs every package, less what a kept download of it already
// holds. The game directory's drive needs room for the unpacked files. Where the two are one
// drive, the room a package frees once unpacked takes the next one's files: beyond the
// packages only one unpacking is counted, the largest package's, once.
struct SpaceNeeded {
  std::uint64_t downloads = 0;  // on the download folder's drive
  std::uint64_t unpacking = 0;  // on the game directory's drive
  // Both on one drive: what that drive is asked for.
  std::uint64_t Together() const { return downloads + unpacking; }
};

// `packageSizes`: each package's size as the list gives it, exact or a hint (0 or less:
// none, nothing counted); `keptBytes`: one per package (missing ones count as 0); `oneDrive`:
// the download folder is on the game directory's drive.
SpaceNeeded BatchSpaceNeeded(const std::vector<std::int64_t>& packageSizes, const std::vector<std::int64_t>& keptBytes,
                             bool oneDrive);

// Bytes already on the drive for downloads (kept parts and whole files), by download name.
using KeptBytes = std::map<std::string, std::int64_t>;

// What a planned batch needs: its full packages as above; each patch its download (less what
// is kept of it), since the files it rebuilds take about the room of those they replace; and
// the staging of the patch that stages the most, on the game directory's drive: a patch
// rebuilds all its new files beside the old ones before any replaces its old file, and that
// room is free again once they have. Patches and unpackings take turns, so on one drive that
// staging stands beside the packages' downloads as the largest unpacking does. A patch whose
// staging the list does not give counts its entry's full package size.
SpaceNeeded PlanSpaceNeeded(const ClientUpdatePlan& plan, const KeptBytes& kept, bool oneDrive);

// Where the plan needs more of the game directory's drive than `freeBytes`, patched entries
// whose full package needs less room take it instead, the one saving the most first, until
// the plan fits or no change saves room: a drive too short for a patch's staging but not for
// the full package gets the full package without the patch being tried. True when an entry
// changed.
bool FitPlanToRoom(ClientUpdatePlan& plan, const KeptBytes& kept, std::uint64_t freeBytes, bool oneDrive);

// The prompt when a drive has less free space than the update needs. `drive` is "D:". Its
// Cancel starts the game client on the files as they are.
std::wstring LowDiskSpaceText(const std::wstring& drive, std::uint64_t missingBytes);
