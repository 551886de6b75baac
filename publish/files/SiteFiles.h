#pragma once

#include <cstdint>
#include <string>

// Small file helpers of the publishing tool.

// The whole file, when it holds at most `limit` bytes.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t limit = UINT64_MAX);
// Writes beside the target, then renames it into place, so a served list or signature is
// never seen half written.
bool ReplaceFile(const std::string& path, const std::string& bytes);
std::string JoinPath(const std::string& folder, const std::string& name);
// Today's date, UTC.
std::string TodayUtc();
