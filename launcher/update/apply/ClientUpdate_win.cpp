/*
 * Carries out what a client update does to the game folder. Planned deletions are made and
 * recorded. A fetched full package is extracted, or a patch package is applied, and only once its
 * files are in place does the shared RecordPackage helper forget the download and record the
 * entry's tag. A package that fails is never recorded.
 */
#include "launcher/update/apply/ClientUpdate_win.h"

#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/update/record/LocalRecord_win.h"
#include "launcher/update/transfer/PartFile_win.h"

namespace {

// The package is in place whole: its download goes, and the record takes the entry's tag.
void RecordPackage(const std::string& archivePath, const PlannedPackage& entry, const LocalRecord& record) {
  ForgetDownload(archivePath, true);
  record.RecordPackage(entry.number, entry.tag);
}

}  // namespace

void ApplyDeletions(const ClientUpdatePlan& plan, const std::string& launcherDirectory, const LocalRecord& record) {
  for (const PlannedDeletion& deletion : plan.deletions) {
    ::DeleteFileA((launcherDirectory + deletion.path).c_str());
    record.RecordDeletion(deletion.number, deletion.tag);
  }
}

bool FinishClientPackage(const std::string& archivePath, const PlannedPackage& entry,
                         const std::string& launcherDirectory, const LocalRecord& record, ExtractionFailure& failure,
                         const std::atomic<bool>* stop) {
  // On failure nothing is forgotten or recorded, so the archive stays for a later try.
  if (!ExtractArchive(archivePath.c_str(), launcherDirectory.c_str(), failure, stop)) return false;
  RecordPackage(archivePath, entry, record);
  return true;
}

PatchOutcome FinishPatchPackage(const std::string& archivePath, const PlannedPackage& entry,
                                const std::string& launcherDirectory, const LocalRecord& record,
                                ExtractionFailure& failure, const std::atomic<bool>* stop) {
  PatchOutcome outcome = ApplyPatchPackage(archivePath.c_str(), launcherDirectory.c_str(), failure, stop);
  // OldFilesDiffer, Damaged and Failed all return without touching the record or the download.
  if (outcome == PatchOutcome::Applied) RecordPackage(archivePath, entry, record);
  return outcome;
}
