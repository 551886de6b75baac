#pragma once

#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

class UpdateListText;

// The patch packages the list offers: `[Patch_<group>]` key n, "<from tag>|<url>|<size>",
// brings entry n from the tag the record holds for it to the entry's own tag, and
// `[Sha256_Patch_<group>]` key n is its SHA-256. Keys are the entries' own numbers, not a run
// from 0: a release patches the entries it changes.
//
// Each planned package whose entry the record holds at its patch's from tag gets the patch
// (PlannedPackage::patch), but for patches whose download names are in `givenUp` (patches that
// failed in this run). A patch is left out (the full package is fetched) when its value is not
// three parts, its from tag is empty or the entry's new tag, or its address is not one the
// launcher fetches; when the list gives its hash but no size above 0; with `keyBuiltIn`, when
// the list gives no hash of it. Its size, like a package's, is exact only with its hash.
// Answers the addresses of patches a launcher with a key refused.
std::vector<std::string> OfferPatches(ClientUpdatePlan& plan, const UpdateListText& list, const std::string& group,
                                      const RecordedTags& record, bool keyBuiltIn,
                                      const std::vector<std::string>& givenUp);
