#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "launcher/archive/ExtractionFailure.h"
#include "launcher/update/apply/PatchPackage_win.h"
#include "launcher/update/list/ClientUpdatePlan.h"

class LocalRecord;

// What a client update does to the game directory: the planned deletions, and each package
// put in place and recorded.

// Deletes each planned file under the launcher's folder and records its tag, whether or
// not the file was there to delete.
void ApplyDeletions(const ClientUpdatePlan& plan, const std::string& launcherDirectory, const LocalRecord& record);

// An entry's whole full package: unpack it into the launcher's folder, forget its download
// and record the entry's tag. False, with the reason, when it could not be unpacked: the
// archive stays and nothing is recorded. `stop` ends the unpacking early (kind Stopped).
bool FinishClientPackage(const std::string& archivePath, const PlannedPackage& entry,
                         const std::string& launcherDirectory, const LocalRecord& record, ExtractionFailure& failure,
                         const std::atomic<bool>* stop = nullptr);

// An entry's whole patch package: apply it to the launcher's folder (see PatchPackage_win.h),
// then forget its download and record the entry's tag. Anything but Applied leaves the record
// as it was; the patch package is then of no more use to the entry.
PatchOutcome FinishPatchPackage(const std::string& archivePath, const PlannedPackage& entry,
                                const std::string& launcherDirectory, const LocalRecord& record,
                                ExtractionFailure& failure, const std::atomic<bool>* stop = nullptr);
