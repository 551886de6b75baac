#pragma once

#include <string>

#include "launcher/archive/ExtractionFailure.h"
#include "launcher/update/flow/UpdatePrompts.h"

// The player's one prompt after a package could not be unpacked: what failed, in plain
// words, and what Retry and Cancel do. Worded like the launcher's multi-client question.

// `packageName` is the archive's file name; `gameDirectory` (ending in "\") is where it was
// being unpacked, so the file in use can be named relative to it and the drive of a full
// disk is known even when the failure names no path.
std::wstring ApplyFailureText(const ExtractionFailure& failure, const std::wstring& packageName,
                              const std::wstring& gameDirectory);

// True when Retry has to fetch the package again rather than unpack the archive once more:
// only when the package proved damaged.
bool NeedsFreshArchive(const ExtractionFailure& failure);
