/*
 * Filters the plan's packages against the list's hash section for the group. DecidePackageFetch
 * judges the text under each package's number, and a refused package, or a checked one without a
 * size above 0, is dropped and its address answered.
 */
#include "launcher/update/list/PackageHashes.h"

#include <utility>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListText.h"

std::vector<std::string> ApplyPackageHashes(ClientUpdatePlan& plan, const UpdateListText& list,
                                            const std::string& group, bool keyBuiltIn) {
  const std::string section = Sha256SectionName(group);
  std::vector<std::string> refused;
  std::vector<PlannedPackage> kept;
  for (PlannedPackage& package : plan.packages) {
    Sha256Digest expected{};
    PackageFetch fetch = DecidePackageFetch(keyBuiltIn, list.Value(section, std::to_string(package.number)), expected);
    if (fetch == PackageFetch::Refused || (fetch == PackageFetch::Checked && package.full.size <= 0)) {
      refused.push_back(package.full.url);
      continue;
    }
    if (fetch == PackageFetch::Checked) package.full.sha256 = expected;
    kept.push_back(std::move(package));
  }
  // The kept packages stay in plan order; the moved-from originals leave with `kept`'s old
  // contents.
  plan.packages.swap(kept);
  return refused;
}
