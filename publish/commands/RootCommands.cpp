/*
 * Makes and rotates the site's chain of roots: numbered files in the root folder, each naming
 * keys, a signing threshold and an expiry day. root init writes root 1 from its body alone into an
 * empty root folder, after parsing its own text back. root rotate reads the chain and signs the
 * next root's body with keys of the current root, the new root or both. It requires both
 * thresholds, checks the result as launchers would, records the root's hash in the signing journal
 * and only then writes the file. Both return 2 for refused options, 1 for other failures and 0 on
 * success.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "launcher/update/list/P256Point.h"
#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"
#include "publish/check/SiteRoots.h"
#include "publish/commands/Commands.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Journal.h"
#include "publish/keys/JournalBinding.h"
#include "publish/keys/Signing.h"
#include "publish/commands/SigningKeys.h"

namespace fs = std::filesystem;

namespace {

// Roots last 365 days unless --days says otherwise, and at most 3660 days.
constexpr int kDefaultRootDays = 365;
constexpr int kMaxRootDays = 3660;
// 64 << 10 is 65536 bytes, the most read from one public key file.
constexpr std::uint64_t kMaxPublicKeyBytes = 64 << 10;

// --threshold and --days, in their ranges.
bool ReadRootTerms(const Options& options, std::size_t keyCount, std::size_t& threshold, CalendarDay& expires,
                   std::ostream& err) {
  std::uint64_t value = 0, days = 0;
  // With 3 keys, --threshold takes 1, 2 or 3; a value ParseSerial cannot read is refused too.
  if (!ParseSerial(Option(options, "threshold"), value) || value < 1 || value > keyCount) {
    err << "--threshold must be a number from 1 to the number of keys (" << keyCount << ")\n";
    return false;
  }
  if (!ParseSerial(Option(options, "days", std::to_string(kDefaultRootDays)), days) || days < 1 ||
      days > kMaxRootDays) {
    err << "--days must be a number of days from 1 to " << kMaxRootDays << "\n";
    return false;
  }
  threshold = static_cast<std::size_t>(value);
  CalendarDay today;
  ParseCalendarDay(TodayUtc(), today);
  expires = AddDays(today, static_cast<int>(days));
  return true;
}

// The public keys of `option`, each once, each a point launchers import.
bool ReadPublicKeys(const Options& options, const char* option, std::vector<EcPoint>& keys, std::ostream& err) {
  for (const std::string& path : AllOptions(options, option)) {
    std::string pem;
    EcPoint key{};
    // Each file must be readable within the size cap, hold a PEM public key and give a point on
    // P-256.
    if (!ReadWholeFile(path, pem, kMaxPublicKeyBytes) || !PublicKeyFromPem(pem, key) || !IsPointOnP256(key)) {
      err << path << " holds no P-256 public key in PEM (uncompressed, on the curve)\n";
      return false;
    }
    // Duplicates are caught by comparing points, so the same key in two different files is refused
    // too.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      err << path << " is a key given already: a root holds each key once\n";
      return false;
    }
    keys.push_back(key);
  }
  if (keys.empty() || keys.size() > kMaxRootKeys) {
    err << "a root holds 1 to " << kMaxRootKeys << " keys (--" << option << " PUB.pem, once for each)\n";
    return false;
  }
  return true;
}

// Writes a root file that is not there yet, readable by all (it is published).
bool WriteNewRoot(const std::string& path, const std::string& text, std::ostream& err) {
  std::error_code ec;
  // Parent folders are made first, so a new site's root folder need not exist beforehand.
  fs::create_directories(fs::path(path).parent_path(), ec);
  // symlink_status counts even a dangling link at the path as existing, so nothing is ever written
  // through it.
  if (fs::exists(fs::symlink_status(path, ec))) {
    err << path << " exists already: a published root is never replaced\n";
    return false;
  }
  if (!ReplaceFile(path, text)) {
    err << "cannot write " << path << "\n";
    return false;
  }
  ::chmod(path.c_str(), 0644);
  return true;
}

void ListKeys(const std::vector<EcPoint>& keys, std::ostream& out) {
  for (std::size_t i = 0; i < keys.size(); ++i) out << "  key " << KeyFingerprint(keys[i]) << "...\n";
}

}  // namespace

int RunRootInit(const Options& options, std::ostream& out, std::ostream& err) {
  if (!OnlyKnownOptions(options, {"site", "key", "threshold", "days"}, err, {"key"}) ||
      !RequiredOptions(options, {"site", "key", "threshold"}, err)) {
    return 2;
  }
  std::vector<EcPoint> keys;
  std::size_t threshold = 0;
  CalendarDay expires;
  if (!ReadPublicKeys(options, "key", keys, err) || !ReadRootTerms(options, keys.size(), threshold, expires, err)) {
    return 2;
  }
  const std::string site = Option(options, "site");
  std::error_code ec;
  const fs::path folder = JoinPath(site, kRootFolder);
  // A missing or empty root folder is accepted; any entry in it means roots exist, and rotate must
  // be used instead.
  if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
    err << folder.string() << " holds roots already: the next one is made with tarnpublish root rotate\n";
    return 1;
  }
  const std::string text = FormatRootBody(1, expires, threshold, keys);
  Root check;
  const char* why = "";
  // The text is parsed back before writing, so a root the parser would refuse is never published.
  if (!ParseRoot(text, check, why)) {
    err << "the root would not read back: " << why << "\n";
    return 1;
  }
  const std::string path = JoinPath(folder.string(), "1");
  if (!WriteNewRoot(path, text, err)) return 1;
  out << "root 1: " << path << ", lists need " << threshold << " of these " << keys.size() << " keys, until "
      << FormatCalendarDay(expires) << "\n";
  ListKeys(keys, out);
  if (threshold == 1 && keys.size() > 1) {
    out << "note: threshold 1: any one of these keys alone signs lists (and the next root)\n";
  }
  // Launchers are pointed at the absolute, normalized path of root 1.
  out << "build launchers with -DLOGINTARN_LIST_ROOT=" << fs::absolute(path, ec).lexically_normal().string()
      << " and publish " << folder.string() << "/ beside the list\n";
  return 0;
}

int RunRootRotate(const Options& options, std::ostream& out, std::ostream& err) {
  if (!OnlyKnownOptions(options,
                        {"site", "key", "new-key", "threshold", "days", "journal", "new-journal", "passphrase-file",
                         "passphrase-env"},
                        err, {"key", "new-key", "passphrase-file", "passphrase-env"}) ||
      !RequiredOptions(options, {"site", "key", "new-key", "threshold"}, err)) {
    return 2;
  }
  std::vector<EcPoint> newKeys;
  std::size_t threshold = 0;
  CalendarDay expires;
  if (!ReadPublicKeys(options, "new-key", newKeys, err) ||
      !ReadRootTerms(options, newKeys.size(), threshold, expires, err)) {
    return 2;
  }
  const std::string site = Option(options, "site");
  SiteChain chain;
  // False with no fault means there is no root folder; a fault, whether ReadSiteChain returned
  // false or true, stops the command before anything is written.
  if (!ReadSiteChain(site, chain)) {
    err << (chain.fault.empty() ? site + " has no root folder: make the first root with tarnpublish root init"
                                : chain.fault)
        << "\n";
    return 1;
  }
  if (!chain.fault.empty()) {
    err << "the site's chain of roots is broken: " << chain.fault << "; nothing written\n";
    return 1;
  }
  std::vector<NamedKey> keys;
  if (!LoadSigningKeys(options, {"key"}, keys, err)) return 1;
  const Root& current = chain.Newest();
  Root next;
  // The next root follows the newest: after root 3 comes root 4, with the given terms and keys.
  next.version = current.version + 1;
  next.expires = expires;
  next.threshold = threshold;
  next.keys = newKeys;
  next.body = FormatRootBody(next.version, expires, threshold, newKeys);
  std::vector<EcPoint> signedBy;
  std::size_t oldSigners = 0, newSigners = 0;
  for (const NamedKey& key : keys) {
    // A key may belong to both roots and then counts toward both thresholds; a key of neither root
    // is refused.
    const bool old = HoldsKey(current, key.point), own = HoldsKey(next, key.point);
    if (!old && !own) {
      err << key.path << " (key " << KeyFingerprint(key.point) << "...) is a key of neither root " << current.version
          << " nor the new root; nothing written\n";
      return 1;
    }
    // A key given twice is refused, so one key cannot count twice.
    if (std::find(signedBy.begin(), signedBy.end(), key.point) != signedBy.end()) {
      err << key.path << " is a key given already; nothing written\n";
      return 1;
    }
    signedBy.push_back(key.point);
    oldSigners += old ? 1 : 0;
    newSigners += own ? 1 : 0;
    SignatureLine line;
    line.key = key.point;
    std::string error;
    // Each key signs the new body alone, and its signature line names the key's point.
    if (!key.key->Sign(next.body, line.der, error)) {
      err << error << "; nothing written\n";
      return 1;
    }
    next.signatures.push_back(line);
  }
  // Both thresholds must be met. With the current root needing 2 of its 3 keys and the new one 1
  // of 2, two old keys plus one new key pass, and so do two keys held by both roots.
  if (oldSigners < current.threshold || newSigners < threshold) {
    err << "root " << next.version << " must be signed by " << current.threshold << " of the " << current.keys.size()
        << " keys of root " << current.version << " (" << oldSigners << " given) and by " << threshold << " of its own "
        << newKeys.size() << " (" << newSigners << " given); nothing written\n";
    return 1;
  }
  const std::string text = FormatRoot(next);
  // What launchers will check, checked the launchers' way before it is written.
  LibcryptoVerifier verifier;
  Root checked;
  const char* why = "";
  // The new text is checked against the current root as a step of the chain, so a root that
  // CheckRootStep refuses is never written.
  RootStep step = CheckRootStep(current, text, verifier, checked, &why);
  if (step != RootStep::Accepted) {
    err << "the new root would not be taken: " << RootStepName(step) << "; nothing written\n";
    return 1;
  }

  SigningTrust trust;
  trust.rooted = true;
  // trust carries the site's chain and the signing points to OpenBoundJournal.
  trust.chain = chain.ForJournal();
  trust.signers = signedBy;
  // By default the journal sits beside the first --key file, at its path plus kJournalSuffix.
  const std::string journalPath = Option(options, "journal", keys.front().path + kJournalSuffix);
  std::string error, bindings;
  JournalFile journal;
  if (!OpenBoundJournal(journalPath, !Option(options, "new-journal").empty(), trust, journal, bindings, err)) return 1;
  const std::string path = RootSource(site, false).PathOf(next.version);
  // The root's number and the SHA-256 of its text are appended to the journal before the file is
  // written, so a root is written only once its binding is recorded.
  bindings += FormatRootBinding({next.version, Sha256Hex(Sha256Of(text))});
  if (!journal.AppendBindings(bindings, error)) {
    err << error << "; nothing written\n";
    return 1;
  }
  // WriteNewRoot refuses a path that is already there, so an existing root of this number is never
  // replaced.
  if (!WriteNewRoot(path, text, err)) return 1;
  out << "root " << next.version << ": " << path << ", lists need " << threshold << " of these " << newKeys.size()
      << " keys, until " << FormatCalendarDay(expires) << "; signed by " << oldSigners << " key(s) of root "
      << current.version << " and " << newSigners << " of its own; journal " << journalPath << "\n";
  ListKeys(newKeys, out);
  out << "publish " << path << " (with the other roots) before the next list, then sign lists with the new keys\n";
  return 0;
}
