/*
 * Checks that a mirror serves the same list and package bytes as the origin, judging each answer
 * as a launcher would. ListPublishedFiles walks the update list's Stage0, Patch, patch-offer and
 * launcher sections. For each file it records the address, size and SHA-256, taken from the list's
 * hashes or from the reference's own copy. CheckMirror then fetches the list, its signature and
 * each recorded file from one mirror through a MirrorFetch. MirrorFetch streams each body into a
 * hash and records faults, bytes and seconds in the caller's MirrorReport.
 */
#include "publish/check/MirrorCheck.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/HtmlAnswer.h"
#include "publish/check/HttpGet.h"
#include "publish/keys/Signing.h"

namespace {

// Enough of a body's beginning to tell an HTML page.
constexpr std::size_t kHeadBytes = 512;

// The size and digest a copy of a package must have.
void AddPublished(const std::string& what, const std::string& url, std::int64_t size, const std::string& hashText,
                  PackageSource& reference, std::vector<PublishedFile>& files, std::vector<std::string>& faults) {
  // A patch the Patch and Patches sections both offer is one file, fetched once.
  for (const PublishedFile& added : files) {
    // Duplicates are matched by exact url, so the first entry's label and size are the ones kept.
    if (added.url == url) return;
  }
  PublishedFile file;
  file.what = what;
  file.url = url;
  // The list alone is used only when its hash is checked and its size is positive; otherwise the
  // reference's copy decides.
  if (DecidePackageFetch(true, hashText, file.sha256) == PackageFetch::Checked && size > 0) {
    file.size = static_cast<std::uint64_t>(size);
    files.push_back(file);
    return;
  }
  // No hash in the list: the reference's own copy says what the bytes are.
  PackageBytes bytes;
  std::string error;
  // A known size is demanded exactly; an unknown one (zero or negative) is read up to
  // kDefaultLauncherPackageLimit.
  const bool exact = size > 0;
  if (!reference.Read(url, exact ? static_cast<std::uint64_t>(size) : kDefaultLauncherPackageLimit, exact, bytes,
                      std::string(), error)) {
    // A file whose origin copy cannot be read is left out of files, so no mirror is checked for
    // it.
    faults.push_back(what + ": the origin's copy cannot be read, so mirrors cannot be held to it: " + error);
    return;
  }
  file.size = bytes.size;
  file.sha256 = bytes.sha256;
  files.push_back(file);
}

// One fetch from a mirror, judged as a launcher would judge the answer.
class MirrorFetch {
 public:
  // report and caFile are both held by reference and must outlive the fetch object.
  MirrorFetch(MirrorReport& report, const std::string& caFile) : report_(report), caFile_(caFile) {}

  void Fault(const std::string& what) { report_.faults.push_back(what); }

  // The body whole, when the answer is a file of at most `limit` bytes (exactly `exact` when
  // not 0); false with the fault reported.
  bool Fetch(const std::string& what, const std::string& url, std::uint64_t limit, std::uint64_t exact,
             Sha256Digest* digest, std::string* body) {
    HttpAnswerHead head;
    Sha256Stream hash;
    std::string first;
    std::string error;
    bool html = false;
    std::uint64_t received = 0;
    auto accept = [&](std::uint64_t length, std::string& reason) {
      // Refuses an HTML content type first, then a size differing from exact, then one over limit;
      // the html flag turns the first refusal into the HTML fault below.
      if (LooksLikeHtml(head.contentType, nullptr, 0)) {
        html = true;
        reason = "an HTML page";
        return false;
      }
      if (exact != 0 && length != exact) {
        reason = "wrong size: " + std::to_string(length) + " bytes, the origin's has " + std::to_string(exact);
        return false;
      }
      if (length > limit) {
        reason = std::to_string(length) + " bytes, more than the " + std::to_string(limit) + " launchers read";
        return false;
      }
      return true;
    };
    auto sink = [&](const char* data, std::size_t size) {
      // Up to 512 body bytes are kept for sniffing, even when body is null.
      if (first.size() < kHeadBytes) first.append(data, std::min(size, kHeadBytes - first.size()));
      // Sniffing happens on the first piece only; an HTML-looking start stops the transfer before
      // anything is counted or hashed.
      if (received == 0 && LooksLikeHtml(std::string(), first.data(), first.size())) {
        html = true;
        return false;
      }
      received += size;
      if (body != nullptr) body->append(data, size);
      return hash.Update(data, size);
    };
    const auto start = std::chrono::steady_clock::now();
    const bool fetched = HttpFetch(url, accept, sink, head, error, caFile_);
    // Bytes and time are added to the report whether or not the fetch succeeded.
    report_.bytes += received;
    report_.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A 200 answer whose type or first bytes look like HTML is reported as HTML even when the
    // transfer completed.
    if (html || (head.status == 200 && LooksLikeHtml(head.contentType, first.data(), first.size()))) {
      Fault(what + ": an HTML page answered with 200 (" + url + ")");
      return false;
    }
    if (!fetched) {
      // 404 and 410 are reported as missing, with the server's status line; any other failure
      // carries HttpFetch's error.
      if (head.status == 404 || head.status == 410) {
        Fault(what + ": missing (" + head.statusLine + ") at " + url);
      } else {
        Fault(what + ": " + error);
      }
      return false;
    }
    Sha256Digest got{};
    if (!hash.Finish(got)) {
      Fault(what + ": cannot hash what arrived");
      return false;
    }
    if (digest != nullptr) *digest = got;
    return true;
  }

 private:
  MirrorReport& report_;
  const std::string& caFile_;
};

// The list must equal the origin's bytes exactly. On a mismatch, a lower serial is named;
// otherwise the fault says only that the bytes differ. The signature is fetched only when the list
// matched and the origin has a signature.
void CheckList(const std::string& mirror, const OriginCopy& origin, MirrorFetch& fetch) {
  const std::string url = mirror + origin.listPath;
  std::string bytes;
  if (!fetch.Fetch("the list", url, kMaxListBytes, 0, nullptr, &bytes)) return;
  if (bytes != origin.listBytes) {
    ListInfo theirs = ReadListInfo(UpdateListText(bytes));
    ListInfo ours = ReadListInfo(UpdateListText(origin.listBytes));
    if (theirs.hasSerial && ours.hasSerial && theirs.serial < ours.serial) {
      fetch.Fault("stale list: serial " + std::to_string(theirs.serial) + ", the origin's is " +
                  std::to_string(ours.serial) + " (" + url + ")");
    } else {
      fetch.Fault("stale list: other bytes than the origin's" +
                  (theirs.hasSerial ? " (serial " + std::to_string(theirs.serial) + ")" : std::string()) + " (" + url +
                  ")");
    }
    return;
  }
  if (origin.signatureBytes.empty()) return;
  std::string signature;
  if (!fetch.Fetch("the list's signature", url + kSignatureSuffix, kMaxSignatureBytes, 0, nullptr, &signature)) return;
  if (signature != origin.signatureBytes) fetch.Fault("stale list: its signature is not the origin's (" + url + ")");
}

}  // namespace

void ListPublishedFiles(const UpdateListText& list, PackageSource& reference, std::vector<PublishedFile>& files,
                        std::vector<std::string>& faults) {
  // A section name that appears twice is handled once.
  std::set<std::string> seen;
  for (const std::string& section : list.SectionNames()) {
    if (!seen.insert(section).second) continue;
    std::string group;
    const ListSectionKind kind = SectionKindOf(section, group);
    if (kind == ListSectionKind::PatchOffers) {
      // Patch offers by entry and tags: launchers fetch them from mirrors as they fetch packages.
      const std::string hashes = PatchOffersSha256SectionName(group);
      const std::vector<std::string> values = list.NumberedValues(section);
      for (std::size_t k = 0; k < values.size(); ++k) {
        PatchOfferEntry offer;
        // Offers that do not split are skipped; an offer's hash key is its index k among the
        // numbered values.
        if (!SplitPatchOfferEntry(values[k], offer)) continue;
        AddPublished(section + " offer " + std::to_string(k), offer.url, offer.size,
                     list.Value(hashes, std::to_string(k)), reference, files, faults);
      }
      continue;
    }
    const bool stage0 = kind == ListSectionKind::Stage0;
    if (!stage0 && kind != ListSectionKind::Patch) continue;
    const std::string hashes = stage0 ? Sha256SectionName(group) : PatchSha256SectionName(group);
    // Patch keys are the numbers of the entries they patch; a gap ends neither.
    const std::size_t count = list.NumberedValues(stage0 ? section : Stage0SectionName(group)).size();
    for (std::size_t n = 0; n < count; ++n) {
      std::string value;
      Stage0Entry entry;
      if (!list.FindValue(section, std::to_string(n), value) || !SplitStage0Entry(value, entry)) continue;
      AddPublished(section + " entry " + std::to_string(n), entry.url, entry.size,
                   list.Value(hashes, std::to_string(n)), reference, files, faults);
    }
  }
  const std::string launcher = list.Value(kLauncherSection, "Url");
  // The launcher package is listed only when both Url and Ver are set. An empty or unparsable size
  // becomes 0, so its size and digest come from the reference's copy.
  if (!launcher.empty() && !list.Value(kLauncherSection, "Ver").empty()) {
    std::string sizeText = list.Value(kLauncherSection, kLauncherPackageSizeKey);
    std::uint64_t size = 0;
    if (!sizeText.empty() && !ParseLauncherPackageSize(sizeText, size)) size = 0;
    AddPublished("the launcher package", launcher, static_cast<std::int64_t>(size),
                 list.Value(kLauncherSection, kSha256Key), reference, files, faults);
  }
}

void CheckMirror(const std::string& mirror, const OriginCopy& origin, const std::vector<PublishedFile>& files,
                 const std::string& caFile, bool withList, MirrorReport& report) {
  MirrorFetch fetch(report, caFile);
  // List faults do not stop the file checks that follow.
  if (withList) CheckList(mirror, origin, fetch);
  PackageSources sources;
  sources.origin = origin.origin;
  sources.copies.push_back(mirror);
  for (const PublishedFile& file : files) {
    // The mirror's address is taken as the second entry.
    std::vector<std::string> addresses = PackageAddresses(file.url, sources);
    // Launchers fetch a package that is not below the origin from its own address only.
    if (addresses.size() < 2) continue;
    Sha256Digest digest{};
    // The origin's size serves as both the limit and the exact size; filesChecked counts only
    // fetches that completed and hashed.
    if (!fetch.Fetch(file.what, addresses[1], file.size, file.size, &digest, nullptr)) continue;
    ++report.filesChecked;
    if (digest != file.sha256) {
      fetch.Fault(file.what + ": other bytes than the origin's: SHA-256 differs (" + addresses[1] + ")");
    }
  }
}
