#pragma once

#include <string>

#include "launcher/update/list/ClientUpdatePlan.h"

// The list's SHA-256 of each planned package (`[Sha256_<group>]`, key n for entry n): a
// package with one is fetched only as those bytes. With a list key built in, a package the
// signed list gives no hash for is dropped from the plan, with a trace.
void ApplyPackageHashes(ClientUpdatePlan& plan, const std::string& updateListPath, const std::string& group,
                        bool keyBuiltIn);

// One debugger line for a package a launcher with a key will not fetch.
void TracePackageRefused(const std::string& url);
