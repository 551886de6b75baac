#include "publish/patch/PatchRelease.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PatchChains.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/patch/PatchManifest.h"
#include "publish/files/ListEditor.h"
#include "publish/files/SevenZip.h"
#include "publish/files/PublishedFromTag.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"
#include "publish/patch/FolderDiff.h"

namespace fs = std::filesystem;

namespace {

// One patch offered for the entry, with its hash as the list writes it.
struct Offer {
  PatchOfferEntry entry;
  std::string sha256;
};

std::string Percent(std::uint64_t part, std::uint64_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

std::string SitePath(const PatchRelease& release, const std::string& name) {
  return fs::absolute(JoinPath(release.site, name)).string();
}

// Size, hash and staging of an offer's package, as the site folder holds it now. False when
// it is not there (or not a patch package).
bool Measure(const PatchRelease& release, Offer& offer) {
  std::string name, error;
  PatchManifest manifest;
  Sha256Digest digest;
  std::uint64_t size = 0;
  if (!PackageFileName(offer.entry.url, name) || !Sha256OfFile(SitePath(release, name), digest, size) ||
      !ReadPatchManifest(SitePath(release, name), manifest, error)) {
    return false;
  }
  offer.entry.size = static_cast<std::int64_t>(size);
  offer.entry.stagingBytes = static_cast<std::int64_t>(manifest.StagingBytes());
  offer.sha256 = BytesToHex(digest.data(), digest.size());
  return true;
}

// The entry's offers as the list holds them: from `Patches_<group>` where it names the entry,
// else its `Patch_<group>` line (to the entry's tag before this release). Those whose package
// the site folder no longer holds cannot chain on.
std::vector<Offer> ListedOffers(const PatchRelease& release, const UpdateListText& list, std::ostream& out) {
  std::vector<Offer> offers;
  for (const std::string& value : list.NumberedValues(PatchOffersSectionName(release.group))) {
    Offer offer;
    if (SplitPatchOfferEntry(value, offer.entry) && offer.entry.entry == release.number) offers.push_back(offer);
  }
  std::string value;
  Stage0Entry plain;
  if (offers.empty() && list.FindValue(PatchSectionName(release.group), std::to_string(release.number), value) &&
      SplitStage0Entry(value, plain) && !plain.version.empty()) {
    Offer offer;
    offer.entry = {release.number, plain.version, release.fromTag, plain.url, plain.size, 0};
    offers.push_back(offer);
  }
  std::vector<Offer> present;
  for (Offer& offer : offers) {
    if (Measure(release, offer)) {
      present.push_back(offer);
    } else {
      out << "the offer from " << offer.entry.fromTag << " to " << offer.entry.toTag << " (" << offer.entry.url
          << ") is not in the site folder as a patch package; it is offered no more\n";
    }
  }
  return present;
}

// The tags before `fromTag` whose players keep getting patches: those the list's offers
// started from (newest first, as the tool writes them), then those given a folder.
std::vector<std::string> EarlierTags(const PatchRelease& release, const std::vector<Offer>& listed) {
  std::vector<std::string> tags;
  auto add = [&](const std::string& tag) {
    if (tag != release.fromTag && tag != release.tag && std::find(tags.begin(), tags.end(), tag) == tags.end()) {
      tags.push_back(tag);
    }
  };
  for (const Offer& offer : listed) add(offer.entry.fromTag);
  for (const auto& [tag, folder] : release.oldFolders) add(tag);
  if (tags.size() + 1 > release.keepPatches) tags.resize(release.keepPatches > 0 ? release.keepPatches - 1 : 0);
  return tags;
}

// Says which given folders no patch is made from: their tags are beyond --keep-patches.
void TellUnusedFolders(const PatchRelease& release, const std::vector<std::string>& served, std::ostream& out) {
  for (const auto& [tag, folder] : release.oldFolders) {
    if (tag != release.fromTag && std::find(served.begin(), served.end(), tag) == served.end()) {
      out << "--old " << tag << "=" << folder << ": " << tag << " is beyond --keep-patches " << release.keepPatches
          << " (the newest tags keep patches); no patch from it\n";
    }
  }
}

std::string OldFolder(const PatchRelease& release, const std::string& tag) {
  for (const auto& [oldTag, folder] : release.oldFolders) {
    if (oldTag == tag) return folder;
  }
  return std::string();
}

// Makes the patch package `name` from the folder of `fromTag` to the new one. False with
// `error` when it cannot be made; `offered` false when it does not pay (it is then removed).
bool MakeOffer(const PatchRelease& release, const std::string& fromTag, const std::string& name,
               const std::vector<std::string>& changed, Offer& offer, bool& offered, std::ostream& out,
               std::string& error) {
  const std::string archive = SitePath(release, name);
  std::error_code ec;
  if (fs::exists(archive, ec)) {
    error = archive + " exists already; give the patch package another --patch-name or the release another --tag";
    return false;
  }
  PatchPackageReport report;
  if (!MakePatchPackage(OldFolder(release, fromTag), release.newFolder, changed, archive, release.settings, report,
                        error)) {
    return false;
  }
  offer.entry = {release.number,
                 fromTag,
                 release.tag,
                 release.baseUrl + name,
                 static_cast<std::int64_t>(report.packageSize),
                 static_cast<std::int64_t>(report.stagingBytes)};
  Sha256Digest digest;
  std::uint64_t size = 0;
  if (!Sha256OfFile(archive, digest, size)) {
    error = "cannot read " + archive;
    return false;
  }
  offer.sha256 = BytesToHex(digest.data(), digest.size());
  offered = static_cast<double>(size) < kPatchWorthShare * static_cast<double>(release.packageSize);
  if (!offered) {
    fs::remove(archive, ec);
    out << "no patch package from " << fromTag << ": it would weigh " << Percent(size, release.packageSize)
        << " % of the package (a patch pays below " << static_cast<int>(kPatchWorthShare * 100) << " %)\n";
    return true;
  }
  out << "patch package " << name << ": from " << fromTag << ", " << report.patched << " file(s) patched, "
      << report.whole << " whole, " << size << " bytes (" << Percent(size, release.packageSize)
      << " % of the package)\n";
  return true;
}

// The files of `fromTag`'s folder that the new folder has otherwise.
bool ChangedSince(const PatchRelease& release, const std::string& fromTag, std::vector<std::string>& changed,
                  std::string& error) {
  FolderDiff diff;
  if (!DiffFolders(OldFolder(release, fromTag), release.newFolder, diff, error)) return false;
  std::ostringstream saidAlready;
  LeaveOutLauncherFiles(diff.changed, "file", saidAlready);
  changed = diff.changed;
  return true;
}

std::vector<PatchStep> StepsOf(const std::vector<Offer>& offers) {
  std::vector<PatchStep> steps;
  for (const Offer& offer : offers) steps.push_back({offer.entry.fromTag, offer.entry.toTag, offer.entry.size});
  return steps;
}

// A numbered line and its SHA-256 under the same key of the hash section.
struct Row {
  std::string value;
  std::string sha256;
};

// `rows` as the whole of a numbered section and its hash section, keys "0", "1", ...
void WriteRows(const std::string& section, const std::string& hashSection, const std::vector<Row>& rows,
               ListEditor& editor) {
  editor.RemoveSection(section);
  editor.RemoveSection(hashSection);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    editor.Set(section, std::to_string(k), rows[k].value);
    if (!rows[k].sha256.empty()) editor.Set(hashSection, std::to_string(k), rows[k].sha256);
  }
}

// The entry's offers replace its earlier ones in `Patches_<group>`; every other entry's stay.
void WriteOffers(const PatchRelease& release, const UpdateListText& list, const std::vector<Offer>& offers,
                 ListEditor& editor) {
  const std::string section = PatchOffersSectionName(release.group);
  const std::string hashSection = PatchOffersSha256SectionName(release.group);
  std::vector<Row> rows;
  const std::vector<std::string> values = list.NumberedValues(section);
  for (std::size_t k = 0; k < values.size(); ++k) {
    PatchOfferEntry entry;
    if (SplitPatchOfferEntry(values[k], entry) && entry.entry == release.number) continue;
    rows.push_back({values[k], list.Value(hashSection, std::to_string(k))});
  }
  for (const Offer& offer : offers) rows.push_back({FormatPatchOfferEntry(offer.entry), offer.sha256});
  WriteRows(section, hashSection, rows, editor);
}

// The line launchers without chains read: the patch from the entry's tag before this release,
// with the lines that record what players at that tag hold (sign applies the patch to it).
void WritePlainLine(const PatchRelease& release, const Offer* fromTag, ListEditor& editor) {
  const std::string key = std::to_string(release.number);
  if (fromTag == nullptr) {
    editor.Remove(PatchSectionName(release.group), key);
    editor.Remove(PatchSha256SectionName(release.group), key);
    editor.Remove(PatchBaseSectionName(release.group), key);
    editor.Remove(PatchBaseSha256SectionName(release.group), key);
    return;
  }
  editor.Set(PatchSectionName(release.group), key,
             FormatPatchEntry(fromTag->entry.fromTag, fromTag->entry.url, fromTag->entry.size));
  editor.Set(PatchSha256SectionName(release.group), key, fromTag->sha256);
  editor.Set(PatchBaseSectionName(release.group), key, release.publishedValue);
  if (release.publishedSha256.empty()) {
    editor.Remove(PatchBaseSha256SectionName(release.group), key);
  } else {
    editor.Set(PatchBaseSha256SectionName(release.group), key, release.publishedSha256);
  }
}

// The packages published at the tags the entry's offers start from: `fromTag`'s is the entry's
// value before this release, earlier ones are kept from the list's records (the entry's
// `PatchBase_<group>` line named the tag before). Every other entry's lines stay.
void WriteBases(const PatchRelease& release, const UpdateListText& list, const std::vector<Offer>& offers,
                ListEditor& editor) {
  const std::string section = PatchBasesSectionName(release.group);
  const std::string hashSection = PatchBasesSha256SectionName(release.group);
  std::vector<Row> rows;
  std::map<std::string, Row> known;  // the entry's, by tag
  const std::vector<std::string> values = list.NumberedValues(section);
  for (std::size_t k = 0; k < values.size(); ++k) {
    PublishedBase base;
    Row row{values[k], list.Value(hashSection, std::to_string(k))};
    if (SplitPublishedBase(values[k], base) && base.entry == release.number) {
      known[base.tag] = row;
    } else {
      rows.push_back(row);
    }
  }
  const std::string key = std::to_string(release.number);
  auto add = [&](const std::string& value, const std::string& sha256) {
    Stage0Entry published;
    if (!SplitStage0Entry(value, published) || published.version.empty() || published.size <= 0) return;
    known[published.version] = {FormatPublishedBase({release.number, published.version, published.url, published.size}),
                                sha256};
  };
  std::string before;
  if (list.FindValue(PatchBaseSectionName(release.group), key, before) &&
      known.count(before.substr(0, before.find('|'))) == 0) {
    add(before, list.Value(PatchBaseSha256SectionName(release.group), key));
  }
  add(release.publishedValue, release.publishedSha256);
  std::set<std::string> written;
  for (const Offer& offer : offers) {
    auto found = known.find(offer.entry.fromTag);
    if (found == known.end() || !written.insert(found->first).second) continue;
    rows.push_back(found->second);
  }
  WriteRows(section, hashSection, rows, editor);
}

}  // namespace

bool AddPatchPackages(const PatchRelease& release, const std::vector<std::string>& changed, const UpdateListText& list,
                      ListEditor& editor, std::ostream& out, std::string& error) {
  const std::vector<Offer> listed = ListedOffers(release, list, out);
  Offer latest;
  bool latestOffered = false;
  if (!MakeOffer(release, release.fromTag, release.patchName, changed, latest, latestOffered, out, error)) return false;

  // What is offered, by from tag, newest first; each offer once.
  std::vector<Offer> offers;
  auto offer = [&](const Offer& o) {
    for (const Offer& known : offers) {
      if (known.entry.url == o.entry.url && known.entry.fromTag == o.entry.fromTag) return;
    }
    offers.push_back(o);
  };
  if (latestOffered) offer(latest);
  const std::string& name = release.packageName;
  const std::string stem =
      name.size() > 3 && name.compare(name.size() - 3, 3, ".7z") == 0 ? name.substr(0, name.size() - 3) : name;
  const double limit = kPatchWorthShare * static_cast<double>(release.packageSize);
  const std::vector<std::string> earlier = EarlierTags(release, listed);
  TellUnusedFolders(release, earlier, out);
  for (const std::string& tag : earlier) {
    // The listed offers chain up to the entry's tag before this release, then the new patch.
    std::vector<std::size_t> chain;
    std::int64_t chainBytes = 0;
    const bool chains = latestOffered && CheapestPatchChain(StepsOf(listed), tag, release.fromTag, chain, chainBytes) &&
                        static_cast<double>(chainBytes + latest.entry.size) < limit;
    if (chains) chainBytes += latest.entry.size;
    Offer direct;
    bool directOffered = false;
    if (!OldFolder(release, tag).empty()) {
      std::vector<std::string> changedSince;
      if (!ChangedSince(release, tag, changedSince, error) ||
          !MakeOffer(release, tag, stem + "-from-" + tag + ".7z", changedSince, direct, directOffered, out, error)) {
        return false;
      }
      if (directOffered && chains && chainBytes < direct.entry.size) {
        std::error_code ec;
        fs::remove(SitePath(release, stem + "-from-" + tag + ".7z"), ec);
        out << "  not offered: a chain of earlier patches from " << tag << " weighs less (" << chainBytes
            << " bytes)\n";
        directOffered = false;
      }
    }
    if (directOffered) {
      offer(direct);
    } else if (chains) {
      out << "from " << tag << ": a chain of " << chain.size() + 1 << " patch packages, " << chainBytes << " bytes ("
          << Percent(static_cast<std::uint64_t>(chainBytes), release.packageSize) << " % of the package)\n";
      for (std::size_t step : chain) offer(listed[step]);
      offer(latest);
    } else {
      out << "from " << tag << ": no patch (no folder given and no chain of earlier patches that pays)\n";
    }
  }
  // Newest from tag first, as the next release reads them.
  std::vector<std::string> order{release.fromTag};
  order.insert(order.end(), earlier.begin(), earlier.end());
  auto rank = [&](const Offer& o) {
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), o.entry.fromTag) - order.begin());
  };
  std::stable_sort(offers.begin(), offers.end(), [&](const Offer& a, const Offer& b) { return rank(a) < rank(b); });

  WriteOffers(release, list, offers, editor);
  WritePlainLine(release, latestOffered ? &latest : nullptr, editor);
  WriteBases(release, list, offers, editor);
  out << offers.size() << " patch offer(s) for entry " << release.number << " of "
      << PatchOffersSectionName(release.group) << "\n";
  return true;
}
