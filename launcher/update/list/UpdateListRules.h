#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/base/KeyValueLines.h"

// Rules of the update list that need no platform: which version group a server belongs
// to, how the numbered entries split, and how a package URL names its local file.

// True when a `Versions` key selects the server: an exact name ("s15", any case) or a
// range ("s10..s20" or "10..20"). Server ids that do not begin with a lowercase "s" match
// nothing.
bool ServerIdMatchesKey(const std::string& key, const std::string& serverId);

// The group of the first `Versions` line whose key matches; "All" when none does or the
// section is empty. An empty value is an empty group name.
std::string SelectVersionGroup(const TextLines& versionsLines, const std::string& serverId);

// A `Stage0_<group>` value "<version>|<url>|<size>": the first "|" ends the tag, the last
// starts the size, and the URL in between may itself hold "|". False with fewer than two.
struct Stage0Entry {
  std::string version;
  std::string url;
  std::int64_t size = 0;  // read as atoi reads, in 64 bits: packages pass 2 GiB
};
bool SplitStage0Entry(const std::string& value, Stage0Entry& entry);
// The value SplitStage0Entry reads: "<tag>|<url>|<size>".
std::string FormatStage0Entry(const std::string& tag, const std::string& url, std::int64_t size);
// A `Patch_<group>` value, "<from tag>|<url>|<size>": read as a Stage0 value is.
std::string FormatPatchEntry(const std::string& fromTag, const std::string& url, std::int64_t size);

// A `Patches_<group>` value, "<entry>|<from tag>|<to tag>|<url>|<size>|<staging>": a patch
// package that brings entry <entry> of `Stage0_<group>` from one tag to another (the entry's
// own, or a tag on the way there, so that patches chain). The first three "|" end the entry's
// number and the two tags, the last two start the size and the staging bytes, and the URL in
// between may itself hold "|". The entry's number is decimal without leading zeros; the
// staging bytes are what the new files it brings weigh together (they are all staged before
// any replaces an old one). False when a part is missing or the number is no entry number.
struct PatchOfferEntry {
  int entry = 0;
  std::string fromTag;
  std::string toTag;
  std::string url;
  std::int64_t size = 0;
  std::int64_t stagingBytes = 0;
};
bool SplitPatchOfferEntry(const std::string& value, PatchOfferEntry& offer);
std::string FormatPatchOfferEntry(const PatchOfferEntry& offer);

// A `Delete_<group>` value "<tag>|<path>", split at the first "|". False without one.
struct DeleteEntry {
  std::string tag;
  std::string path;
};
bool SplitDeleteEntry(const std::string& value, DeleteEntry& entry);
// The value SplitDeleteEntry reads: "<tag>|<path>".
std::string FormatDeleteEntry(const std::string& tag, const std::string& path);

// The local name of a package: everything after the last "/" of a URL that begins with
// "http://", "https://" or "ftp://" (exact case). Any other URL gives false and leaves
// `name` alone.
bool UrlFileName(const std::string& url, std::string& name);

// The launcher reads the whole `Versions` section into a buffer of this size.
constexpr std::size_t kVersionsSectionBufferSize = 32768;

// Section names of the list.
std::string Stage0SectionName(const std::string& group);
// "Stage1_<group>": not read; its name goes to the game client.
std::string Stage1SectionName(const std::string& group);
std::string DeleteSectionName(const std::string& group);
// "Patch_<group>": key n, "<from tag>|<url>|<size>", offers a patch package that brings entry
// n of "Stage0_<group>" from that tag to the entry's own.
std::string PatchSectionName(const std::string& group);
// "Patches_<group>": keys "0", "1", ... to the first gap, each a patch offer by entry and
// tags (PatchOfferEntry). Where it names an entry, launchers that read it take that entry's
// patches from here alone; `Patch_<group>` keeps serving launchers that do not.
std::string PatchOffersSectionName(const std::string& group);
// Which of the sections above a section of the list is, told from its name as the launcher's
// case-blind look-up of those names matches it; `group` is the rest of the name.
enum class ListSectionKind { Other, Stage0, Delete, Patch, PatchOffers };
ListSectionKind SectionKindOf(const std::string& section, std::string& group);
constexpr char kLauncherSection[] = "LoginUp";
constexpr char kVersionsSection[] = "Versions";
