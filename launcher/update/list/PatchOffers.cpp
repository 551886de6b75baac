/*
 * Attaches a patch offer to each planned package whose list entry patches from the tag the record
 * holds. The value under the package's number is split, its from tag matched, its file name
 * derived and its hash decided. Offers already given up on in this run are withdrawn.
 */
#include "launcher/update/list/PatchOffers.h"

#include <algorithm>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"

std::vector<std::string> OfferPatches(ClientUpdatePlan& plan, const UpdateListText& list, const std::string& group,
                                      const RecordedTags& record, bool keyBuiltIn,
                                      const std::vector<std::string>& givenUp) {
  std::vector<std::string> refused;
  const std::string section = PatchSectionName(group);
  const std::string hashSection = PatchSha256SectionName(group);
  for (PlannedPackage& package : plan.packages) {
    const std::string key = std::to_string(package.number);
    std::string value;
    if (!list.FindValue(section, key, value)) continue;
    Stage0Entry entry;
    if (!SplitStage0Entry(value, entry) || entry.version.empty()) continue;
    // Only a patch from exactly the recorded tag applies; for any other tag the full package stays
    // planned.
    if (entry.version != record.PackageTag(package.number)) continue;
    // A patch from the new tag patches nothing.
    if (entry.version == package.tag) continue;
    PatchOffer offer;
    offer.fromTag = entry.version;
    if (!PackageShownName(entry.url, offer.file.fileName)) continue;
    Sha256Digest expected{};
    PackageFetch fetch = DecidePackageFetch(keyBuiltIn, list.Value(hashSection, key), expected);
    if (fetch == PackageFetch::Refused) {
      refused.push_back(entry.url);
      continue;
    }
    // A hash makes the size exact: without one the patch cannot be held to it.
    if (fetch == PackageFetch::Checked && entry.size <= 0) continue;
    offer.file.url = entry.url;
    // A size of 0 stands for unknown, which only an unhashed patch may have.
    offer.file.size = entry.size > 0 ? entry.size : 0;
    if (fetch == PackageFetch::Checked) offer.file.sha256 = expected;
    package.patch = offer;
    // This check runs after the offer is set, and a match clears it again.
    if (std::find(givenUp.begin(), givenUp.end(), package.DownloadName()) != givenUp.end()) package.patch.reset();
  }
  return refused;
}
