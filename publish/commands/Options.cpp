#include "publish/commands/Options.h"

#include "publish/files/SiteFiles.h"

std::string Option(const Options& options, const char* name, const std::string& fallback) {
  auto found = options.find(name);
  return found == options.end() || found->second.empty() ? fallback : found->second.back();
}

std::vector<std::string> OptionValues(const Options& options, const char* name) {
  auto found = options.find(name);
  return found == options.end() ? std::vector<std::string>() : found->second;
}

bool MayRepeat(const std::string& name) { return name == "old"; }

bool OnlyKnownOptions(const Options& options, std::initializer_list<const char*> known, std::ostream& err) {
  for (const auto& option : options) {
    bool found = false;
    for (const char* name : known) found = found || option.first == name;
    if (!found) {
      err << "this command takes no --" << option.first << "\n";
      return false;
    }
  }
  return true;
}

bool RequiredOptions(const Options& options, std::initializer_list<const char*> names, std::ostream& err) {
  for (const char* name : names) {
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
