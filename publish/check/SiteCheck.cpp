/*
 * Checks a published update site against its update list by fetching every package the list names,
 * through a PackageSource that reads either a local folder or the server, and comparing each one's
 * size and SHA-256 with the list's. Checker::Run sorts the list's sections by kind and checks
 * Stage0 entries first, then patch offers, then Patch lines. After those it applies chains of
 * patches to old folders, then checks the launcher package, delete entries and the Versions
 * section. Every finding is appended to the SiteReport as a fault or a warning. Fetched bytes sit
 * in scratch files that are removed when their owner goes away. CheckSite refuses a list with a
 * foreign byte-order mark before any of this.
 */
#include "publish/check/SiteCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "launcher/base/KeyValueLines.h"
#include "launcher/base/LauncherFiles.h"
#include "launcher/base/StartupRole.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/PatchChains.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "publish/check/HttpGet.h"
#include "publish/check/LauncherPackage.h"
#include "publish/check/PatchCheck.h"
#include "publish/check/ProgramVersion.h"
#include "publish/files/SevenZip.h"
#include "publish/files/PublishedFromTag.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"

namespace {

// The chains from one old folder checked per entry, at most: each one is applied whole.
constexpr std::size_t kMostChainsChecked = 32;

// Lets unique_ptr close a file opened with fopen. unique_ptr never calls its deleter on null, so a
// failed fopen needs no check here.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Lowers ASCII only: bytes outside A–Z, including those of multibyte characters, stay as they are.
// It is used to compare section names, groups and file names without regard to case.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// `exact` asks for that very size; otherwise anything up to `limit` passes. With size 120 and
// limit 100, it gives "120 bytes, the list says 100" when exact and "120 bytes, more than the 100
// launchers take" when not. `reason` is set only on refusal.
bool SizeAllowed(std::uint64_t size, std::uint64_t limit, bool exact, std::string& reason) {
  if (exact && size != limit) {
    reason = std::to_string(size) + " bytes, the list says " + std::to_string(limit);
    return false;
  }
  if (!exact && size > limit) {
    reason = std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " launchers take";
    return false;
  }
  return true;
}

// Whether a line that is not a comment holds a Stage0 section header, read with its NULs
// left out, so that a list in UTF-16 without a byte-order mark is seen to name one too.
bool MentionsStage0(const std::string& listBytes) {
  // ASCII text saved as UTF-16 has a NUL beside each character, so dropping every NUL leaves text
  // that AppendTextLines can split into lines.
  std::string bytes;
  for (char c : listBytes) {
    if (c != '\0') bytes += c;
  }
  TextLines lines;
  AppendTextLines(bytes.data(), bytes.size(), lines);
  for (const std::string& line : lines) {
    // A blank line gives npos, and a line whose first non-blank is ';' is a comment; both are
    // skipped.
    std::size_t first = line.find_first_not_of(" \t");
    // Both sides are lowered, and "[" plus the Stage0 name for an empty group is looked for
    // anywhere in the line, so a header of any group matches whatever its case.
    if (first != std::string::npos && line[first] != ';' &&
        Lower(line).find("[" + Lower(Stage0SectionName(""))) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A scratch file for a package fetched from the server, removed when done.
class ScratchFile {
 public:
  // mkstemp fills in the XXXXXX and creates the file. Only the name is kept: the descriptor is
  // closed at once and the file is reopened by name later. On failure path_ stays empty, which
  // callers take to mean there is no scratch file. When temp_directory_path fails it gives an
  // empty path, so the pattern has no directory and the file is made in the current one.
  ScratchFile() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tarnpublish-XXXXXX").string();
    int fd = ::mkstemp(&pattern[0]);
    if (fd >= 0) {
      ::close(fd);
      path_ = pattern;
    }
  }
  // Removes the file only when one was made.
  ~ScratchFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return path_; }
  // The two files change owners.
  void Swap(ScratchFile& other) { path_.swap(other.path_); }

 private:
  std::string path_;
};

// Holds references to the list, source, report and options, which must outlive it. Counts and maps
// are never reset, so every call of Run adds to the same state.
class Checker {
  // A patch as a step of chains.
  struct Step {
    // The from and to tags and the size, in the form AllPatchChains walks.
    PatchStep step;
    std::string what;  // how faults name it
    std::string path;  // its bytes
  };

 public:
  // Decided once from the list's own address. Plain http package addresses are warned about only
  // when the list itself comes over https.
  Checker(const UpdateListText& list, PackageSource& source, SiteReport& report, const SiteCheckOptions& options)
      : list_(list),
        source_(source),
        report_(report),
        options_(options),
        listOverTls_(StartsWithIgnoreCaseMultiByte(options.listAddress, "https://")) {}

  // Order matters here. Stage0 sections come first so their counts are known. Patch offers run
  // before Patch sections because PatchSection skips any entry recorded in offeredEntries_. Chains
  // runs only after both have recorded their steps.
  void Run(const std::string& listBytes) {
    // Sections by kind, each with its group.
    std::vector<std::pair<std::string, std::string>> stage0, deletions, patches, patchOffers;
    // Section names are compared lowercased, so [Stage0] followed by [stage0] is a repeat: the
    // second is warned about and never checked.
    std::set<std::string> seen;
    for (const std::string& section : list_.SectionNames()) {
      if (!seen.insert(Lower(section)).second) {
        Warn("[" + section + "] appears again; launchers read only its first appearance");
        continue;
      }
      std::string group;
      const ListSectionKind kind = SectionKindOf(section, group);
      if (kind == ListSectionKind::Stage0) stage0.emplace_back(section, group);
      if (kind == ListSectionKind::Delete) deletions.emplace_back(section, group);
      if (kind == ListSectionKind::Patch) patches.emplace_back(section, group);
      if (kind == ListSectionKind::PatchOffers) patchOffers.emplace_back(section, group);
    }
    // A Stage0 header the reader could not take for one still names packages.
    bool namesPackages = stage0.empty() && MentionsStage0(listBytes);
    // stage0Entries_ counts only the values NumberedValues yields. A section that has lines but no
    // key 0 therefore leaves it at 0 and triggers the fault below.
    for (const auto& section : stage0) {
      namesPackages = namesPackages || !list_.SectionLines(section.first).empty();
      Stage0Section(section.first, section.second);
    }
    // For example, a Stage0 header written as "[Stage0" would not be taken for a section, yet
    // MentionsStage0 finds it, so with no entries the list is faulted. Three entries with none
    // checked and no fault at all is faulted too.
    if (namesPackages && stage0Entries_ == 0) {
      Fault("the list names packages, but launchers would see none of them (no Stage0 section has an entry 0)");
    } else if (stage0Entries_ > 0 && stage0Checked_ == 0 && report_.faults.empty()) {
      // Each entry that was not checked says why; a list none of whose packages was checked,
      // and none said why, is not one to pass.
      Fault("the list has " + std::to_string(stage0Entries_) +
            " Stage0 entries, but not one of their packages could "
            "be checked");
    }
    for (const auto& section : patchOffers) PatchOffersSection(section.first, section.second);
    for (const auto& section : patches) PatchSection(section.first, section.second);
    Chains();
    LauncherPackage();
    for (const auto& section : deletions) DeleteSection(section.first);
    Versions();
  }

 private:
  void Fault(const std::string& what) { report_.faults.push_back(what); }
  void Warn(const std::string& what) { report_.warnings.push_back(what); }

  // Numbered keys a launcher never reaches: it stops at the first missing or empty one.
  void KeysNeverRead(const std::string& section, std::size_t count) {
    // `count` is how many keys, counted from 0, the launcher reads. With count 3, keys 3 and 7 are
    // faults, and so is "01" for its leading zero. Keys that are not all digits are skipped. A key
    // of more than nine digits is reported without being converted, so stoul only ever sees nine
    // digits or fewer.
    for (const std::string& line : list_.SectionLines(section)) {
      std::string key, value;
      if (!SplitKeyValue(line, key, value) || key.find_first_not_of("0123456789") != std::string::npos) continue;
      if (key.size() > 1 && key[0] == '0') {
        Fault(section + " key " + key + " is never read: launchers look for plain numbers");
      } else if (key.size() > 9 || std::stoul(key) >= count) {
        Fault(section + " key " + key + " is never read: launchers stop at the first missing or empty key (" +
              std::to_string(count) + ")");
      }
    }
  }

  // True unless DecidePackageFetch refuses the hash text; on success `expected` holds the digest
  // later compared with the fetched bytes.
  bool PackageHash(const std::string& what, const std::string& hashText, Sha256Digest& expected) {
    if (DecidePackageFetch(true, hashText, expected) != PackageFetch::Refused) return true;
    Fault(what + ": no SHA-256 in the list (or not 64 hex digits); a launcher with the key does not fetch it");
    return false;
  }

  // `name` receives the file name a launcher would store. The plain-http warning is given once per
  // address, tracked in plainWarned_, however many entries share that address.
  bool PackageName(const std::string& what, const std::string& url, std::string& name) {
    if (!PackageFileName(url, name)) {
      Fault(what + ": \"" + url + "\" names no file the launcher could store");
      return false;
    }
    if (listOverTls_ && StartsWithIgnoreCaseMultiByte(url, "http://") && plainWarned_.insert(url).second) {
      Warn(what + ": \"" + url +
           "\" comes over plain http though the list comes over https: anyone on the way "
           "sees what players fetch, and only the list's hash keeps them from being handed another file");
    }
    return true;
  }

  // Each entry is checked in this order: its form, its file name, a clash of names, its hash, its
  // size, and then its bytes at exactly the listed size. Only an entry that passes every step
  // counts in packagesChecked and stage0Checked_.
  void Stage0Section(const std::string& section, const std::string& group) {
    const std::vector<std::string> values = list_.NumberedValues(section);
    KeysNeverRead(section, values.size());
    std::map<std::string, std::size_t> names;
    for (std::size_t n = 0; n < values.size(); ++n) {
      ++stage0Entries_;
      const std::string what = section + " entry " + std::to_string(n);
      Stage0Entry entry;
      std::string name;
      Sha256Digest expected{};
      if (!SplitStage0Entry(values[n], entry) || entry.version.empty()) {
        Fault(what + ": \"" + values[n] + "\" is not <tag>|<url>|<size>");
        continue;
      }
      if (!PackageName(what, entry.url, name)) continue;
      // emplace keeps the first holder of a name. With entries 0, 2 and 5 named A.7z, a.7z and
      // A.7Z, both 2 and 5 are warned of clashing with entry 0.
      auto first = names.emplace(Lower(name), n);
      if (!first.second) {
        Warn(what + " has the file name " + name + " of entry " + std::to_string(first.first->second) +
             "; older launchers store both under that one name, the later over the earlier");
      }
      if (!PackageHash(what, list_.Value(Sha256SectionName(group), std::to_string(n)), expected)) continue;
      // A size of zero or below is refused, and the text after the last '|' is quoted as it was
      // written.
      if (entry.size <= 0) {
        Fault(what + ": size \"" + values[n].substr(values[n].rfind('|') + 1) +
              "\" is not the package's size in bytes (launchers read at most 2147483647)");
        continue;
      }
      if (Package(what, entry.url, static_cast<std::uint64_t>(entry.size), true, expected, std::string())) {
        ++report_.packagesChecked;
        ++stage0Checked_;
      }
    }
  }

  // Fetches and hashes one package; true when it is the one the list vouches for.
  // `quiet`: a fault already reported elsewhere is not reported again.
  bool Package(const std::string& what, const std::string& url, std::uint64_t limit, bool exact,
               const Sha256Digest& expected, const std::string& copyPath, bool quiet = false) {
    // Read checks the size against `limit` (exactly when `exact`) and, with a non-empty copyPath,
    // also writes the bytes there. Only then is the digest compared.
    PackageBytes bytes;
    std::string error;
    if (!source_.Read(url, limit, exact, bytes, copyPath, error)) {
      if (!quiet) Fault(what + ": " + error);
      return false;
    }
    if (bytes.sha256 != expected) {
      if (!quiet) Fault(what + ": SHA-256 differs from the list's");
      return false;
    }
    return true;
  }

  // The package's bytes in a file: the site's own, or a scratch copy of what the server sent.
  bool PackageFile(const std::string& what, const std::string& url, std::uint64_t size, const Sha256Digest& expected,
                   std::optional<ScratchFile>& scratch, std::string& path, bool quiet = false) {
    // For a source with local files, the site's own file is read in place and `scratch` stays
    // empty. Otherwise a scratch file is made, the read fills it, and `path` names it. `path` is
    // good only while that file lives.
    if (source_.LocalFile(url, path)) return Package(what, url, size, true, expected, std::string(), quiet);
    path = scratch.emplace().Path();
    if (path.empty()) {
      Fault(what + ": no scratch file to look into it");
      return false;
    }
    return Package(what, url, size, true, expected, path, quiet);
  }

  // Patch packages: fetched like client packages, and held to their entry's package.
  void PatchSection(const std::string& section, const std::string& group) {
    // Keys are the numbers of the entries patched, which need not run from 0: a launcher
    // asks for the key of each entry it is to update.
    const std::vector<std::string> entries = list_.NumberedValues(Stage0SectionName(group));
    // This first pass only reports keys no launcher asks for: those with a leading zero, those of
    // more than nine digits, and those past the last entry. With three entries, key 5 is faulted.
    for (const std::string& line : list_.SectionLines(section)) {
      std::string key, value;
      if (!SplitKeyValue(line, key, value) || key.empty() || key.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      if ((key.size() > 1 && key[0] == '0') || key.size() > 9 || std::stoul(key) >= entries.size()) {
        Fault(section + " key " + key + " is never read: " + Stage0SectionName(group) + " has no entry " + key +
              " to patch");
      }
    }
    // This second pass asks for each entry's key by number, as a launcher would, so a faulted key
    // from the first pass is not checked again here.
    for (std::size_t n = 0; n < entries.size(); ++n) {
      std::string value;
      if (!list_.FindValue(section, std::to_string(n), value)) continue;
      const std::string what = section + " entry " + std::to_string(n);
      Stage0Entry patch, full;
      std::string name;
      Sha256Digest expected{};
      if (!SplitStage0Entry(value, patch) || patch.version.empty()) {
        Fault(what + ": \"" + value + "\" is not <from tag>|<url>|<size>");
        continue;
      }
      if (!SplitStage0Entry(entries[n], full)) continue;  // the entry's own check tells what is wrong
      // A patch from the tag the entry already has would change nothing.
      if (patch.version == full.version) {
        Fault(what + ": from tag " + patch.version + " is the entry's own tag; no launcher needs it");
        continue;
      }
      if (!PackageName(what, patch.url, name) ||
          !PackageHash(what, list_.Value(PatchSha256SectionName(group), std::to_string(n)), expected)) {
        continue;
      }
      if (patch.size <= 0) {
        Fault(what + ": size \"" + value.substr(value.rfind('|') + 1) + "\" is not the package's size in bytes");
        continue;
      }
      // patchScratch owns the fetched bytes until AddStep takes them. patchPath names the same
      // file before and after that, so the checks below still read it.
      std::optional<ScratchFile> patchScratch;
      std::string patchPath, fullPath, error;
      if (!PackageFile(what, patch.url, static_cast<std::uint64_t>(patch.size), expected, patchScratch, patchPath)) {
        continue;
      }
      ++report_.packagesChecked;
      // A launcher that reads offers by entry and tags takes this line only for an entry they
      // leave out.
      if (offeredEntries_[Lower(group)].count(static_cast<int>(n)) == 0) {
        AddStep(group, static_cast<int>(n), {patch.version, full.version, 0}, what, patchPath, patchScratch);
      }
      // The entry's own package was judged above; a fault there is not repeated here.
      if (!EntryPackage(what, group, static_cast<int>(n), full, fullPath)) continue;
      // `from` stays null when neither an old folder nor a published package is known, and
      // CheckPatchPackage is then handed null.
      std::unique_ptr<FromTagFiles> from;
      if (!FromTagFilesOf(what, group, n, patch.version, patchPath, from)) continue;
      if (!CheckPatchPackage(patchPath, fullPath, from.get(), error)) {
        Fault(what + " (from " + patch.version + " to " + full.version + "): " + error);
      }
    }
  }

  // Ownership of a fetched file moves into kept_ by Swap, because ScratchFile cannot be copied.
  // The new ScratchFile made for this has a fresh file of its own, which the swap hands to
  // `scratch`, whose destructor removes it. A site's own path is recorded as it is.
  void AddStep(const std::string& group, int entry, const PatchStep& step, const std::string& what,
               const std::string& path, std::optional<ScratchFile>& scratch) {
    std::string kept = path;
    if (scratch) {
      // The scratch file moves into the checker: chains are applied after every section.
      kept_.emplace_back(new ScratchFile);
      kept_.back()->Swap(*scratch);
      kept = kept_.back()->Path();
    }
    // Steps are filed under the lowercased group and the entry number, which Chains walks later.
    steps_[Lower(group)][entry].push_back({step, what, kept});
  }

  // Patch offers by entry and tags: fetched like client packages; those that end at their
  // entry's tag held to its package, the others (steps of chains) held to lead on to it.
  void PatchOffersSection(const std::string& section, const std::string& group) {
    // Two passes are made: all offers are parsed first, so that offeredEntries_ and LeadsOn see
    // every offer whatever the order of the lines.
    const std::vector<std::string> entries = list_.NumberedValues(Stage0SectionName(group));
    const std::vector<std::string> values = list_.NumberedValues(section);
    KeysNeverRead(section, values.size());
    std::vector<PatchOfferEntry> offers(values.size());
    std::vector<bool> parsed(values.size(), false);
    for (std::size_t k = 0; k < values.size(); ++k) {
      parsed[k] = SplitPatchOfferEntry(values[k], offers[k]);
      if (parsed[k]) offeredEntries_[Lower(group)].insert(offers[k].entry);
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
      const std::string what = section + " offer " + std::to_string(k);
      const PatchOfferEntry& offer = offers[k];
      if (!parsed[k]) {
        Fault(what + ": \"" + values[k] + "\" is not <entry>|<from tag>|<to tag>|<url>|<size>|<staging bytes>");
        continue;
      }
      Stage0Entry full;
      // Casting the entry to size_t turns a negative entry into a huge number, so it is refused by
      // the same bound check.
      if (static_cast<std::size_t>(offer.entry) >= entries.size() || !SplitStage0Entry(entries[offer.entry], full)) {
        Fault(what + ": " + Stage0SectionName(group) + " has no entry " + std::to_string(offer.entry) + " to patch");
        continue;
      }
      const std::string named =
          what + " (entry " + std::to_string(offer.entry) + ", " + offer.fromTag + " to " + offer.toTag + ")";
      if (offer.fromTag.empty() || offer.toTag.empty() || offer.fromTag == offer.toTag) {
        Fault(named + ": its tags must differ and not be empty");
        continue;
      }
      if (offer.fromTag == full.version) {
        Fault(named + ": from tag " + offer.fromTag + " is the entry's own tag; no launcher needs it");
        continue;
      }
      // This is only a warning: the offer is still fetched and checked below.
      if (offer.toTag != full.version && !LeadsOn(offers, parsed, offer.entry, offer.toTag, full.version)) {
        Warn(named + ": no offer leads on from " + offer.toTag + " to the entry's tag " + full.version +
             "; launchers never fetch it");
      }
      std::string name;
      Sha256Digest expected{};
      if (!PackageName(named, offer.url, name) ||
          !PackageHash(named, list_.Value(PatchOffersSha256SectionName(group), std::to_string(k)), expected)) {
        continue;
      }
      if (offer.size <= 0) {
        Fault(named + ": size " + std::to_string(offer.size) + " is not the package's size in bytes");
        continue;
      }
      std::optional<ScratchFile> scratch;
      std::string path, error;
      PatchManifest manifest;
      if (!PackageFile(named, offer.url, static_cast<std::uint64_t>(offer.size), expected, scratch, path)) continue;
      ++report_.packagesChecked;
      if (!ReadPatchPackage(path, manifest, error)) {
        Fault(named + ": " + error);
        continue;
      }
      // A negative staging count is refused before the cast. Otherwise the count must equal what
      // the manifest's new files add up to.
      if (offer.stagingBytes < 0 || static_cast<std::uint64_t>(offer.stagingBytes) != manifest.StagingBytes()) {
        Fault(named + ": staging bytes " + std::to_string(offer.stagingBytes) + ", but its new files weigh " +
              std::to_string(manifest.StagingBytes()) + " (launchers judge the drive by it; sign again)");
        continue;
      }
      // Applied to what was published or not, its chains are applied to the folders given too.
      OfferFromPublished(named, group, offer, full, path, manifest);
      // Called after OfferFromPublished, so `scratch` still owns `path` while that check reads it.
      AddStep(group, offer.entry, {offer.fromTag, offer.toTag, offer.size}, named, path, scratch);
    }
  }

  // Whether an offer of the entry goes on from `tag`, directly or through others, to `entryTag`.
  static bool LeadsOn(const std::vector<PatchOfferEntry>& offers, const std::vector<bool>& parsed, int entry,
                      const std::string& tag, const std::string& entryTag) {
    // Every offer weighs 1, and at most one chain is asked for; only whether any chain exists
    // matters.
    std::vector<PatchStep> steps;
    for (std::size_t k = 0; k < offers.size(); ++k) {
      if (parsed[k] && offers[k].entry == entry) steps.push_back({offers[k].fromTag, offers[k].toTag, 1});
    }
    return !AllPatchChains(steps, tag, entryTag, 1).empty();
  }

  // The bytes of entry `entry`'s own package, fetched once for every patch held to it; false
  // when it cannot be had (its own check reports why).
  bool EntryPackage(const std::string& what, const std::string& group, int entry, const Stage0Entry& full,
                    std::string& path) {
    // The cache key is the lowercased group, '|' and the entry, e.g. "live|3". A failure is cached
    // as an empty path, so later patches of the same entry neither fetch it again nor report it
    // again. Stage0Section has already reported why, hence the quiet fetch.
    const std::string key = Lower(group) + "|" + std::to_string(entry);
    auto known = entryPackages_.find(key);
    if (known != entryPackages_.end()) {
      path = known->second;
      return !path.empty();
    }
    std::string name;
    Sha256Digest expected{};
    std::optional<ScratchFile> scratch;
    // The conditions short-circuit, so nothing is fetched once the name, size or hash has failed.
    const bool fetched =
        PackageName(what, full.url, name) && full.size > 0 &&
        DecidePackageFetch(true, list_.Value(Sha256SectionName(group), std::to_string(entry)), expected) !=
            PackageFetch::Refused &&
        PackageFile(what, full.url, static_cast<std::uint64_t>(full.size), expected, scratch, path, true);
    if (!fetched) {
      path.clear();
    } else if (scratch) {
      // Fetched from the server: kept for the other patches of the entry.
      kept_.emplace_back(new ScratchFile);
      kept_.back()->Swap(*scratch);
      path = kept_.back()->Path();
    }
    entryPackages_[key] = path;
    return !path.empty();
  }

  // An offer applied to the package published at its from tag: one to the entry's own tag
  // must then hold every file of the entry's package, a step on the way every file of the
  // package published at its to tag where the list records it, else rebuild as its manifest
  // says. Without a published package, one to the entry's tag is held to its package alone.
  bool OfferFromPublished(const std::string& what, const std::string& group, const PatchOfferEntry& offer,
                          const Stage0Entry& full, const std::string& patchPath, const PatchManifest& manifest) {
    std::string toPath, error;
    // toPath is filled only for an offer that ends at the entry's tag.
    if (offer.toTag == full.version && !EntryPackage(what, group, offer.entry, full, toPath)) return false;
    std::unique_ptr<FromTagFiles> from;
    std::optional<ScratchFile> fromScratch, toScratch;
    if (!PublishedFiles(what, group, offer.entry, offer.fromTag, manifest, fromScratch, from)) return false;
    // With nothing recorded as published at the from tag, the patch can only be held to the
    // entry's package, and only when it ends there.
    if (!from) {
      if (options_.requirePublishedFromTag) {
        Fault(what + ": no " + PatchBasesSectionName(group) + " line says which package was published at " +
              offer.fromTag +
              ", so the patch cannot be checked against it; make the release with package --entry, "
              "which records it");
        return false;
      }
      if (!HasOldFolder(offer.fromTag)) {
        Warn(what + ": the list records no package published at " + offer.fromTag +
             ": the patch was not applied to anything (give --old " + offer.fromTag + "=<the folder published then>)");
      }
      if (toPath.empty()) return true;
    } else if (toPath.empty()) {
      std::string value, sha256, why;
      Stage0Entry published;
      // With no package recorded at the to tag, the patch is only applied to the from files to see
      // that it applies; the rebuilt digests are not compared with anything.
      if (!PublishedAt(group, offer.entry, offer.toTag, value, sha256) || !SplitStage0Entry(value, published)) {
        std::map<std::string, Sha256Digest> rebuilt;
        if (!ApplyPatchPackage(patchPath, *from, rebuilt, error)) {
          Fault(what + ": " + error);
          return false;
        }
        return true;
      }
      Sha256Digest expected{};
      const std::string base = what + ": the package published at " + offer.toTag;
      if (published.size <= 0 || !PackageName(base, published.url, why) || !PackageHash(base, sha256, expected) ||
          !PackageFile(base, published.url, static_cast<std::uint64_t>(published.size), expected, toScratch, toPath)) {
        return false;
      }
    }
    if (!CheckPatchPackage(patchPath, toPath, from.get(), error)) {
      Fault(what + ": " + error);
      return false;
    }
    return true;
  }

  // Matches the tag exactly, case included.
  bool HasOldFolder(const std::string& tag) const {
    for (const auto& old : options_.oldFolders) {
      if (old.first == tag) return true;
    }
    return false;
  }

  // What the list records as published for entry `n` at `tag`: a `PatchBases_<group>` line,
  // else the entry's `PatchBase_<group>` line where it names that tag.
  bool PublishedAt(const std::string& group, int n, const std::string& tag, std::string& value, std::string& sha256) {
    // A PatchBases line wins over a PatchBase line, and the first matching line is taken. Its
    // value is rebuilt with FormatPatchEntry so that callers parse it like a PatchBase value. Its
    // hash is looked up under the matching line's index k.
    const std::vector<std::string> bases = list_.NumberedValues(PatchBasesSectionName(group));
    for (std::size_t k = 0; k < bases.size(); ++k) {
      PublishedBase base;
      if (SplitPublishedBase(bases[k], base) && base.entry == n && base.tag == tag) {
        value = FormatPatchEntry(base.tag, base.url, base.size);
        sha256 = list_.Value(PatchBasesSha256SectionName(group), std::to_string(k));
        return true;
      }
    }
    const std::string key = std::to_string(n);
    Stage0Entry published;
    if (list_.FindValue(PatchBaseSectionName(group), key, value) && SplitStage0Entry(value, published) &&
        published.version == tag) {
      sha256 = list_.Value(PatchBaseSha256SectionName(group), key);
      return true;
    }
    return false;
  }

  // The files of the package recorded as published at `tag` for entry `n`, read for `patch`;
  // none (`files` null) when the list records none. False after a fault.
  bool PublishedFiles(const std::string& what, const std::string& group, int n, const std::string& tag,
                      const PatchManifest& patch, std::optional<ScratchFile>& scratch,
                      std::unique_ptr<FromTagFiles>& files) {
    std::string value, sha256;
    // A tag with nothing recorded is not a fault: true, with `files` left null.
    if (!PublishedAt(group, n, tag, value, sha256)) return true;
    const std::string base = what + ": the package published at " + tag;
    Stage0Entry published;
    if (!SplitStage0Entry(value, published) || published.version != tag || published.size <= 0) {
      Fault(base + ": \"" + value + "\" is not " + tag + "|<url>|<size>");
      return false;
    }
    return LoadPublished(base, published, sha256, patch, scratch, files);
  }

  // With old folders by tag: every chain of patches from each folder's tag to an entry's tag
  // applied to that folder must give the entry's package.
  void Chains() {
    // `checked` sums the chains tried across every group and entry for one folder, so the warning
    // comes only when none of them starts from its tag.
    for (const auto& [tag, folder] : options_.oldFolders) {
      std::size_t checked = 0;
      for (auto& [group, byEntry] : steps_) {
        const std::vector<std::string> entries = list_.NumberedValues(Stage0SectionName(group));
        for (auto& [entry, steps] : byEntry) {
          Stage0Entry full;
          if (static_cast<std::size_t>(entry) >= entries.size() || !SplitStage0Entry(entries[entry], full)) continue;
          std::vector<PatchStep> graph;
          for (const Step& step : steps) graph.push_back(step.step);
          // At most kMostChainsChecked chains are tried per entry, and each one is applied whole.
          for (const std::vector<std::size_t>& chain : AllPatchChains(graph, tag, full.version, kMostChainsChecked)) {
            ++checked;
            CheckChain(group, entry, full, chain, steps, tag, folder);
          }
        }
      }
      if (checked == 0) Warn("--old " + tag + "=" + folder + ": no patch offer starts from " + tag);
    }
  }

  // The step names are joined with ", then " in chain order to name the chain in a fault. The old
  // folder is read afresh for each chain.
  void CheckChain(const std::string& group, int entry, const Stage0Entry& full, const std::vector<std::size_t>& chain,
                  const std::vector<Step>& steps, const std::string& tag, const std::string& folder) {
    std::string named, fullPath, error;
    std::vector<std::string> patches;
    for (std::size_t step : chain) {
      named += (named.empty() ? "" : ", then ") + steps[step].what;
      patches.push_back(steps[step].path);
    }
    std::unique_ptr<FromTagFiles> old = FromTagFolder(folder);
    // When the entry's package cannot be had, the chain is skipped without a new fault; the
    // entry's own check has reported it.
    if (EntryPackage(named, group, entry, full, fullPath) && !CheckPatchChain(patches, fullPath, *old, error)) {
      Fault(named + ", applied to " + folder + " (" + tag + "): " + error);
    }
  }

  // The files a patch from `fromTag` is applied to: the old folder the operator named, or
  // the package the list records as published at that tag. False after a fault; true with
  // none (`files` null) when there is neither and none is required.
  bool FromTagFilesOf(const std::string& what, const std::string& group, std::size_t n, const std::string& fromTag,
                      const std::string& patchPath, std::unique_ptr<FromTagFiles>& files) {
    // A folder given for every patch wins over whatever the list records.
    if (!options_.oldFolder.empty()) {
      files = FromTagFolder(options_.oldFolder);
      return true;
    }
    const std::string key = std::to_string(n);
    const std::string section = PatchBaseSectionName(group);
    std::string value;
    // A missing line is a fault only when requirePublishedFromTag is set; otherwise it is a
    // warning, and the result is true with `files` null.
    if (!list_.FindValue(section, key, value)) {
      const std::string missing = what + ": no " + section + " line says which package was published at " + fromTag;
      if (options_.requirePublishedFromTag) {
        Fault(missing +
              ", so the patch cannot be checked against it; make the release with package --entry, which "
              "records it");
        return false;
      }
      Warn(missing + ": the patch was not applied to anything (give --old, the folder published at " + fromTag + ")");
      return true;
    }
    const std::string base = what + ": the package published at " + fromTag;
    Stage0Entry published;
    if (!SplitStage0Entry(value, published) || published.version != fromTag || published.size <= 0) {
      Fault(base + ": " + section + " " + key + " \"" + value + "\" is not " + fromTag + "|<url>|<size>");
      return false;
    }
    std::string error;
    PatchManifest manifest;
    // The patch's manifest says which files are wanted from the published package.
    if (!ReadPatchPackage(patchPath, manifest, error)) {
      Fault(what + ": " + error);
      return false;
    }
    std::optional<ScratchFile> scratch;
    return LoadPublished(base, published, list_.Value(PatchBaseSha256SectionName(group), key), manifest, scratch,
                         files);
  }

  // The published package's files for `patch`, once its name, hash and bytes pass.
  bool LoadPublished(const std::string& base, const Stage0Entry& published, const std::string& sha256,
                     const PatchManifest& patch, std::optional<ScratchFile>& scratch,
                     std::unique_ptr<FromTagFiles>& files) {
    std::string name, path, error;
    Sha256Digest expected{};
    if (!PackageName(base, published.url, name) || !PackageHash(base, sha256, expected) ||
        !PackageFile(base, published.url, static_cast<std::uint64_t>(published.size), expected, scratch, path)) {
      return false;
    }
    // FromTagPackage gives null and an `error` on failure, which becomes the fault.
    files = FromTagPackage(path, patch, error);
    if (!files) Fault(base + ": " + error);
    return static_cast<bool>(files);
  }

  void LauncherPackage() {
    // A list with no Url names no launcher package, and nothing is checked.
    const std::string version = list_.Value(kLauncherSection, "Ver");
    const std::string url = list_.Value(kLauncherSection, "Url");
    if (url.empty()) return;
    if (version.empty()) {
      Warn("[" + std::string(kLauncherSection) + "] names a package but no Ver: launchers never fetch it");
      return;
    }
    const std::string what = "the launcher package";
    std::string name;
    Sha256Digest expected{};
    if (!PackageName(what, url, name) || !PackageHash(what, list_.Value(kLauncherSection, kSha256Key), expected)) {
      return;
    }
    const std::string sizeText = list_.Value(kLauncherSection, kLauncherPackageSizeKey);
    // Without a Size the default serves as an upper bound; with one, the package must be exactly
    // that size, since `exact` below is true only then.
    std::uint64_t size = kDefaultLauncherPackageLimit;
    if (!sizeText.empty() && !ParseLauncherPackageSize(sizeText, size)) {
      Fault(what + ": Size \"" + sizeText + "\" is not a number of bytes");
      return;
    }
    std::string path;
    std::optional<ScratchFile> scratch;
    // The same as PackageFile, but the size check is not always exact here.
    const bool local = source_.LocalFile(url, path);
    if (!local) {
      path = scratch.emplace().Path();
      if (path.empty()) {
        Fault(what + ": no scratch file to look into it");
        return;
      }
    }
    if (!Package(what, url, size, !sizeText.empty(), expected, local ? std::string() : path)) return;
    const std::string program = std::string(what) + ": " + kSelfUpdateFileName;
    std::string bytes, fault;
    ProgramVersion programVersion;
    // Three steps must all pass to count: the program must be read from the package, then its
    // product version read, and then that version, rendered as text, must equal Ver exactly.
    if (!ReadLauncherProgram(path, bytes, fault)) {
      Fault(what + ": " + fault);
    } else if (!ReadProductVersion(bytes, programVersion, fault)) {
      Fault(program + ": " + fault);
    } else if (LauncherVersionText(programVersion) != version) {
      Fault(program + " is version " + LauncherVersionText(programVersion) + ", Ver says " + version +
            ": launchers replaced by it would compare the wrong version with every list");
    } else {
      ++report_.packagesChecked;
    }
  }

  // An entry that cannot be split or has an empty tag draws a warning. A path that leaves the
  // folder or belongs to the launcher draws a fault. A ':' in the path is named as a drive.
  void DeleteSection(const std::string& section) {
    const std::vector<std::string> values = list_.NumberedValues(section);
    KeysNeverRead(section, values.size());
    for (std::size_t n = 0; n < values.size(); ++n) {
      const std::string what = section + " entry " + std::to_string(n);
      DeleteEntry entry;
      if (!SplitDeleteEntry(values[n], entry)) {
        Warn(what + " \"" + values[n] + "\" has no tag: launchers take it as done and never delete anything");
        continue;
      }
      if (entry.tag.empty()) {
        Warn(what + " \"" + values[n] + "\" has an empty tag: launchers skip it");
        continue;
      }
      if (!StaysInsideFolder(entry.path)) {
        Fault(what + ": \"" + entry.path + "\" " +
              (entry.path.find(':') != std::string::npos ? "names a drive"
                                                         : "leaves the game folder or is no plain file name") +
              "; launchers skip it");
      } else if (IsLauncherOwnedPath(entry.path)) {
        Fault(what + ": \"" + entry.path +
              "\" is the launcher's own (its program, its settings or ExpData\\ with the update record)");
      }
    }
  }

  // Each key=group line of the Versions section needs a Stage0 section for that group.
  void Versions() {
    for (const std::string& line : list_.SectionLines(kVersionsSection)) {
      std::string key, group;
      if (!SplitKeyValue(line, key, group)) continue;
      if (!list_.HasSection(Stage0SectionName(group))) {
        Fault("[" + std::string(kVersionsSection) + "] " + key + "=" + group + ": no [" + Stage0SectionName(group) +
              "] section; servers in that group would start without any update");
      }
    }
  }

  // References kept from the constructor; each must outlive the checker.
  const UpdateListText& list_;
  PackageSource& source_;
  SiteReport& report_;
  const SiteCheckOptions& options_;
  const bool listOverTls_;
  // Plain http addresses already warned about.
  std::set<std::string> plainWarned_;
  // Stage0 entries seen, over all sections.
  std::size_t stage0Entries_ = 0;
  // The patches that passed their own checks, by group and entry.
  std::map<std::string, std::map<int, std::vector<Step>>> steps_;
  std::map<std::string, std::set<int>> offeredEntries_;  // entries `Patches_<group>` names
  std::vector<std::unique_ptr<ScratchFile>> kept_;       // the fetched bytes of the steps
  std::map<std::string, std::string> entryPackages_;     // the entries' own packages fetched, by group and entry
  // Stage0 entries whose package passed.
  std::size_t stage0Checked_ = 0;
};

}  // namespace

// Only maps the address to a path; the file need not exist for this to return true.
bool FolderSource::LocalFile(const std::string& url, std::string& path) {
  std::string name;
  if (!PackageFileName(url, name)) return false;
  path = JoinPath(folder_, name);
  return true;
}

// The size comes from stat and is judged before a byte is read.
bool FolderSource::Read(const std::string& url, std::uint64_t limit, bool exact, PackageBytes& bytes,
                        const std::string& copyPath, std::string& error) {
  std::string path;
  struct stat info;
  if (!LocalFile(url, path)) {
    error = "\"" + url + "\" names no file";
    return false;
  }
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "no file " + path;
    return false;
  }
  if (!SizeAllowed(static_cast<std::uint64_t>(info.st_size), limit, exact, error)) return false;
  auto known = measured_.find(path);
  // A cached digest is reused only when the file's size is unchanged and no copy is asked for. A
  // Patch entry and an offer that share one package therefore read it once.
  if (known != measured_.end() && known->second.size == static_cast<std::uint64_t>(info.st_size) && copyPath.empty()) {
    bytes = known->second;
    return true;
  }
  File in(std::fopen(path.c_str(), "rb"));
  File copy(copyPath.empty() ? nullptr : std::fopen(copyPath.c_str(), "wb"));
  if (!in || (!copyPath.empty() && !copy)) {
    error = "cannot read " + path;
    return false;
  }
  Sha256Stream hash;
  PackageBytes measured;
  unsigned char buffer[1 << 16];
  std::size_t got;
  // The loop stops early once more than `limit` bytes have come in, when hashing fails, or when
  // the copy takes fewer bytes than were read.
  while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    measured.size += got;
    if (measured.size > limit || !hash.Update(buffer, got) ||
        (copy && std::fwrite(buffer, 1, got, copy.get()) != got)) {
      break;
    }
  }
  // Comparing with stat's size refuses a file that grew or shrank after stat, and also a read cut
  // short at the limit.
  if (std::ferror(in.get()) || measured.size != static_cast<std::uint64_t>(info.st_size) ||
      !hash.Finish(measured.sha256) || (copy && std::fflush(copy.get()) != 0)) {
    error = "cannot read " + path + " (or it changed while it was read)";
    return false;
  }
  // Only a complete read goes into the cache.
  measured_[path] = measured;
  bytes = measured;
  return true;
}

// Nothing is cached here, so every call fetches the address again.
bool ServerSource::Read(const std::string& url, std::uint64_t limit, bool exact, PackageBytes& bytes,
                        const std::string& copyPath, std::string& error) {
  File copy(copyPath.empty() ? nullptr : std::fopen(copyPath.c_str(), "wb"));
  if (!copyPath.empty() && !copy) {
    error = "cannot write the scratch file " + copyPath;
    return false;
  }
  Sha256Stream hash;
  PackageBytes measured;
  bool written = true;
  // HttpFetch is handed SizeAllowed as its test of a length.
  auto accept = [&](std::uint64_t length, std::string& reason) { return SizeAllowed(length, limit, exact, reason); };
  auto sink = [&](const char* data, std::size_t size) {
    // Once a write has failed, `written` stays false, so the sink keeps returning false for the
    // rest of the fetch.
    measured.size += size;
    written = written && (!copy || std::fwrite(data, 1, size, copy.get()) == size);
    return hash.Update(data, size) && written;
  };
  // caFile_ is passed on for the check of the server's certificate.
  if (!HttpFetch(url, accept, sink, error, caFile_)) return false;
  if (!hash.Finish(measured.sha256) || (copy && std::fflush(copy.get()) != 0)) {
    error = "cannot hash or keep what arrived";
    return false;
  }
  bytes = measured;
  return true;
}

// A list with a foreign mark is reported as a single fault and nothing else in it is checked.
void CheckSite(const UpdateListText& list, const std::string& listBytes, PackageSource& source, SiteReport& report,
               const SiteCheckOptions& options) {
  std::string mark;
  if (HasForeignByteOrderMark(listBytes, mark)) {
    report.faults.push_back("the list begins with the byte-order mark of " + mark +
                            ": launchers read a list in the ANSI code page or in UTF-8; save it as one of them");
    return;
  }
  Checker(list, source, report, options).Run(listBytes);
}

bool HasForeignByteOrderMark(const std::string& listBytes, std::string& which) {
  static const struct {
    const char* bytes;
    std::size_t size;
    const char* name;
  } kMarks[] = {
      {"\xFF\xFE\x00\x00", 4, "UTF-32 (little-endian)"},
      {"\x00\x00\xFE\xFF", 4, "UTF-32 (big-endian)"},
      {"\xFF\xFE", 2, "UTF-16 (little-endian)"},
      {"\xFE\xFF", 2, "UTF-16 (big-endian)"},
      {"\x2B\x2F\x76", 3, "UTF-7"},
      {"\xF7\x64\x4C", 3, "UTF-1"},
      {"\xDD\x73\x66\x73", 4, "UTF-EBCDIC"},
      {"\x0E\xFE\xFF", 3, "SCSU"},
      {"\xFB\xEE\x28", 3, "BOCU-1"},
      {"\x84\x31\x95\x33", 4, "GB 18030"},
  };
  // The first match wins, so each longer mark is placed before any shorter mark it begins with. No
  // entry is named UTF-8, so such a list is not refused here.
  for (const auto& mark : kMarks) {
    if (listBytes.size() >= mark.size && listBytes.compare(0, mark.size, mark.bytes, mark.size) == 0) {
      which = mark.name;
      return true;
    }
  }
  return false;
}

// Zero is refused, and `size` is left untouched on any failure, so the caller's default stays in
// place.
bool ParseLauncherPackageSize(const std::string& text, std::uint64_t& size) {
  std::uint64_t value = 0;
  if (!ParseSerial(text, value) || value == 0) return false;
  size = value;
  return true;
}
