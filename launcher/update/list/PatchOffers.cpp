#include "launcher/update/list/PatchOffers.h"

#include <algorithm>

#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"

PatchOffers FindPatchOffers(const ClientUpdatePlan& plan, const UpdateListText& list, const std::string& group,
                            const std::vector<std::string>& recordedStage0Tags, bool keyBuiltIn) {
  PatchOffers found;
  const std::string section = PatchSectionName(group);
  const std::string hashSection = PatchSha256SectionName(group);
  for (const PlannedPackage& package : plan.packages) {
    const std::string key = std::to_string(package.number);
    std::string value;
    if (!list.FindValue(section, key, value)) continue;
    const std::size_t at = static_cast<std::size_t>(package.number);
    if (at >= recordedStage0Tags.size()) continue;
    Stage0Entry entry;
    if (!SplitStage0Entry(value, entry) || entry.version.empty()) continue;
    if (entry.version != recordedStage0Tags[at]) continue;
    // The package's note is "n=<new tag>": a patch from the new tag patches nothing.
    std::string noteKey, newTag;
    if (!SplitPackageNote(package.note, noteKey, newTag) || entry.version == newTag) continue;
    PatchOffer offer;
    if (!PackageFileName(entry.url, offer.fileName) || entry.size <= 0) continue;
    PackageFetch fetch = DecidePackageFetch(keyBuiltIn, list.Value(hashSection, key), offer.sha256);
    if (fetch == PackageFetch::Refused) {
      found.refused.push_back(entry.url);
      continue;
    }
    offer.number = package.number;
    offer.fromTag = entry.version;
    offer.url = entry.url;
    offer.size = entry.size;
    offer.hasSha256 = fetch == PackageFetch::Checked;
    found.offers.push_back(offer);
  }
  return found;
}

void UsePatchOffers(ClientUpdatePlan& plan, const std::vector<PatchOffer>& offers,
                    const std::vector<std::string>& givenUp) {
  for (const PatchOffer& offer : offers) {
    for (PlannedPackage& package : plan.packages) {
      if (package.number != offer.number || !package.patchFrom.empty()) continue;
      std::string key, newTag;
      if (!SplitPackageNote(package.note, key, newTag)) continue;
      std::string name = PatchDownloadName(offer.number, offer.fromTag, newTag);
      if (std::find(givenUp.begin(), givenUp.end(), name) != givenUp.end()) continue;
      package.url = offer.url;
      package.fileName = offer.fileName;
      package.size = offer.size;
      package.hasSha256 = offer.hasSha256;
      package.sha256 = offer.sha256;
      package.downloadName = name;
      package.patchFrom = offer.fromTag;
    }
  }
}
