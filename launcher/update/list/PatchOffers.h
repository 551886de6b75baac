#pragma once

#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

class UpdateListText;

// The patch packages the list offers, in two forms:
// - `[Patches_<group>]`, keys "0", "1", ... to the first gap, each
//   "<entry>|<from tag>|<to tag>|<url>|<size>|<staging bytes>" (PatchOfferEntry), with its
//   SHA-256 under the same key of `[Sha256_Patches_<group>]`. A to tag other than the entry's
//   own is a step on the way there: patches chain.
// - `[Patch_<group>]` key n, "<from tag>|<url>|<size>", from that tag to entry n's own, with
//   `[Sha256_Patch_<group>]` key n: what launchers before chains read. It counts for an entry
//   only where `Patches_<group>` names that entry nowhere.
//
// For each planned package whose entry the record holds at some tag, the cheapest way from
// that tag to the entry's own through the offers (fewest bytes; of equal ones, fewest steps)
// takes the full package's place where it weighs less than the full package: one planned
// package per patch, in the order they apply. An offer counts only with two different,
// non-empty tags, a URL naming a local file and a positive size (the one patch of
// `Patch_<group>` is taken as a package is: any address the launcher fetches, and without its
// hash a size that only hints); with `keyBuiltIn`, only with
// its hash in the list (the addresses of those refused are answered). An entry with an offer
// among `givenUp` (download names of patches that failed under this list) keeps its full
// package: whatever made one patch fail is no reason to try the next.
std::vector<std::string> OfferPatches(ClientUpdatePlan& plan, const UpdateListText& list, const std::string& group,
                                      const RecordedTags& record, bool keyBuiltIn,
                                      const std::vector<std::string>& givenUp);
