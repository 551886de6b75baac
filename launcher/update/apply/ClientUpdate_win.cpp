#include "launcher/update/apply/ClientUpdate_win.h"

#include <algorithm>

#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/list/PatchOffers.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/list/UpdateList_win.h"

namespace {

std::vector<std::string> RecordedTags(const std::string& localRecordPath, const char* section, std::size_t count) {
  std::vector<std::string> tags;
  for (std::size_t n = 0; n < count; ++n)
    tags.push_back(ReadRecordedTag(localRecordPath, section, static_cast<int>(n)));
  return tags;
}

// The package is unpacked whole: it and its download's info go, and the record takes its note.
void RecordPackage(const std::string& archivePath, const std::string& note, const std::string& localRecordPath) {
  ::DeleteFileA(archivePath.c_str());
  ::DeleteFileA((archivePath + kDownloadInfoSuffix).c_str());
  std::string key, version;
  if (SplitPackageNote(note, key, version)) {
    ::WritePrivateProfileStringA(kStage0RecordSection, key.c_str(), version.c_str(), localRecordPath.c_str());
  }
}

}  // namespace

std::string Stage1SectionOf(const std::string& group) { return "Stage1_" + group; }

ClientUpdatePlan ReadClientUpdatePlan(const UpdateListText& list, const std::string& localRecordPath,
                                      const std::string& group) {
  std::vector<std::string> deleteValues = list.NumberedValues(DeleteSectionName(group));
  std::vector<std::string> stage0Values = list.NumberedValues(Stage0SectionName(group));
  return PlanClientUpdate(deleteValues, RecordedTags(localRecordPath, kDeleteRecordSection, deleteValues.size()),
                          stage0Values, RecordedTags(localRecordPath, kStage0RecordSection, stage0Values.size()));
}

std::vector<std::string> UsePatchPackages(ClientUpdatePlan& plan, const UpdateListText& list,
                                          const std::string& localRecordPath, const std::string& group, bool keyBuiltIn,
                                          const std::vector<std::string>& givenUp) {
  std::size_t count = 0;
  for (const PlannedPackage& package : plan.packages)
    count = std::max(count, static_cast<std::size_t>(package.number) + 1);
  PatchOffers offers =
      FindPatchOffers(plan, list, group, RecordedTags(localRecordPath, kStage0RecordSection, count), keyBuiltIn);
  UsePatchOffers(plan, offers.offers, givenUp);
  return offers.refused;
}

void ApplyDeletions(const ClientUpdatePlan& plan, const std::string& launcherDirectory,
                    const std::string& localRecordPath) {
  for (const PlannedDeletion& deletion : plan.deletions) {
    ::DeleteFileA((launcherDirectory + deletion.path).c_str());
    WriteRecordedTag(localRecordPath, kDeleteRecordSection, deletion.number, deletion.tag);
  }
}

bool FinishClientPackage(const std::string& archivePath, const std::string& note, const std::string& launcherDirectory,
                         const std::string& localRecordPath, ExtractionFailure& failure,
                         const std::atomic<bool>* stop) {
  if (!ExtractArchive(archivePath.c_str(), launcherDirectory.c_str(), failure, stop)) return false;
  RecordPackage(archivePath, note, localRecordPath);
  return true;
}

PatchOutcome FinishPatchPackage(const std::string& archivePath, const std::string& note,
                                const std::string& launcherDirectory, const std::string& localRecordPath,
                                ExtractionFailure& failure, const std::atomic<bool>* stop) {
  PatchOutcome outcome = ApplyPatchPackage(archivePath.c_str(), launcherDirectory.c_str(), failure, stop);
  if (outcome == PatchOutcome::Applied) RecordPackage(archivePath, note, localRecordPath);
  return outcome;
}
