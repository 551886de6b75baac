#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The prompt when a drive has less free space than the update needs. `drive` is "D:". Its
// Cancel starts the game client on the files as they are.
std::wstring LowDiskSpaceText(const std::wstring& drive, std::uint64_t missingBytes);
