#pragma once

#include <string>
#include <vector>

// The 7-Zip command line (7zz), run in `folder` with `arguments`. False when it cannot be
// started or does not exit with 0; `output`, when given, receives what it printed.
bool RunSevenZip(const std::string& folder, const std::vector<std::string>& arguments, std::string* output = nullptr);

// The archive's item names in archive order, as `7zz l -slt` prints them.
bool ListArchiveItems(const std::string& archive, std::vector<std::string>& names);
