#pragma once

#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// A command's "--name value" options (a switch such as --encrypt has the value "1"): each
// option's values in the order given (one, but for those that may repeat).
using Options = std::map<std::string, std::vector<std::string>>;

constexpr char kDefaultListName[] = "list.txt";

// The value of an option (its last), or `fallback`.
std::string Option(const Options& options, const char* name, const std::string& fallback = "");
// Every value of an option, in order; none when it was not given.
std::vector<std::string> OptionValues(const Options& options, const char* name);
// Options that may be given more than once.
bool MayRepeat(const std::string& name);
// False, and the first one named, when `options` hold one not in `known`: a mistyped
// option must not quietly leave its default in force.
bool OnlyKnownOptions(const Options& options, std::initializer_list<const char*> known, std::ostream& err);
// False, and the first one named, when one of `names` is missing.
bool RequiredOptions(const Options& options, std::initializer_list<const char*> names, std::ostream& err);
// The site folder's list: --site joined with --list (list.txt by default).
std::string ListPath(const Options& options);
