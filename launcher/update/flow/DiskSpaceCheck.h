#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

// Room on the game directory's drive before a client update starts.

// Full packages: each needs its own size while it waits to be unpacked and about as much
// again once unpacked (the list gives no unpacked sizes, so twice the package sizes), less
// what a kept download of it already holds on the drive (`keptBytes`, one per package;
// missing ones count as 0).
std::uint64_t BatchSpaceNeeded(const std::vector<std::int64_t>& packageSizes,
                               const std::vector<std::int64_t>& keptBytes = {});

// Bytes already on the drive for downloads (kept parts and whole files), by download name.
using KeptBytes = std::map<std::string, std::int64_t>;

// What a planned batch needs: its full packages as above; each patch its download (less what
// is kept of it), since the files it rebuilds take about the room of those they replace; and,
// once, the staging of the patch that stages the most: a patch rebuilds all its new files
// beside the old ones before any replaces its old file, and that room is free again once they
// have. A patch whose staging the list does not give counts its entry's full package size.
std::uint64_t PlanSpaceNeeded(const ClientUpdatePlan& plan, const KeptBytes& kept);

// Where the plan needs more than `freeBytes`, patched entries whose full package needs less
// room take it instead, the one saving the most first, until the plan fits or no change saves
// room: a drive too short for a patch's staging but not for the full package gets the full
// package without the patch being tried. True when an entry changed.
bool FitPlanToRoom(ClientUpdatePlan& plan, const KeptBytes& kept, std::uint64_t freeBytes);

// The prompt when the drive has less free space than the update needs. `drive` is "D:".
std::wstring LowDiskSpaceText(const std::wstring& drive, std::uint64_t missingBytes);
