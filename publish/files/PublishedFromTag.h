#pragma once

#include <cstdint>
#include <string>

// A patch release records, in sections launchers never read, the package that was published
// at its from tag: "PatchBase_<group>" key n holds "<from tag>|<url>|<size>" (entry n's value
// before the release) and "Sha256_PatchBase_<group>" key n that package's SHA-256. sign and
// verify apply the patch to that package's files, so a patch made from another folder than
// the one published is found without the operator naming any folder.
std::string PatchBaseSectionName(const std::string& group);
std::string PatchBaseSha256SectionName(const std::string& group);

// Offers from several tags keep the package published at each tag an offer starts from:
// "PatchBases_<group>" keys "0", "1", ... hold "<entry>|<tag>|<url>|<size>", and
// "Sha256_PatchBases_<group>" under the same key that package's SHA-256.
std::string PatchBasesSectionName(const std::string& group);
std::string PatchBasesSha256SectionName(const std::string& group);

struct PublishedBase {
  int entry = 0;
  std::string tag;
  std::string url;
  std::int64_t size = 0;
};
bool SplitPublishedBase(const std::string& value, PublishedBase& base);
std::string FormatPublishedBase(const PublishedBase& base);
