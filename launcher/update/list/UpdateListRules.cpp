/*
 * Pure string rules for the update list: matching a server id against Versions keys, choosing the
 * group, splitting and formatting the "|"-separated entries of the Stage0, Patch, Patches and
 * Delete sections, naming a package's local file, and classifying a section by its name prefix.
 * Each Format function writes the shape its matching Split function reads.
 */
#include "launcher/update/list/UpdateListRules.h"

namespace {

// Returned by SelectVersionGroup when no Versions key matches the server.
constexpr char kDefaultGroup[] = "All";

int NumberOf(const std::string& text) { return ParseDecimalPrefix(text.c_str()); }

}  // namespace

bool ServerIdMatchesKey(const std::string& key, const std::string& serverId) {
  if (key.empty() || serverId.empty() || serverId[0] != 's') return false;
  std::size_t dots = key.find("..");
  // Without "..", or with it at the very start, the key must equal the whole server id, ignoring
  // case.
  if (dots == std::string::npos || dots == 0) return EqualsIgnoreCaseMultiByte(key, serverId);

  std::string low, high;
  // Example "s10..s20": dots is 3 and key[5] is 's', so low is "10" and high is "20"; "10..20"
  // splits through the plain branch into the same two parts.
  if (key[0] == 's' && dots + 2 < key.size() && key[dots + 2] == 's') {
    low = key.substr(1, dots - 1);
    high = key.substr(dots + 3);
  } else {
    low = key.substr(0, dots);
    high = key.substr(dots + 2);
  }
  int lowNumber = NumberOf(low);
  int highNumber = NumberOf(high);
  int server = NumberOf(serverId.substr(1));
  // Server "s15" reads 15, inside 10..20, so it matches; any part reading 0 or less fails, and
  // bounds written high-first match nothing.
  return lowNumber > 0 && highNumber > 0 && server > 0 && lowNumber <= server && server <= highNumber;
}

std::string SelectVersionGroup(const TextLines& versionsLines, const std::string& serverId) {
  for (const std::string& line : versionsLines) {
    std::string key, value;
    if (line.empty() || !SplitKeyValue(line, key, value)) continue;
    if (ServerIdMatchesKey(key, serverId)) return value;
  }
  return kDefaultGroup;
}

bool SplitStage0Entry(const std::string& value, Stage0Entry& entry) {
  std::size_t first = value.find('|');
  std::size_t last = value.rfind('|');
  if (first == std::string::npos || first == last) return false;
  entry.version = value.substr(0, first);
  entry.url = value.substr(first + 1, last - first - 1);
  entry.size = ParseDecimalPrefix64(value.c_str() + last + 1);
  return true;
}

std::string FormatStage0Entry(const std::string& tag, const std::string& url, std::int64_t size) {
  return tag + "|" + url + "|" + std::to_string(size);
}

std::string FormatPatchEntry(const std::string& fromTag, const std::string& url, std::int64_t size) {
  return FormatStage0Entry(fromTag, url, size);
}

bool SplitPatchOfferEntry(const std::string& value, PatchOfferEntry& offer) {
  std::size_t bars[3];
  std::size_t from = 0;
  for (std::size_t& bar : bars) {
    bar = value.find('|', from);
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
  std::size_t last = value.rfind('|');
  std::size_t size = last == 0 ? std::string::npos : value.rfind('|', last - 1);
  if (size == std::string::npos || size <= bars[2]) return false;
  const std::string number = value.substr(0, bars[0]);
  // At most nine digits and no leading zero, so the number always fits an int and each entry has
  // one spelling; "07" or an empty number refuses the offer.
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos ||
      (number.size() > 1 && number[0] == '0')) {
    return false;
  }
  offer.entry = NumberOf(number);
  offer.fromTag = value.substr(bars[0] + 1, bars[1] - bars[0] - 1);
  offer.toTag = value.substr(bars[1] + 1, bars[2] - bars[1] - 1);
  offer.url = value.substr(bars[2] + 1, size - bars[2] - 1);
  offer.size = ParseDecimalPrefix64(value.c_str() + size + 1);
  offer.stagingBytes = ParseDecimalPrefix64(value.c_str() + last + 1);
  return true;
}

std::string FormatPatchOfferEntry(const PatchOfferEntry& offer) {
  return std::to_string(offer.entry) + "|" + offer.fromTag + "|" + offer.toTag + "|" + offer.url + "|" +
         std::to_string(offer.size) + "|" + std::to_string(offer.stagingBytes);
}

bool SplitDeleteEntry(const std::string& value, DeleteEntry& entry) {
  std::size_t bar = value.find('|');
  if (bar == std::string::npos) return false;
  entry.tag = value.substr(0, bar);
  entry.path = value.substr(bar + 1);
  return true;
}

std::string FormatDeleteEntry(const std::string& tag, const std::string& path) { return tag + "|" + path; }

bool UrlFileName(const std::string& url, std::string& name) {
  if (url.find("http://") != 0 && url.find("https://") != 0 && url.find("ftp://") != 0) return false;
  name = url.substr(url.rfind('/') + 1);
  return true;
}

std::string Stage0SectionName(const std::string& group) { return "Stage0_" + group; }

std::string Stage1SectionName(const std::string& group) { return "Stage1_" + group; }

std::string DeleteSectionName(const std::string& group) { return "Delete_" + group; }

std::string PatchSectionName(const std::string& group) { return "Patch_" + group; }

std::string PatchOffersSectionName(const std::string& group) { return "Patches_" + group; }

ListSectionKind SectionKindOf(const std::string& section, std::string& group) {
  // The prefixes come from the name builders called with an empty group, so they stay in step with
  // them; Stage1 sections are not listed and come out as Other.
  const struct {
    ListSectionKind kind;
    std::string prefix;
  } kinds[] = {
      {ListSectionKind::Stage0, Stage0SectionName("")},
      {ListSectionKind::Delete, DeleteSectionName("")},
      {ListSectionKind::Patch, PatchSectionName("")},
      {ListSectionKind::PatchOffers, PatchOffersSectionName("")},
  };
  for (const auto& k : kinds) {
    if (StartsWithIgnoreCaseMultiByte(section, k.prefix)) {
      group = section.substr(k.prefix.size());
      return k.kind;
    }
  }
  group.clear();
  return ListSectionKind::Other;
}
