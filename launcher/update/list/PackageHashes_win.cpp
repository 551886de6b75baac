/*
 * Does the same filtering as the text-based version, but reads each hash from the list file by
 * path. Every planned package gets its hash and hasSha256 set in place, and only refused packages
 * are removed, each traced to the debugger.
 */
#include "launcher/update/list/PackageHashes_win.h"

#include <windows.h>

#include <algorithm>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateList_win.h"

void ApplyPackageHashes(ClientUpdatePlan& plan, const std::string& updateListPath, const std::string& group,
                        bool keyBuiltIn) {
  const std::string section = Sha256SectionName(group);
  auto refused = std::remove_if(plan.packages.begin(), plan.packages.end(), [&](PlannedPackage& package) {
    PackageFetch fetch = DecidePackageFetch(
        keyBuiltIn, ReadListValue(updateListPath, section.c_str(), std::to_string(package.number)), package.sha256);
    package.hasSha256 = fetch == PackageFetch::Checked;
    if (fetch == PackageFetch::Refused) TracePackageRefused(package.url);
    return fetch == PackageFetch::Refused;
  });
  // Erasing the tail left by remove_if completes the removal; the packages that stay keep their
  // order.
  plan.packages.erase(refused, plan.packages.end());
}

void TracePackageRefused(const std::string& url) {
  ::OutputDebugStringA(("LoginTarn: package refused (no hash in the signed list): " + url).c_str());
}
