#pragma once

#include <initializer_list>
#include <map>
#include <ostream>
#include <string>

// A command's "--name value" options (a switch such as --encrypt has the value "1").
using Options = std::map<std::string, std::string>;

constexpr char kDefaultListName[] = "list.txt";

// The value of an option, or `fallback`.
std::string Option(const Options& options, const char* name, const std::string& fallback = "");
// False, and the first one named, when `options` hold one not in `known`: a mistyped
// option must not quietly leave its default in force.
bool OnlyKnownOptions(const Options& options, std::initializer_list<const char*> known, std::ostream& err);
// False, and the first one named, when one of `names` is missing.
bool RequiredOptions(const Options& options, std::initializer_list<const char*> names, std::ostream& err);
// The site folder's list: --site joined with --list (list.txt by default).
std::string ListPath(const Options& options);
