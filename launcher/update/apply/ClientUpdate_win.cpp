#include "launcher/update/apply/ClientUpdate_win.h"

#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/list/UpdateList_win.h"

namespace {

std::vector<std::string> RecordedTags(const std::string& localRecordPath, const char* section, std::size_t count) {
  std::vector<std::string> tags;
  for (std::size_t n = 0; n < count; ++n)
    tags.push_back(ReadRecordedTag(localRecordPath, section, static_cast<int>(n)));
  return tags;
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
  ::DeleteFileA(archivePath.c_str());
  ::DeleteFileA((archivePath + kDownloadInfoSuffix).c_str());
  std::string key, version;
  if (SplitPackageNote(note, key, version)) {
    ::WritePrivateProfileStringA(kStage0RecordSection, key.c_str(), version.c_str(), localRecordPath.c_str());
  }
  return true;
}
