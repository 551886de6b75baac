#include "launcher/update/flow/DiskSpaceCheck.h"

#include <algorithm>

#include "launcher/update/flow/UpdatePrompts.h"

namespace {

std::int64_t KeptOf(const KeptBytes& kept, const std::string& name) {
  auto found = kept.find(name);
  return found == kept.end() || found->second < 0 ? 0 : found->second;
}

// What the plan asks of the game directory's drive: all of it when the downloads wait there too.
std::uint64_t GameDriveNeed(const SpaceNeeded& needed, bool oneDrive) {
  return oneDrive ? needed.Together() : needed.unpacking;
}

}  // namespace

SpaceNeeded BatchSpaceNeeded(const std::vector<std::int64_t>& packageSizes, const std::vector<std::int64_t>& keptBytes,
                             bool oneDrive) {
  SpaceNeeded needed;
  std::uint64_t largest = 0, all = 0;
  for (std::size_t i = 0; i < packageSizes.size(); ++i) {
    if (packageSizes[i] <= 0) continue;
    const std::uint64_t size = static_cast<std::uint64_t>(packageSizes[i]);
    std::uint64_t kept = i < keptBytes.size() && keptBytes[i] > 0 ? static_cast<std::uint64_t>(keptBytes[i]) : 0;
    if (kept > size) kept = size;
    needed.downloads += size - kept;
    all += size;
    if (size > largest) largest = size;
  }
  needed.unpacking = oneDrive ? largest : all;
  return needed;
}

SpaceNeeded PlanSpaceNeeded(const ClientUpdatePlan& plan, const KeptBytes& kept, bool oneDrive) {
  std::vector<std::int64_t> fullSizes, fullKept;
  std::uint64_t patches = 0, staging = 0;
  for (const PlannedPackage& package : plan.packages) {
    const std::int64_t keptBytes = KeptOf(kept, package.DownloadName());
    if (!package.IsPatch()) {
      fullSizes.push_back(package.full.size);
      fullKept.push_back(keptBytes);
      continue;
    }
    const std::int64_t size = package.patch->file.size;
    if (size > keptBytes) patches += static_cast<std::uint64_t>(size - keptBytes);
    const std::int64_t stages = package.patch->stagingBytes >= 0 ? package.patch->stagingBytes : package.full.size;
    if (stages > 0) staging = std::max(staging, static_cast<std::uint64_t>(stages));
  }
  SpaceNeeded needed = BatchSpaceNeeded(fullSizes, fullKept, oneDrive);
  needed.downloads += patches;
  needed.unpacking = oneDrive ? std::max(needed.unpacking, staging) : needed.unpacking + staging;
  return needed;
}

bool FitPlanToRoom(ClientUpdatePlan& plan, const KeptBytes& kept, std::uint64_t freeBytes, bool oneDrive) {
  bool changed = false;
  std::uint64_t needed = GameDriveNeed(PlanSpaceNeeded(plan, kept, oneDrive), oneDrive);
  while (needed > freeBytes) {
    int best = -1;
    std::uint64_t bestNeed = needed;
    for (const PlannedPackage& package : plan.packages) {
      if (!package.IsPatch()) continue;
      ClientUpdatePlan trial = plan;
      TakeFullPackage(trial, package.number);
      const std::uint64_t trialNeed = GameDriveNeed(PlanSpaceNeeded(trial, kept, oneDrive), oneDrive);
      if (trialNeed < bestNeed) {
        best = package.number;
        bestNeed = trialNeed;
      }
    }
    if (best < 0) break;
    TakeFullPackage(plan, best);
    needed = bestNeed;
    changed = true;
  }
  return changed;
}

std::wstring LowDiskSpaceText(const std::wstring& drive, std::uint64_t missingBytes) {
  return L"Zorvath更新需要更多磁盘空间:磁盘" + drive + L"还需要约" + ByteCountText(missingBytes) +
         L"可用空间\r\n重试:腾出空间后继续更新\r\n取消:不更新,直接启动游戏";
}
