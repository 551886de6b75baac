#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>

#include "publish/commands/Commands.h"

// Small file helpers of the publishing tool.

// The whole file, when it holds at most `limit` bytes.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t limit = UINT64_MAX);
// Writes beside the target, then renames it into place, so a served list or signature is
// never seen half written.
bool ReplaceFile(const std::string& path, const std::string& bytes);
std::string JoinPath(const std::string& folder, const std::string& name);
// The value of an option, or `fallback`.
std::string Option(const Options& options, const char* name, const std::string& fallback = "");
// False, and the first one named, when `options` hold one not in `known`: a mistyped
// option must not quietly leave its default in force.
bool OnlyKnownOptions(const Options& options, std::initializer_list<const char*> known, std::ostream& err);
// False, and the first one named, when one of `names` is missing.
bool RequiredOptions(const Options& options, std::initializer_list<const char*> names, std::ostream& err);
// The site folder's list: --site joined with --list (list.txt by default).
std::string ListPath(const Options& options);
// Today's date, UTC.
std::string TodayUtc();
