/*
 * Looks up and checks a command's ordered name/value options: Option and AllOptions read values,
 * while OnlyKnownOptions and RequiredOptions run first to refuse unknown, repeated or missing
 * options, naming the first fault on err.
 */
#include "publish/commands/Options.h"

#include "publish/files/SiteFiles.h"

namespace {

bool Among(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

std::string Option(const Options& options, const char* name, const std::string& fallback) {
  for (const auto& option : options) {
    // Returns the first match; OnlyKnownOptions refuses a second copy of a non-repeatable name, so
    // once it has passed, the first copy is the only one.
    if (option.first == name) return option.second;
  }
  return fallback;
}

std::vector<std::string> AllOptions(const Options& options, const char* name) {
  std::vector<std::string> values;
  for (const auto& option : options) {
    if (option.first == name) values.push_back(option.second);
  }
  return values;
}

bool OnlyKnownOptions(const Options& options, std::initializer_list<const char*> known, std::ostream& err,
                      std::initializer_list<const char*> repeatable) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& name = options[i].first;
    if (!Among(name, known)) {
      err << "this command takes no --" << name << "\n";
      return false;
    }
    if (Among(name, repeatable)) continue;
    // Only earlier options are compared, so the second copy is the one reported.
    for (std::size_t j = 0; j < i; ++j) {
      if (options[j].first == name) {
        err << "--" << name << " is given twice\n";
        return false;
      }
    }
  }
  return true;
}

bool RequiredOptions(const Options& options, std::initializer_list<const char*> names, std::ostream& err) {
  for (const char* name : names) {
    // An option given with an empty value counts as missing, the same as one left out.
    if (Option(options, name).empty()) {
      err << "missing --" << name << "\n";
      return false;
    }
  }
  return true;
}

std::string ListPath(const Options& options) {
  return JoinPath(Option(options, "site"), Option(options, "list", kDefaultListName));
}
