/*
 * Turns a release into a patch package and its list lines. The archive is made under the site
 * folder as patchName and is kept only when it weighs less than kPatchWorthShare of the full
 * package. In that case the entry's patch, patch-hash, base and base-hash lines are set through
 * the ListEditor. Otherwise the archive is deleted and all four lines of the entry are removed, so
 * none remain from an earlier tag.
 */
#include "publish/patch/PatchRelease.h"

#include <cstdio>
#include <filesystem>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "publish/files/ListEditor.h"
#include "publish/files/PublishedFromTag.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"
#include "publish/patch/PatchMaker.h"

namespace fs = std::filesystem;

namespace {

// Removes all four patch sections for this entry number, as one set.
void RemoveLines(const PatchRelease& release, ListEditor& editor) {
  const std::string number = std::to_string(release.number);
  editor.Remove(PatchSectionName(release.group), number);
  editor.Remove(PatchSha256SectionName(release.group), number);
  editor.Remove(PatchBaseSectionName(release.group), number);
  editor.Remove(PatchBaseSha256SectionName(release.group), number);
}

}  // namespace

bool AddPatchPackage(const PatchRelease& release, const std::vector<std::string>& changed, ListEditor& editor,
                     std::ostream& out, std::string& error) {
  const std::string& name = release.patchName;
  const std::string archive = fs::absolute(JoinPath(release.site, name)).string();
  std::error_code ec;
  // MakePatchPackage deletes the archive it writes to first, so this check keeps an existing
  // package with the same name from being replaced.
  if (fs::exists(archive, ec)) {
    error = archive + " exists already; give the patch package another --patch-name";
    return false;
  }
  PatchPackageReport report;
  if (!MakePatchPackage(release.oldFolder, release.newFolder, changed, archive, release.settings, report, error)) {
    return false;
  }
  // Example: a 30 MB patch package for a 100 MB package gives 0.3 and is kept; 85 MB gives 0.85
  // and is dropped, reported as "85 %".
  const double share = static_cast<double>(report.packageSize) / static_cast<double>(release.packageSize);
  if (share >= kPatchWorthShare) {
    fs::remove(archive, ec);
    RemoveLines(release, editor);
    out << "no patch package: it would weigh " << static_cast<int>(share * 100) << " % of the package\n";
    return true;
  }
  Sha256Digest digest;
  std::uint64_t size = 0;
  // The hash and size are read back from the archive on disk, and the size written into the entry
  // comes from this read.
  if (!Sha256OfFile(archive, digest, size)) {
    error = "cannot read " + archive;
    return false;
  }
  const std::string number = std::to_string(release.number);
  editor.Set(PatchSectionName(release.group), number,
             FormatPatchEntry(release.fromTag, release.baseUrl + name, static_cast<std::int64_t>(size)));
  editor.Set(PatchSha256SectionName(release.group), number, BytesToHex(digest.data(), digest.size()));
  // What players at the from tag hold: sign applies the patch to it.
  editor.Set(PatchBaseSectionName(release.group), number, release.publishedValue);
  // With no recorded hash, any earlier base-hash line is removed rather than left stale or set to
  // an empty value.
  if (release.publishedSha256.empty()) {
    editor.Remove(PatchBaseSha256SectionName(release.group), number);
  } else {
    editor.Set(PatchBaseSha256SectionName(release.group), number, release.publishedSha256);
  }
  char percent[16];
  // The share is printed as a percentage with one decimal, e.g. 0.304 gives "30.4".
  std::snprintf(percent, sizeof percent, "%.1f", share * 100);
  out << "patch package " << name << ": from " << release.fromTag << ", " << report.patched << " file(s) patched, "
      << report.whole << " whole, " << size << " bytes (" << percent << " % of the package), entry " << number << " of "
      << PatchSectionName(release.group) << "\n";
  return true;
}
