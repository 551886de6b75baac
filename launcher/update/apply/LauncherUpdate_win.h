#pragma once

#include <atomic>
#include <string>

#include "launcher/archive/ExtractionFailure.h"

// The running launcher's side of a self-update.

// A whole launcher package: remove any "RidaVadoz.new" beside the launcher, unpack the
// package there and delete it (and what its download kept beside it). False (with the
// reason) when either could not be done; the package is then deleted all the same, since
// nothing tries it again in this run and the next check is to fetch it anew (the server may
// have mended it under the same version). `stop` ends the unpacking early (kind Stopped): the
// package then stays for the next start to unpack.
bool UnpackLauncherPackage(const std::string& archivePath, const std::string& launcherDirectory,
                           ExtractionFailure& failure, const std::atomic<bool>* stop = nullptr);
// Starts the "RidaVadoz.new" the package unpacked with the running launcher's full path as
// its one argument; false when the package held none. The running launcher goes on; the new
// process ends it.
bool StartNewLauncherBuild(const std::string& launcherDirectory, const std::string& executablePath);
