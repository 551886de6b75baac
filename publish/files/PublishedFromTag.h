#pragma once

#include <string>

// A patch release records, in sections launchers never read, the package that was published
// at its from tag: "PatchBase_<group>" key n holds "<from tag>|<url>|<size>" (entry n's value
// before the release) and "Sha256_PatchBase_<group>" key n that package's SHA-256. sign and
// verify apply the patch to that package's files, so a patch made from another folder than
// the one published is found without the operator naming any folder.
std::string PatchBaseSectionName(const std::string& group);
std::string PatchBaseSha256SectionName(const std::string& group);
