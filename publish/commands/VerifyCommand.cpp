/*
 * Checks a published update list as launchers would, before anything it names is fetched. Site
 * reads the list and its signature files from a site folder or from a server, within launcher
 * limits. The list is judged under a root launchers were built with, by following the site's chain
 * of roots, and/or under a one-key public key. A list that verifies is then held against the
 * signing journal and its packages are checked. Each fault is counted in a Report; the exit code
 * is 2 for unusable options, 1 for a list that fails or has faults, and 0 when it is OK.
 */
#include <filesystem>
#include <memory>
#include <vector>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"
#include "launcher/update/list/UpdateListText.h"
#include "publish/check/HttpGet.h"
#include "publish/check/SiteCheck.h"
#include "publish/check/SiteRoots.h"
#include "publish/commands/Commands.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Journal.h"
#include "publish/keys/Signing.h"

namespace {

// A PEM public key is a few hundred bytes.
constexpr std::uint64_t kMaxPublicKeyBytes = 64 << 10;

// A published site, read from its folder or from its server, within the limits launchers
// read the list and its signature with.
class Site {
 public:
  // With no --site, the list address is the --url and packages come from the server, using the
  // --ca file. Otherwise the list path comes from the options and packages are read from the
  // folder.
  explicit Site(const Options& options)
      : folder_(Option(options, "site")),
        listAddress_(folder_.empty() ? Option(options, "url") : ListPath(options)),
        caFile_(Option(options, "ca")) {
    if (folder_.empty()) {
      packages_.reset(new ServerSource(caFile_));
    } else {
      packages_.reset(new FolderSource(folder_));
    }
  }

  const std::string& ListAddress() const { return listAddress_; }
  PackageSource& Packages() { return *packages_; }

  bool FetchList(std::string& bytes, std::string& error) const {
    return Fetch(listAddress_, kMaxListBytes, bytes, error);
  }
  bool FetchSignature(std::string& bytes, std::string& error) const {
    return Fetch(listAddress_ + kSignatureSuffix, kMaxSignatureBytes, bytes, error);
  }
  bool FetchSignatures(std::string& bytes, std::string& error) const {
    return Fetch(listAddress_ + kListSignaturesSuffix, kMaxListSignaturesBytes, bytes, error);
  }
  // In server mode, roots are looked up beside the list address with the CA file; in folder mode,
  // they are looked up in the site folder.
  RootSource Roots() const {
    return folder_.empty() ? RootSource(listAddress_, true, caFile_) : RootSource(folder_, false);
  }

 private:
  // A folder path is first tested as a regular file, so a missing file gets its own message,
  // distinct from one that is unreadable or over `limit`.
  bool Fetch(const std::string& address, std::uint64_t limit, std::string& bytes, std::string& error) const {
    if (folder_.empty()) return HttpGet(address, limit, bytes, error, caFile_);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(address, ec)) {
      error = "no file " + address;
      return false;
    }
    if (ReadWholeFile(address, bytes, limit)) return true;
    error = "cannot read " + address + " (or it is over the " + std::to_string(limit) + " bytes launchers read)";
    return false;
  }

  std::string folder_;
  std::string listAddress_;
  std::string caFile_;
  // Owned here and chosen once in the constructor; Packages() hands out a reference that lives as
  // long as the Site.
  std::unique_ptr<PackageSource> packages_;
};

// Every fault goes through Fault(), so `faults` is the total that decides whether verify fails.
struct Report {
  std::ostream& err;
  int faults = 0;

  void Fault(const std::string& what) {
    err << "FAULT: " << what << "\n";
    ++faults;
  }
};

// Turns one verdict into at most one fault: Accepted adds none. `signatureError` appears only in
// the Unsigned message. Verdicts not named here are reported by their name.
void CheckSignedList(ListVerdict verdict, const ListInfo& info, std::uint64_t recordedSerial, const CalendarDay& today,
                     const std::string& signatureError, Report& report) {
  switch (verdict) {
    case ListVerdict::Accepted:
      break;
    case ListVerdict::Unsigned:
      report.Fault("the list is unsigned: " + signatureError);
      break;
    case ListVerdict::BadSignature:
      report.Fault(
          "the signature does not verify with this key: the list was changed after signing, or signed "
          "with another key");
      break;
    case ListVerdict::TooFewSigners:
      report.Fault("too few keys of the root signed the list");
      break;
    case ListVerdict::LowerSerial:
      report.Fault("serial " + std::to_string(info.serial) + " is lower than " + std::to_string(recordedSerial) +
                   ", which launchers have already accepted");
      break;
    case ListVerdict::Expired:
      report.Fault("the list expired on " + FormatCalendarDay(info.expires) + " (today is " + FormatCalendarDay(today) +
                   ")");
      break;
    default:
      report.Fault(std::string("[ListInfo]: ") + ListVerdictName(verdict));
      break;
  }
}

// The list against what was published: an older serial means an old list was put back on
// the server; the same serial with other bytes means a serial was issued twice.
void CheckAgainstJournal(const std::vector<JournalEntry>& journal, const std::string& journalPath, const ListInfo& info,
                         const std::string& listBytes, Report& report) {
  // Without a readable serial there is nothing to compare with the journal.
  if (!info.hasSerial || info.malformed) return;
  const std::uint64_t newest = NewestSerial(journal);
  const JournalEntry* published = FindSerial(journal, info.serial);
  const Sha256Digest hash = Sha256Of(listBytes);
  // The tests run in this order. With a newest journal serial of 7, a list serial of 5 is an old
  // list being served, and serial 7 with another hash was issued twice. Serial 8, absent from the
  // journal, only draws a warning.
  if (info.serial < newest) {
    report.Fault("serial " + std::to_string(info.serial) + " is older than serial " + std::to_string(newest) +
                 ", the newest published (" + journalPath + "): an old list is being served");
  } else if (published != nullptr && published->listSha256 != BytesToHex(hash.data(), hash.size())) {
    report.Fault("serial " + std::to_string(info.serial) + " was published with other content (" + journalPath + ", " +
                 published->time + "): one serial was issued twice");
  } else if (published == nullptr) {
    report.err << "WARNING: serial " << info.serial << " is not in the journal " << journalPath << " (its newest is "
               << newest << "): signed without it?\n";
  }
}

// The list as launchers built with the root in `rootPath` judge it: the site's chain of roots
// followed from that root, the list's signatures counted against the newest. Returns the
// newest root's version (0 when the chain could not be followed).
std::uint64_t CheckUnderRoot(const std::string& rootPath, const Site& site, const std::string& listBytes,
                             const ListInfo& info, std::uint64_t recordedSerial, bool hasRecordedSerial,
                             const CalendarDay& today, const std::vector<JournalRoot>& journalRoots, Report& report,
                             std::ostream& out, bool& verified) {
  verified = false;
  std::string bytes;
  Root start;
  // This is the message when ReadWholeFile fails, since ParseRoot replaces it only when it runs
  // and fails.
  const char* why = "no such file, or over 64 KiB";
  if (!ReadWholeFile(rootPath, bytes, kMaxRootFileBytes) || !ParseRoot(bytes, start, why)) {
    report.Fault(rootPath + " is no root: " + why);
    return 0;
  }
  // The chain starts at the built-in root, identified by the SHA-256 of its file bytes.
  SiteChain chain = FollowRoots(start, Sha256Hex(Sha256Of(bytes)), site.Roots());
  if (!chain.fault.empty()) {
    report.Fault("the chain of roots is broken, launchers built with " + rootPath + " take no list: " + chain.fault);
    return 0;
  }
  const Root& newest = chain.Newest();
  // More steps than kMaxRootSteps is only a warning: launchers still get there, at a later fetch.
  const std::size_t steps = chain.roots.size() - 1;
  if (steps > static_cast<std::size_t>(kMaxRootSteps)) {
    report.err << "WARNING: launchers built with root " << start.version << " follow " << steps
               << " roots, more than the " << kMaxRootSteps
               << " of one list fetch: they take a list only at a later fetch\n";
  }
  // A root the journal was bound to must appear in the chain with the same hash under the same
  // version; a mismatch is a fault for each such pair.
  for (const JournalRoot& bound : journalRoots) {
    for (const SiteRoot& root : chain.roots) {
      if (root.root.version == bound.version && root.sha256 != bound.sha256) {
        report.Fault("root " + std::to_string(bound.version) + " is not the one the journal signed under");
      }
    }
  }
  // DecideRoot is asked about a complete walk of the newest root, only to learn whether that root
  // has expired by `today`.
  ListVerdict rootVerdict = DecideRoot(RootWalkEnd::Complete, newest, 0, today);
  if (rootVerdict == ListVerdict::RootExpired) {
    report.Fault("root " + std::to_string(newest.version) + ", the newest, expired on " +
                 FormatCalendarDay(newest.expires) + ": launchers judge no list by it");
  }
  std::string signatures, error;
  std::vector<SignatureLine> lines;
  // If the signatures file cannot be fetched, the check stays Missing and `error` holds the fetch
  // error, which the Unsigned fault then quotes.
  SignatureCheck check = SignatureCheck::Missing;
  std::size_t signers = 0;
  if (site.FetchSignatures(signatures, error)) {
    if (!ParseListSignatures(signatures, lines, why)) {
      report.Fault(site.ListAddress() + kListSignaturesSuffix + ": " + why);
      check = SignatureCheck::Invalid;
    } else {
      LibcryptoVerifier verifier;
      check = CheckListSignatures(newest, listBytes, &lines, verifier, &signers);
    }
  }
  // The signer count is explained only when signatures were present but did not verify.
  if (check != SignatureCheck::Missing && check != SignatureCheck::Verified) {
    report.err << "root " << newest.version << " takes lists signed by " << newest.threshold << " of its "
               << newest.keys.size() << " keys; " << signers << " of them signed this one\n";
  }
  CheckSignedList(DecideList(true, check, info, hasRecordedSerial, recordedSerial, today), info, recordedSerial, today,
                  error, report);
  // Only a failed signature check or an expired root clears `verified`. An expired list or a lower
  // serial adds a fault but still lets the packages be checked.
  verified = check == SignatureCheck::Verified && rootVerdict != ListVerdict::RootExpired;
  out << "root " << newest.version << " (after " << steps << " step(s) from root " << start.version << "): " << signers
      << " of its keys signed the list, " << newest.threshold << " needed; it expires on "
      << FormatCalendarDay(newest.expires) << "\n";
  return newest.version;
}

}  // namespace

int RunVerify(const Options& options, std::ostream& out, std::ostream& err) {
  if (!OnlyKnownOptions(options, {"site", "url", "key", "root", "list", "journal", "serial", "today", "old", "ca"},
                        err)) {
    return 2;
  }
  const std::string keyPath = Option(options, "key");
  const std::string rootPath = Option(options, "root");
  // The equality test enforces exactly one of --site and --url.
  if ((keyPath.empty() && rootPath.empty()) || Option(options, "site").empty() == Option(options, "url").empty()) {
    err << "verify needs --root (the root launchers were built with) or --key, and one of --site or --url\n";
    return 2;
  }
  const std::string caFile = Option(options, "ca");
  std::error_code ec;
  // --ca is accepted only together with --url, and only when it names an existing file.
  if (!caFile.empty() && (Option(options, "url").empty() || !std::filesystem::is_regular_file(caFile, ec))) {
    err << "--ca names the certificates (PEM) of a private authority for verify --url https://...: " << caFile
        << " is no such file, or there is no --url\n";
    return 2;
  }
  std::string pem;
  EcPoint key{};
  if (!keyPath.empty() && (!ReadWholeFile(keyPath, pem, kMaxPublicKeyBytes) || !PublicKeyFromPem(pem, key))) {
    err << keyPath << " holds no P-256 public key in PEM\n";
    return 2;
  }
  std::uint64_t recordedSerial = 0;
  // --serial is the serial launchers are taken to hold already; DecideList judges the list against
  // it.
  const bool hasRecordedSerial = !Option(options, "serial").empty();
  CalendarDay today;
  if ((hasRecordedSerial && !ParseSerial(Option(options, "serial"), recordedSerial)) ||
      !ParseCalendarDay(Option(options, "today", TodayUtc()), today)) {
    err << "--serial takes a decimal number, --today a date YYYY-MM-DD\n";
    return 2;
  }
  std::string journalPath = Option(options, "journal");
  // With no --journal, the journal beside the key file is used when it exists.
  if (journalPath.empty() && !keyPath.empty() && std::filesystem::exists(keyPath + kJournalSuffix, ec)) {
    journalPath = keyPath + kJournalSuffix;
  }
  JournalContents journal;
  std::string error;
  if (!journalPath.empty() && !ReadJournal(journalPath, journal, error)) {
    err << error << "\n";
    return 2;
  }

  SiteCheckOptions checks;
  checks.oldFolder = Option(options, "old");
  if (!checks.oldFolder.empty() && !std::filesystem::is_directory(checks.oldFolder, ec)) {
    err << "--old " << checks.oldFolder << " is not a folder\n";
    return 2;
  }

  Site site(options);
  Report report{err};
  std::string listBytes, signature;
  if (!site.FetchList(listBytes, error)) {
    report.Fault(error);
    return 1;
  }
  UpdateListText list(listBytes);
  ListInfo info = ReadListInfo(list);
  // A list that is not the operator's names whatever its author wants fetched and unpacked:
  // nothing of it is.
  bool verified = true;
  if (!rootPath.empty()) {
    bool underRoot = false;
    CheckUnderRoot(rootPath, site, listBytes, info, recordedSerial, hasRecordedSerial, today, journal.roots, report,
                   out, underRoot);
    verified = underRoot;
  }
  if (!keyPath.empty()) {
    SignatureCheck signatureCheck = SignatureCheck::Missing;
    // A .sig that cannot be fetched leaves the check Missing, which DecideList judges.
    if (site.FetchSignature(signature, error)) signatureCheck = CheckSignature(key, listBytes, signature);
    ListVerdict verdict = DecideList(true, signatureCheck, info, hasRecordedSerial, recordedSerial, today);
    CheckSignedList(verdict, info, recordedSerial, today, error, report);
    verified = verified && signatureCheck == SignatureCheck::Verified;
  }
  // An unverified list stops here, before the journal check or any package fetch.
  if (!verified) {
    err << site.ListAddress() << ": the list does not verify; nothing it names was fetched or checked\n";
    return 1;
  }
  if (!journalPath.empty()) CheckAgainstJournal(journal.entries, journalPath, info, listBytes, report);

  SiteReport packages;
  // The list address is passed to the package checks only in server mode.
  if (Option(options, "site").empty()) checks.listAddress = site.ListAddress();
  CheckSite(list, listBytes, site.Packages(), packages, checks);
  for (const std::string& warning : packages.warnings) err << "WARNING: " << warning << "\n";
  for (const std::string& fault : packages.faults) report.Fault(fault);

  // Any fault, from signatures, journal or packages, makes verify fail.
  if (report.faults > 0) {
    err << site.ListAddress() << ": " << report.faults << " fault(s); launchers "
        << (rootPath.empty() ? "with the key" : "with the root") << " would not apply this\n";
    return 1;
  }
  out << site.ListAddress() << ": OK, serial " << info.serial << ", expires " << FormatCalendarDay(info.expires) << ", "
      << packages.packagesChecked << " package(s) match"
      << (journalPath.empty() ? std::string(", no journal to hold the serial against")
                              : ", newest in the journal " + std::to_string(NewestSerial(journal.entries)))
      << "\n";
  return 0;
}
