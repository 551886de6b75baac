#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A command's "--name value" options in command-line order (a switch such as --encrypt has
// the value "1"). A command names the options it takes more than once (--key); any other
// given twice is refused.
using Options = std::vector<std::pair<std::string, std::string>>;

constexpr char kDefaultListName[] = "list.txt";

// The value of an option, or `fallback`.
std::string Option(const Options& options, const char* name, const std::string& fallback = "");
// Every value of an option that may come more than once, in command-line order.
std::vector<std::string> AllOptions(const Options& options, const char* name);
// False, and the first one named, when `options` hold one not in `known`, or one not in
// `repeatable` more than once: a mistyped or repeated option must not quietly leave another
// value in force.
bool OnlyKnownOptions(const Options& options, std::initializer_list<const char*> known, std::ostream& err,
                      std::initializer_list<const char*> repeatable = {});
// False, and the first one named, when one of `names` is missing.
bool RequiredOptions(const Options& options, std::initializer_list<const char*> names, std::ostream& err);
// The site folder's list: --site joined with --list (list.txt by default).
std::string ListPath(const Options& options);
