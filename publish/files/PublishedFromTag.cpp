/*
 * Prefixes a group name: "core" gives "PatchBase_core" and "Sha256_PatchBase_core".
 */
#include "publish/files/PublishedFromTag.h"

std::string PatchBaseSectionName(const std::string& group) { return "PatchBase_" + group; }

std::string PatchBaseSha256SectionName(const std::string& group) { return "Sha256_PatchBase_" + group; }
