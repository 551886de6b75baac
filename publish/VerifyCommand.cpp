/*
 * Implements the verify command, checking a published list the way a launcher holding the public
 * key would. Site decides where bytes come from, a local folder or HTTP, and Checker reports
 * faults on `err` while counting packages that match. RunVerify validates the options, fetches the
 * list and its signature, asks the launcher's DecideList for a verdict, then checks every Stage0
 * entry and the launcher package against the list's sizes and hashes. Every fault is reported
 * before the exit code is chosen: 0 with none, 1 otherwise, 2 for a bad command line.
 */
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "publish/Commands.h"
#include "publish/HttpGet.h"
#include "publish/SiteFiles.h"
#include "publish/Signing.h"

namespace {

// A published site, read from its folder or from its server.
class Site {
 public:
  // With --site the list is that folder's --list file, list.txt by default, and the signature sits
  // beside it; otherwise --url is the list's address.
  explicit Site(const Options& options)
      : folder_(Option(options, "site")),
        listAddress_(folder_.empty() ? Option(options, "url")
                                     : JoinPath(folder_, Option(options, "list", kDefaultListName))) {}

  const std::string& ListAddress() const { return listAddress_; }

  bool FetchList(std::string& bytes, std::string& error) const { return Fetch(listAddress_, bytes, error); }
  bool FetchSignature(std::string& bytes, std::string& error) const {
    return Fetch(listAddress_ + kSignatureSuffix, bytes, error);
  }
  // A package as the launcher gets it: from its URL, or from the folder under the URL's
  // file name.
  bool FetchPackage(const std::string& url, std::string& bytes, std::string& error) const {
    // In folder mode the URL is reduced to the file name the launcher would store it under, so the
    // folder must hold packages under those names.
    if (folder_.empty()) return HttpGet(url, bytes, error);
    std::string name;
    if (!PackageFileName(url, name) || name.empty()) {
      error = url + " names no file";
      return false;
    }
    return Fetch(JoinPath(folder_, name), bytes, error);
  }

 private:
  bool Fetch(const std::string& address, std::string& bytes, std::string& error) const {
    if (folder_.empty()) return HttpGet(address, bytes, error);
    if (ReadWholeFile(address, bytes)) return true;
    error = "no file " + address;
    return false;
  }

  std::string folder_;
  std::string listAddress_;
};

// Counts faults and matched packages over one run; it only refers to the site and stream, which
// RunVerify keeps alive for its whole use.
struct Checker {
  const Site& site;
  std::ostream& err;
  int faults = 0;
  int checked = 0;

  void Fault(const std::string& what) {
    err << "FAULT: " << what << "\n";
    ++faults;
  }

  // What a launcher with the key does with one package: refuse it without a hash, else
  // fetch it and hold it to the list's size (when given) and hash.
  void Package(const std::string& what, const std::string& url, const std::string& hashText, bool checkSize,
               std::int64_t size) {
    Sha256Bytes expected{};
    // The hash is checked before any fetch, because a launcher with the key refuses a package
    // without one.
    if (DecidePackageFetch(true, hashText, expected) == PackageFetch::Refused) {
      Fault(what + ": no SHA-256 in the list (or not 64 hex digits); a launcher with the key does not fetch it");
      return;
    }
    std::string name;
    if (!PackageFileName(url, name) || name.empty()) {
      Fault(what + ": \"" + url + "\" names no file the launcher could store");
      return;
    }
    std::string bytes, error;
    if (!site.FetchPackage(url, bytes, error)) {
      Fault(what + ": " + error);
      return;
    }
    // The size test runs only for Stage0 entries; the launcher package passes checkSize false.
    if (checkSize && bytes.size() != static_cast<std::size_t>(size)) {
      Fault(what + ": " + std::to_string(bytes.size()) + " bytes, the list says " + std::to_string(size));
      return;
    }
    if (Sha256Of(bytes) != expected) {
      Fault(what + ": SHA-256 differs from the list's");
      return;
    }
    ++checked;
  }
};

bool StartsWithIgnoreCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCaseMultiByte(text.substr(0, prefix.size()), prefix);
}

}  // namespace

int RunVerify(const Options& options, std::ostream& out, std::ostream& err) {
  // Equal empty() results mean both --site and --url or neither were given, and either is refused.
  if (Option(options, "key").empty() || Option(options, "site").empty() == Option(options, "url").empty()) {
    err << "verify needs --key and one of --site or --url\n";
    return 2;
  }
  std::string pem;
  EcPoint key{};
  if (!ReadWholeFile(Option(options, "key"), pem) || !PublicKeyFromPem(pem, key)) {
    err << Option(options, "key") << " holds no P-256 public key in PEM\n";
    return 2;
  }
  std::uint64_t recordedSerial = 0;
  const bool hasRecordedSerial = !Option(options, "serial").empty();
  CalendarDay today;
  // --serial is optional; --today defaults to the current UTC day, so expiry can be checked as of
  // another date.
  if ((hasRecordedSerial && !ParseSerial(Option(options, "serial"), recordedSerial)) ||
      !ParseCalendarDay(Option(options, "today", TodayUtc()), today)) {
    err << "--serial takes a decimal number, --today a date YYYY-MM-DD\n";
    return 2;
  }

  Site site(options);
  Checker check{site, err};
  std::string listBytes, signature, error;
  // A list that cannot be fetched ends the run at once with code 1, since nothing else can be
  // checked.
  if (!site.FetchList(listBytes, error)) {
    check.Fault(error);
    return 1;
  }
  SignatureCheck signatureCheck = SignatureCheck::Missing;
  // A failed signature fetch leaves Missing and its reason in `error`, which the Unsigned message
  // quotes.
  if (site.FetchSignature(signature, error)) signatureCheck = CheckSignature(key, listBytes, signature);
  UpdateListText list(listBytes);
  ListInfo info = ReadListInfo(list);
  // The verdict only adds a fault; packages are still checked so one run reports every problem.
  ListVerdict verdict = DecideList(true, signatureCheck, info, hasRecordedSerial, recordedSerial, today);
  switch (verdict) {
    case ListVerdict::Accepted:
      break;
    case ListVerdict::Unsigned:
      check.Fault("the list is unsigned: " + error);
      break;
    case ListVerdict::BadSignature:
      check.Fault(
          "the signature does not verify with this key: the list was changed after signing, or signed "
          "with another key");
      break;
    case ListVerdict::LowerSerial:
      check.Fault("serial " + std::to_string(info.serial) + " is lower than " + std::to_string(recordedSerial) +
                  ", which launchers have already accepted");
      break;
    case ListVerdict::Expired:
      check.Fault("the list expired on " + FormatCalendarDay(info.expires) + " (today is " + FormatCalendarDay(today) +
                  ")");
      break;
    default:
      check.Fault(std::string("[ListInfo]: ") + ListVerdictName(verdict));
      break;
  }

  for (const std::string& section : list.SectionNames()) {
    if (!StartsWithIgnoreCase(section, "Stage0_")) continue;
    // 7 is the length of "Stage0_"; the rest of the name selects the section holding the entries'
    // hashes, keyed by entry number.
    const std::string hashes = Sha256SectionName(section.substr(7));
    std::vector<std::string> values = list.NumberedValues(section);
    for (std::size_t n = 0; n < values.size(); ++n) {
      const std::string what = section + " entry " + std::to_string(n);
      Stage0Entry entry;
      // SplitStage0Entry runs first, so the first character is read only after it succeeded; an
      // entry starting with '|' has an empty tag and is refused.
      if (!SplitStage0Entry(values[n], entry) || values[n][0] == '|') {
        check.Fault(what + ": \"" + values[n] + "\" is not <tag>|<url>|<size>");
        continue;
      }
      check.Package(what, entry.url, list.Value(hashes, std::to_string(n)), true, entry.size);
    }
  }
  const std::string launcherUrl = list.Value(kLauncherSection, "Url");
  // The launcher package is checked only when the list names a URL for it.
  if (!launcherUrl.empty()) {
    check.Package("the launcher package", launcherUrl, list.Value(kLauncherSection, kSha256Key), false, 0);
  }

  // Any fault, from the verdict or a package, makes the exit code 1; the OK line is printed only
  // when there were none.
  if (check.faults > 0) {
    err << site.ListAddress() << ": " << check.faults << " fault(s); launchers with the key would not apply this\n";
    return 1;
  }
  out << site.ListAddress() << ": OK, serial " << info.serial << ", expires " << FormatCalendarDay(info.expires) << ", "
      << check.checked << " package(s) match\n";
  return 0;
}
