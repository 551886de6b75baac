#include "publish/files/PublishedFromTag.h"

#include "launcher/update/list/UpdateListRules.h"

std::string PatchBaseSectionName(const std::string& group) { return "PatchBase_" + group; }

std::string PatchBaseSha256SectionName(const std::string& group) { return "Sha256_PatchBase_" + group; }

std::string PatchBasesSectionName(const std::string& group) { return "PatchBases_" + group; }

std::string PatchBasesSha256SectionName(const std::string& group) { return "Sha256_PatchBases_" + group; }

bool SplitPublishedBase(const std::string& value, PublishedBase& base) {
  const std::size_t bar = value.find('|');
  if (bar == 0 || bar == std::string::npos || bar > 9) return false;
  const std::string number = value.substr(0, bar);
  if (number.find_first_not_of("0123456789") != std::string::npos || (number.size() > 1 && number[0] == '0')) {
    return false;
  }
  Stage0Entry rest;
  if (!SplitStage0Entry(value.substr(bar + 1), rest) || rest.version.empty() || rest.size <= 0) return false;
  base.entry = std::stoi(number);
  base.tag = rest.version;
  base.url = rest.url;
  base.size = rest.size;
  return true;
}

std::string FormatPublishedBase(const PublishedBase& base) {
  return std::to_string(base.entry) + "|" + FormatStage0Entry(base.tag, base.url, base.size);
}
