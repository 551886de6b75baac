#pragma once

#include <cstdint>
#include <string>

// The version a Windows program carries in its version resource, read from the program's
// bytes without the platform: what the launcher package's "RidaVadoz.new" will call itself
// once it runs.

struct ProgramVersion {
  std::uint16_t parts[4] = {0, 0, 0, 0};
};

// The product version of the version resource of a PE32 or PE32+ image, found as the
// system finds it (resource type 16, name 1, its first language). Every offset and size
// is checked against the image: a damaged program gives false and the reason, never a
// read outside it.
bool ReadProductVersion(const std::string& image, ProgramVersion& version, std::string& error);

// The launcher's version text of a product version: major and minor joined by ".", then
// the third and fourth number only as far as they are not 0 ("2, 6, 0, 0" is "2.6", the
// text the launcher shows and compares with the list's `Ver`).
std::string LauncherVersionText(const ProgramVersion& version);
