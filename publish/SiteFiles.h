#pragma once

#include <string>

#include "publish/Commands.h"

// Small file helpers of the publishing tool.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Writes beside the target, then renames it into place, so a served list or signature is
// never seen half written.
bool ReplaceFile(const std::string& path, const std::string& bytes);
std::string JoinPath(const std::string& folder, const std::string& name);
// The value of an option, or `fallback`.
std::string Option(const Options& options, const char* name, const std::string& fallback = "");
// Today's date, UTC.
std::string TodayUtc();
