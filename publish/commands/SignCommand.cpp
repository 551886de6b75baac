#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "launcher/base/KeyValueLines.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/SignatureLines.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/patch/PatchManifest.h"
#include "publish/check/SiteCheck.h"
#include "publish/check/SiteRoots.h"
#include "publish/commands/Commands.h"
#include "publish/commands/SigningKeys.h"
#include "publish/files/ListEditor.h"
#include "publish/files/SevenZip.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Journal.h"
#include "publish/keys/JournalBinding.h"
#include "publish/keys/Signing.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxValidDays = 3660;

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// Brings the size, staging bytes and hash of every patch offer of a `Patches_<group>`
// section up to the site folder's files. False when one is missing or not a patch package.
bool RefreshPatchOffers(const UpdateListText& list, const std::string& section, const std::string& group,
                        FolderSource& source, ListEditor& editor, int& packages, std::ostream& err) {
  const std::string hashSection = PatchOffersSha256SectionName(group);
  const std::vector<std::string> values = list.NumberedValues(section);
  bool ok = true;
  for (std::size_t k = 0; k < values.size(); ++k) {
    PatchOfferEntry offer;
    PackageBytes bytes;
    PatchManifest manifest;
    std::string error, path;
    if (!SplitPatchOfferEntry(values[k], offer)) {
      err << section << " offer " << k << " \"" << values[k]
          << "\" is not <entry>|<from tag>|<to tag>|<url>|<size>|<staging bytes>\n";
      ok = false;
      continue;
    }
    if (!source.Read(offer.url, INT_MAX, false, bytes, std::string(), error) || !source.LocalFile(offer.url, path) ||
        !ReadPatchManifest(path, manifest, error)) {
      err << section << " offer " << k << ": " << error << "\n";
      ok = false;
      continue;
    }
    offer.size = static_cast<std::int64_t>(bytes.size);
    offer.stagingBytes = static_cast<std::int64_t>(manifest.StagingBytes());
    editor.Set(section, std::to_string(k), FormatPatchOfferEntry(offer));
    editor.Set(hashSection, std::to_string(k), BytesToHex(bytes.sha256.data(), bytes.sha256.size()));
    ++packages;
  }
  return ok;
}

// Brings the size and hash of every package the list names up to the site folder's files.
// False when one is missing or cannot be what a launcher takes; each such fault is written.
bool RefreshPackages(const UpdateListText& list, FolderSource& source, ListEditor& editor, int& packages,
                     std::ostream& err) {
  bool ok = true;
  std::set<std::string> seen;
  for (const std::string& section : list.SectionNames()) {
    if (!seen.insert(Lower(section)).second) continue;
    std::string group;
    const ListSectionKind kind = SectionKindOf(section, group);
    if (kind == ListSectionKind::PatchOffers) {
      ok = RefreshPatchOffers(list, section, group, source, editor, packages, err) && ok;
      continue;
    }
    // Client packages ("Stage0_<group>") and patch packages ("Patch_<group>") alike.
    const bool patchSection = kind == ListSectionKind::Patch;
    std::string hashSection;
    if (kind == ListSectionKind::Stage0) {
      hashSection = Sha256SectionName(group);
    } else if (patchSection) {
      hashSection = PatchSha256SectionName(group);
    } else {
      continue;
    }
    // Entries run from 0 to the first gap; patch lines are keyed by the number of the entry
    // they patch, whichever that is.
    std::vector<std::pair<std::string, std::string>> keyed;
    std::vector<std::string> values = list.NumberedValues(section);
    for (std::size_t n = 0; n < values.size(); ++n) keyed.emplace_back(std::to_string(n), values[n]);
    if (patchSection) {
      keyed.clear();
      for (const std::string& line : list.SectionLines(section)) {
        std::string key, value;
        if (SplitKeyValue(line, key, value) && !key.empty() &&
            key.find_first_not_of("0123456789") == std::string::npos && list.FindValue(section, key, value)) {
          keyed.emplace_back(key, value);
        }
      }
    }
    for (const auto& [n, value] : keyed) {
      Stage0Entry entry;
      PackageBytes bytes;
      std::string error;
      if (!SplitStage0Entry(value, entry) || entry.version.empty()) {
        err << section << " entry " << n << " \"" << value << "\" is not <tag>|<url>|<size>\n";
        ok = false;
        continue;
      }
      // Launchers read an entry's size as an int.
      if (!source.Read(entry.url, INT_MAX, false, bytes, std::string(), error)) {
        err << section << " entry " << n << ": " << error << "\n";
        ok = false;
        continue;
      }
      const std::int64_t size = static_cast<std::int64_t>(bytes.size);
      editor.Set(section, n,
                 patchSection ? FormatPatchEntry(entry.version, entry.url, size)
                              : FormatStage0Entry(entry.version, entry.url, size));
      editor.Set(hashSection, n, BytesToHex(bytes.sha256.data(), bytes.sha256.size()));
      ++packages;
    }
  }
  const std::string launcherUrl = list.Value(kLauncherSection, "Url");
  if (!launcherUrl.empty()) {
    PackageBytes bytes;
    std::string error;
    // Launchers that know no Size take a launcher package of up to the default limit.
    if (!source.Read(launcherUrl, kDefaultLauncherPackageLimit, false, bytes, std::string(), error)) {
      err << "the launcher package " << launcherUrl << ": " << error << "\n";
      ok = false;
    } else {
      editor.Set(kLauncherSection, kSha256Key, BytesToHex(bytes.sha256.data(), bytes.sha256.size()));
      editor.Set(kLauncherSection, kLauncherPackageSizeKey, std::to_string(bytes.size));
      ++packages;
    }
  }
  return ok;
}

// What `sign` was asked to do, from its options.
struct SignJob {
  std::string listPath;
  std::string site;
  std::string journalPath;  // empty: beside the first key
  bool newJournal = false;
  std::uint64_t validDays = 0;
  bool oneKeySignature = false;  // --one-key-sig: list.txt.sig as well
};

// False, after saying why, when the options cannot describe a signing.
bool ReadSignOptions(const Options& options, SignJob& job, std::ostream& err) {
  if (!OnlyKnownOptions(
          options,
          {"site", "key", "one-key-sig", "days", "list", "journal", "new-journal", "passphrase-file", "passphrase-env"},
          err, {"key", "passphrase-file", "passphrase-env"}) ||
      !RequiredOptions(options, {"site", "key"}, err)) {
    return false;
  }
  job.listPath = ListPath(options);
  job.site = Option(options, "site");
  job.journalPath = Option(options, "journal");
  job.newJournal = !Option(options, "new-journal").empty();
  job.oneKeySignature = !Option(options, "one-key-sig").empty();
  const std::string days = Option(options, "days", std::to_string(kDefaultValidDays));
  if (!ParseSerial(days, job.validDays) || job.validDays < 1 || job.validDays > kMaxValidDays) {
    err << "--days must be a number of days from 1 to " << kMaxValidDays << "\n";
    return false;
  }
  return true;
}

// Which keys sign, and under what: the one key of a site without roots, or a threshold of
// the keys of the newest root of the site's chain. False after saying why.
bool ChooseSigners(bool rooted, const SiteChain& chain, const std::vector<NamedKey>& keys, const CalendarDay& expires,
                   SigningTrust& trust, std::ostream& out, std::ostream& err) {
  std::vector<EcPoint> rootSigners;
  for (const NamedKey& key : keys) {
    trust.signers.push_back(key.point);
    if (key.option != "key") continue;
    if (std::find(rootSigners.begin(), rootSigners.end(), key.point) != rootSigners.end()) {
      err << key.path << " is a key given already (each key signs once and counts once); nothing signed\n";
      return false;
    }
    rootSigners.push_back(key.point);
  }
  if (!rooted) {
    if (rootSigners.size() != 1 || keys.size() != 1) {
      err << "this site has no root folder: launchers of a one-key build check one signature, by one key (--key). "
          << "To sign with several keys, make a root first (tarnpublish root init); nothing signed\n";
      return false;
    }
    trust.oneKey = rootSigners.front();
    return true;
  }
  trust.rooted = true;
  trust.chain = chain.ForJournal();
  const Root& newest = chain.Newest();
  for (const NamedKey& key : keys) {
    if (key.option == "key" && !HoldsKey(newest, key.point)) {
      err << key.path << " (key " << KeyFingerprint(key.point) << "...) is not a key of root " << newest.version
          << ", the newest of this site: its signature would count for nothing; nothing signed\n";
      return false;
    }
  }
  if (rootSigners.size() < newest.threshold) {
    err << "root " << newest.version << " takes lists signed by " << newest.threshold << " of its "
        << newest.keys.size() << " keys; " << rootSigners.size() << " given; nothing signed\n";
    return false;
  }
  const CalendarDay today = CalendarDayOfUnixTime(static_cast<std::int64_t>(std::time(nullptr)));
  if (newest.expires < today) {
    err << "root " << newest.version << " expired on " << FormatCalendarDay(newest.expires)
        << ": launchers judge no list by it. Make the next root first (tarnpublish root rotate); nothing signed\n";
    return false;
  }
  if (newest.expires < expires) {
    out << "note: root " << newest.version << " expires on " << FormatCalendarDay(newest.expires)
        << ", before this list: make the next root (tarnpublish root rotate) before then\n";
  }
  return true;
}

// The signatures: the one launchers of a one-key build check (`oneKey`, DER: by the only key
// of a site without roots, or by --one-key-sig), and the lines of the root's keys, held to the
// launcher's own reading. False after saying why.
bool MakeSignatures(bool rooted, const SiteChain& chain, const std::vector<NamedKey>& keys,
                    const std::string& signedText, std::string& oneKey, std::vector<SignatureLine>& lines,
                    std::ostream& err) {
  for (const NamedKey& key : keys) {
    std::string der, error;
    if (!key.key->Sign(signedText, der, error)) {
      err << error << "; nothing signed\n";
      return false;
    }
    if (!rooted || key.option == "one-key-sig") oneKey = der;
    if (rooted && key.option == "key") {
      SignatureLine line;
      line.key = key.point;
      line.der = der;
      lines.push_back(line);
    }
  }
  if (!rooted) return true;
  std::vector<SignatureLine> parsed;
  const char* why = "";
  LibcryptoVerifier verifier;
  if (!ParseListSignatures(FormatListSignatures(lines), parsed, why) ||
      CheckListSignatures(chain.Newest(), signedText, &parsed, verifier) != SignatureCheck::Verified) {
    err << "the signatures made do not verify as launchers check them; nothing signed\n";
    return false;
  }
  return true;
}

// The site's files, signatures first and the list last: list.txt.sigs with roots, list.txt.sig
// when a one-key signature was made (a stale one is removed: it signs no list of this site).
bool WriteSignedSite(const std::string& listPath, bool rooted, const std::string& signedText, const std::string& oneKey,
                     const std::vector<SignatureLine>& lines, std::ostream& out) {
  const std::string oneKeyPath = listPath + kSignatureSuffix;
  std::error_code ec;
  bool written = !rooted || ReplaceFile(listPath + kListSignaturesSuffix, FormatListSignatures(lines));
  if (!oneKey.empty()) {
    written = written && ReplaceFile(oneKeyPath, oneKey);
  } else if (fs::exists(oneKeyPath, ec)) {
    fs::remove(oneKeyPath, ec);
    out << "removed " << oneKeyPath << " (no --one-key-sig: launchers of a one-key build take no list from now on)\n";
  }
  return written && ReplaceFile(listPath, signedText);
}

// Above every serial issued with this key, whatever the site folder holds: a folder
// restored from a backup must not hand out a serial again with other content.
bool NextSerial(const UpdateListText& list, const JournalFile& journal, std::uint64_t& serial, std::ostream& out,
                std::ostream& err) {
  std::uint64_t listSerial = 0;
  const std::string oldSerial = list.Value(kListInfoSection, kSerialKey);
  if (!oldSerial.empty() && !ParseSerial(oldSerial, listSerial)) {
    err << "Serial \"" << oldSerial << "\" is not a decimal number; nothing signed\n";
    return false;
  }
  const std::uint64_t newest = NewestSerial(journal.Entries());
  serial = (listSerial > newest ? listSerial : newest) + 1;
  if (serial > kHighestSerial) {
    err << "the next serial would be " << serial << ", above " << kHighestSerial
        << ", the highest launchers read; nothing signed\n";
    return false;
  }
  if (listSerial > newest && !journal.Entries().empty()) {
    out << "note: the site's serial " << listSerial << " is above the journal's newest, " << newest << "\n";
  }
  return true;
}

// Gives the list its serial and an expiry `validDays` from today (UTC); the expiry day.
std::string StampList(ListEditor& editor, std::uint64_t serial, std::uint64_t validDays) {
  CalendarDay today;
  ParseCalendarDay(TodayUtc(), today);
  const std::string expires = FormatCalendarDay(AddDays(today, static_cast<int>(validDays)));
  editor.Set(kListInfoSection, kSerialKey, std::to_string(serial));
  editor.Set(kListInfoSection, kExpiresKey, expires);
  return expires;
}

// The list about to be signed, checked as launchers and verify will read it. False, after
// saying why, when they would read other values, it is over their limit, or a launcher would
// trip over something in the site.
bool CheckListToSign(const ListEditor& editor, const std::string& signedText, PackageSource& source,
                     std::ostream& err) {
  std::string mismatch;
  if (!editor.ReadsBack(mismatch)) {
    err << "launchers would not read " << mismatch << " from the edited list (a layout the tool cannot edit); "
        << "nothing signed\n";
    return false;
  }
  if (signedText.size() > kMaxListBytes) {
    err << "the list would be over 16 MiB, more than launchers read; nothing signed\n";
    return false;
  }
  SiteReport report;
  SiteCheckOptions checks;
  checks.requirePublishedFromTag = true;
  CheckSite(UpdateListText(signedText), signedText, source, report, checks);
  for (const std::string& warning : report.warnings) err << "WARNING: " << warning << "\n";
  if (!report.faults.empty()) {
    for (const std::string& fault : report.faults) err << "FAULT: " << fault << "\n";
    err << report.faults.size() << " fault(s) launchers would trip over; nothing signed\n";
    return false;
  }
  return true;
}

// The serial is recorded before the list leaves: once written here it is never issued
// again, even when writing the site fails afterwards.
bool RecordSerial(JournalFile& journal, const std::string& bindings, std::uint64_t serial,
                  const std::string& signedText, const std::string& listPath, std::ostream& err) {
  std::error_code ec;
  JournalEntry entry;
  entry.serial = serial;
  entry.time = UtcTimeNow();
  const Sha256Digest listHash = Sha256Of(signedText);
  entry.listSha256 = BytesToHex(listHash.data(), listHash.size());
  entry.site = fs::absolute(listPath, ec).lexically_normal().string();
  std::string error;
  if (!journal.AppendBindings(bindings, error) || !journal.Append(entry, error)) {
    err << error << "; nothing signed\n";
    return false;
  }
  return true;
}

}  // namespace

int RunSign(const Options& options, std::ostream& out, std::ostream& err) {
  SignJob job;
  if (!ReadSignOptions(options, job, err)) return 2;
  CalendarDay today;
  ParseCalendarDay(TodayUtc(), today);
  const CalendarDay expiresDay = AddDays(today, static_cast<int>(job.validDays));

  SiteChain chain;
  const bool rooted = ReadSiteChain(job.site, chain);
  if (!chain.fault.empty()) {
    err << "the site's chain of roots is broken: " << chain.fault << "; nothing signed\n";
    return 1;
  }
  if (!rooted && job.oneKeySignature) {
    err << "--one-key-sig is for a site with roots (list.txt.sig beside list.txt.sigs); without roots --key signs "
           "list.txt.sig\n";
    return 2;
  }
  std::vector<NamedKey> keys;
  if (!LoadSigningKeys(options, {"key", "one-key-sig"}, keys, err)) {
    err << "nothing signed\n";
    return 1;
  }
  SigningTrust trust;
  if (!ChooseSigners(rooted, chain, keys, expiresDay, trust, out, err)) return 1;
  const std::string journalPath = job.journalPath.empty() ? keys.front().path + kJournalSuffix : job.journalPath;
  JournalFile journal;
  std::string bindings;
  if (!OpenBoundJournal(journalPath, job.newJournal, trust, journal, bindings, err)) return 1;

  std::string listText;
  if (!ReadWholeFile(job.listPath, listText, kMaxListBytes)) {
    err << "cannot read " << job.listPath << " (or it is over 16 MiB)\n";
    return 1;
  }
  // A list never reads as a root or a signature file, so no signature of one stands for the other.
  if (listText.compare(0, 9, "LoginTarn") == 0) {
    err << job.listPath << " begins with \"LoginTarn\", as roots and signature files do; nothing signed\n";
    return 1;
  }
  std::string mark;
  if (HasForeignByteOrderMark(listText, mark)) {
    err << job.listPath << " begins with the byte-order mark of " << mark
        << ": launchers read a list in the ANSI code page or in UTF-8; save it as one of them. Nothing signed\n";
    return 1;
  }
  UpdateListText list(listText);
  ListEditor editor(listText);
  FolderSource source(job.site);
  int packages = 0;
  if (!RefreshPackages(list, source, editor, packages, err)) {
    err << "nothing signed\n";
    return 1;
  }
  std::uint64_t serial = 0;
  if (!NextSerial(list, journal, serial, out, err)) return 1;
  const std::string expires = StampList(editor, serial, job.validDays);
  const std::string signedText = editor.Text();
  if (!CheckListToSign(editor, signedText, source, err)) return 1;

  std::string oneKey;
  std::vector<SignatureLine> lines;
  if (!MakeSignatures(rooted, chain, keys, signedText, oneKey, lines, err)) return 1;
  if (!RecordSerial(journal, bindings, serial, signedText, job.listPath, err)) return 1;
  if (!WriteSignedSite(job.listPath, rooted, signedText, oneKey, lines, out)) {
    err << "cannot write " << job.listPath << " and its signatures; serial " << serial
        << " is spent (in the journal), sign again\n";
    return 1;
  }
  out << "signed " << job.listPath << ": serial " << serial << ", expires " << expires << ", " << packages
      << " package(s) hashed";
  if (rooted) {
    out << "; root " << chain.Newest().version << ", " << lines.size() << " of its keys signed (threshold "
        << chain.Newest().threshold << ")" << (oneKey.empty() ? "" : ", and list.txt.sig for one-key launchers");
  }
  out << "; journal " << journalPath << (journal.Created() ? " (new)" : "") << "\n";
  return 0;
}
