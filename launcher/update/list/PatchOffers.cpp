#include "launcher/update/list/PatchOffers.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PatchChains.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

// One patch the list offers for an entry.
struct Offer {
  std::string toTag;
  PatchOffer patch;
};

struct EntryOffers {
  std::vector<Offer> offers;
  bool inNewForm = false;            // `Patches_<group>` names the entry: its `Patch_<group>` line does not count
  std::vector<std::string> refused;  // addresses of offers a launcher with a key does not fetch
};

class OfferReader {
 public:
  OfferReader(const UpdateListText& list, const std::string& group, bool keyBuiltIn)
      : list_(list), group_(group), keyBuiltIn_(keyBuiltIn) {}

  // Every offer of the list, by entry.
  std::map<int, EntryOffers> ReadAll() {
    std::map<int, EntryOffers> byEntry;
    const std::string hashSection = PatchOffersSha256SectionName(group_);
    const std::vector<std::string> values = list_.NumberedValues(PatchOffersSectionName(group_));
    for (std::size_t k = 0; k < values.size(); ++k) {
      PatchOfferEntry entry;
      if (!SplitPatchOfferEntry(values[k], entry)) continue;
      EntryOffers& offers = byEntry[entry.entry];
      offers.inNewForm = true;
      Offer offer;
      offer.toTag = entry.toTag;
      offer.patch.fromTag = entry.fromTag;
      offer.patch.stagingBytes = entry.stagingBytes >= 0 ? entry.stagingBytes : -1;
      if (Take(entry.url, entry.size, list_.Value(hashSection, std::to_string(k)), offer, offers.refused, false)) {
        offers.offers.push_back(offer);
      }
    }
    return byEntry;
  }

  // The one patch `Patch_<group>` offers for entry `number`, to its tag `tag`.
  void AddPlainOffer(int number, const std::string& tag, EntryOffers& offers) {
    const std::string key = std::to_string(number);
    std::string value;
    Stage0Entry entry;
    if (!list_.FindValue(PatchSectionName(group_), key, value) || !SplitStage0Entry(value, entry)) return;
    Offer offer;
    offer.toTag = tag;
    offer.patch.fromTag = entry.version;
    if (Take(entry.url, entry.size, list_.Value(PatchSha256SectionName(group_), key), offer, offers.refused, true)) {
      offers.offers.push_back(offer);
    }
  }

 private:
  // `plainForm`: the one patch of `Patch_<group>`, taken as a package is: its address need name
  // no file and, without its hash, its size only hints. An offer of `Patches_<group>` is weighed
  // against the others and the full package by its size, so it counts only with one.
  bool Take(const std::string& url, std::int64_t size, const std::string& hashText, Offer& offer,
            std::vector<std::string>& refused, bool plainForm) {
    if (offer.patch.fromTag.empty() || offer.toTag.empty() || offer.patch.fromTag == offer.toTag) return false;
    const bool named =
        plainForm ? PackageShownName(url, offer.patch.file.fileName) : PackageFileName(url, offer.patch.file.fileName);
    if (!named || (!plainForm && size <= 0)) return false;
    Sha256Digest expected{};
    PackageFetch fetch = DecidePackageFetch(keyBuiltIn_, hashText, expected);
    if (fetch == PackageFetch::Refused) {
      refused.push_back(url);
      return false;
    }
    // A hash makes the size exact: without one the patch cannot be held to it.
    if (fetch == PackageFetch::Checked && size <= 0) return false;
    offer.patch.file.url = url;
    offer.patch.file.size = size > 0 ? size : 0;
    if (fetch == PackageFetch::Checked) offer.patch.file.sha256 = expected;
    return true;
  }

  const UpdateListText& list_;
  const std::string& group_;
  bool keyBuiltIn_;
};

bool AnyGivenUp(int number, const std::vector<Offer>& offers, const std::vector<std::string>& givenUp) {
  for (const Offer& offer : offers) {
    const std::string name = PatchDownloadName(number, offer.patch.fromTag, offer.toTag);
    if (std::find(givenUp.begin(), givenUp.end(), name) != givenUp.end()) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> OfferPatches(ClientUpdatePlan& plan, const UpdateListText& list, const std::string& group,
                                      const RecordedTags& record, bool keyBuiltIn,
                                      const std::vector<std::string>& givenUp) {
  OfferReader reader(list, group, keyBuiltIn);
  std::map<int, EntryOffers> byEntry = reader.ReadAll();
  std::vector<std::string> refused;
  std::vector<PlannedPackage> packages;
  for (PlannedPackage& package : plan.packages) {
    EntryOffers& offers = byEntry[package.number];
    if (!offers.inNewForm) reader.AddPlainOffer(package.number, package.tag, offers);
    refused.insert(refused.end(), offers.refused.begin(), offers.refused.end());
    std::vector<PatchStep> steps;
    for (const Offer& offer : offers.offers) steps.push_back({offer.patch.fromTag, offer.toTag, offer.patch.file.size});
    std::vector<std::size_t> chain;
    std::int64_t bytes = 0;
    if (AnyGivenUp(package.number, offers.offers, givenUp) ||
        !CheapestPatchChain(steps, record.PackageTag(package.number), package.tag, chain, bytes) ||
        bytes >= package.full.size) {
      packages.push_back(std::move(package));
      continue;
    }
    for (std::size_t step : chain) {
      PlannedPackage stepPackage = package;
      stepPackage.tag = offers.offers[step].toTag;
      stepPackage.patch = offers.offers[step].patch;
      packages.push_back(std::move(stepPackage));
    }
  }
  plan.packages.swap(packages);
  return refused;
}
