#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a client batch needs on the game directory's drive before it may start: each
// package is stored whole and then unpacked beside it.

struct PackageSpace {
  std::int64_t packageSize;   // as the list declares it; 0 or less when unknown
  std::int64_t unpackedSize;  // -1 when not known: then taken to be the package's size again
};

std::uint64_t SpaceNeeded(const std::vector<PackageSpace>& packages);

// Bytes still to be freed; 0 when `freeBytes` is enough.
std::uint64_t SpaceShort(std::uint64_t needed, std::uint64_t freeBytes);

// "D:" for a path on a drive, the share ("\\server\share") for a network path, else the
// path as it stands.
std::wstring DriveText(const std::wstring& path);

// The box when the drive is short of `shortBytes`, in MB or GB, rounded up.
std::wstring DiskSpaceText(const std::wstring& gameDirectory, std::uint64_t shortBytes);

constexpr wchar_t kDiskSpaceCaption[] = L"Zorvath";
