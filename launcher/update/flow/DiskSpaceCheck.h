#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Room on the game directory's drive before a client update starts: each package needs
// its own size while it waits to be unpacked and about as much again once unpacked (the
// list gives no unpacked sizes, so twice the package sizes), less what a kept download of it
// already holds on the drive (`keptBytes`, one per package; missing ones count as 0).
std::uint64_t BatchSpaceNeeded(const std::vector<std::int64_t>& packageSizes,
                               const std::vector<std::int64_t>& keptBytes = {});

// The prompt when the drive has less free space than the update needs. `drive` is "D:".
std::wstring LowDiskSpaceText(const std::wstring& drive, std::uint64_t missingBytes);
