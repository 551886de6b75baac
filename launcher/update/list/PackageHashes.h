#pragma once

#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

class UpdateListText;

// The list's SHA-256 of each planned package (`[Sha256_<group>]`, key n for entry n): a
// package with one is fetched only as those bytes, and its size is exact, so one without a
// size above 0 is left out of the plan. With a list key built in, a package the signed list
// gives no hash for is left out too. Answers the addresses left out.
std::vector<std::string> ApplyPackageHashes(ClientUpdatePlan& plan, const UpdateListText& list,
                                            const std::string& group, bool keyBuiltIn);
