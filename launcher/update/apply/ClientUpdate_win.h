#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "launcher/archive/ExtractionFailure.h"
#include "launcher/update/apply/PatchPackage_win.h"
#include "launcher/update/list/ClientUpdatePlan.h"

class UpdateListText;

// The window side of a client update check and of each finished client package. The
// window keeps the order: plan, deletions, packages, the question, the layout, the start.

// The section name handed to the game client for a version group: "Stage1_<group>".
std::string Stage1SectionOf(const std::string& group);

// The group's `Delete_` and `Stage0_` entries of the list and the record's tags for them:
// what to do.
ClientUpdatePlan ReadClientUpdatePlan(const UpdateListText& list, const std::string& localRecordPath,
                                      const std::string& group);

// The group's patch packages take the place of full ones whose entry the record holds at
// the patch's from tag (PatchOffers.h), but for those named in `givenUp` (download names of
// patches that failed). Answers the addresses of patches a launcher with a key refused.
std::vector<std::string> UsePatchPackages(ClientUpdatePlan& plan, const UpdateListText& list,
                                          const std::string& localRecordPath, const std::string& group, bool keyBuiltIn,
                                          const std::vector<std::string>& givenUp);

// Deletes each planned file under the launcher's folder and records its tag, whether or
// not the file was there to delete.
void ApplyDeletions(const ClientUpdatePlan& plan, const std::string& launcherDirectory,
                    const std::string& localRecordPath);

// A whole client package: unpack it into the launcher's folder, delete it (and what its
// download kept beside it) and record its note ("n=version"). False, with the reason, when
// it could not be unpacked: the archive stays and nothing is recorded. `stop` ends the
// unpacking early (kind Stopped).
bool FinishClientPackage(const std::string& archivePath, const std::string& note, const std::string& launcherDirectory,
                         const std::string& localRecordPath, ExtractionFailure& failure,
                         const std::atomic<bool>* stop = nullptr);

// A whole patch package of a client entry: apply it to the launcher's folder (see
// PatchPackage_win.h), then delete it and record its note. Anything but Applied leaves the
// record as it was; the patch package is then of no more use to the entry.
PatchOutcome FinishPatchPackage(const std::string& archivePath, const std::string& note,
                                const std::string& launcherDirectory, const std::string& localRecordPath,
                                ExtractionFailure& failure, const std::atomic<bool>* stop = nullptr);
