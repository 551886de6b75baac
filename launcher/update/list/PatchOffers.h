#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

class UpdateListText;

// A patch package the list offers for a planned package: `[Patch_<group>]` key n,
// "<from tag>|<url>|<size>", brings entry n from the tag the record holds for it to the
// entry's own tag, and `[Sha256_Patch_<group>]` key n is its SHA-256. The entry's full
// package stays the way forward whenever the patch cannot be fetched or applied.
struct PatchOffer {
  int number = 0;  // the entry it patches
  std::string fromTag;
  std::string url;
  std::string fileName;   // the last part of its address, as the player is told
  std::int64_t size = 0;  // as the list declares it: the download's byte budget
  bool hasSha256 = false;
  std::array<std::uint8_t, 32> sha256{};
};

struct PatchOffers {
  std::vector<PatchOffer> offers;
  // Patches a launcher with a list key does not fetch: the signed list gives no hash of
  // them (their addresses, for the trace).
  std::vector<std::string> refused;
};

// The patch for each planned package whose entry the record holds at the patch's from tag.
// Keys are the entries' own numbers, not a run from 0: a release patches the entries it
// changes. A patch is left out (the full package is fetched) when its value is not three
// parts, its from tag is empty or the entry's new tag, its URL names no local file, or its
// size is not positive; with `keyBuiltIn`, when the list gives no hash of it.
// `recordedStage0Tags[n]` as for PlanClientUpdate.
PatchOffers FindPatchOffers(const ClientUpdatePlan& plan, const UpdateListText& list, const std::string& group,
                            const std::vector<std::string>& recordedStage0Tags, bool keyBuiltIn);

// Each offered patch takes its entry's place in the plan (address, size, hash, the name it
// is told and downloaded under; the note stays the entry's new tag), except those whose
// download name is in `givenUp`: patches that failed in this run.
void UsePatchOffers(ClientUpdatePlan& plan, const std::vector<PatchOffer>& offers,
                    const std::vector<std::string>& givenUp);
