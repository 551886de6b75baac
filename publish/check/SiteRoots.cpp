/*
 * Reads a site's numbered root files, from a folder or over HTTP, and follows them one version at
 * a time. RootSource builds its base address once, in the constructor, and both Read and PathOf
 * append the decimal version to it. FollowRoots keeps asking for the version after the newest
 * accepted root and holds each one to CheckRootStep against the root before it. It stops quietly
 * when the next root is missing, and with a fault when a root cannot be read or fails its check.
 * ReadSiteChain starts that walk from the folder's root/1, and ForJournal reduces the chain to
 * version and hash pairs.
 */
#include "publish/check/SiteRoots.h"

#include <filesystem>

#include "launcher/update/list/SignatureFormats.h"
#include "publish/check/HttpGet.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"

namespace fs = std::filesystem;

std::vector<JournalRoot> SiteChain::ForJournal() const {
  std::vector<JournalRoot> lines;
  for (const SiteRoot& root : roots) lines.push_back({root.root.version, root.sha256});
  return lines;
}

RootSource::RootSource(const std::string& siteFolderOrListUrl, bool isUrl, const std::string& caFile)
    : isUrl_(isUrl), caFile_(caFile) {
  if (isUrl) {
    // Keeps the list address up to and including its last slash, so a list at ".../dl/list.txt"
    // gives ".../dl/" followed by the root folder and a slash.
    base_ = siteFolderOrListUrl.substr(0, siteFolderOrListUrl.rfind('/') + 1) + kRootFolder + "/";
  } else {
    // Joining an empty name leaves the base ending in a separator, so PathOf can append the bare
    // version number.
    base_ = JoinPath(JoinPath(siteFolderOrListUrl, kRootFolder), "");
  }
}

std::string RootSource::PathOf(std::uint64_t version) const { return base_ + std::to_string(version); }

bool RootSource::Read(std::uint64_t version, std::string& bytes, bool& missing, std::string& error) const {
  missing = false;
  const std::string address = PathOf(version);
  if (isUrl_) {
    int status = 0;
    // Only a 404 or 410 answer means the site has no such root. Any other failure leaves `missing`
    // false, so the caller records `error` as a fault.
    if (HttpGet(address, kMaxRootFileBytes, bytes, error, caFile_, &status)) return true;
    missing = status == 404 || status == 410;
    return false;
  }
  std::error_code ec;
  // exists() with an error code returns false when it cannot tell, so such a path is also treated
  // as a missing root.
  if (!fs::exists(address, ec)) {
    missing = true;
    return false;
  }
  // A directory, an unreadable file or one over kMaxRootFileBytes is an error, not a missing root.
  if (!fs::is_regular_file(address, ec) || !ReadWholeFile(address, bytes, kMaxRootFileBytes)) {
    error = "cannot read " + address + " (or it is over the 64 KiB launchers read)";
    return false;
  }
  return true;
}

SiteChain FollowRoots(const Root& start, const std::string& startSha256, const RootSource& source) {
  SiteChain chain;
  chain.roots.push_back({start, startSha256});
  LibcryptoVerifier verifier;
  // Leaves only by return. Starting from version 1, it reads 2, 3 and so on: if 4 is absent, the
  // chain holds three roots and no fault.
  for (;;) {
    // Taken again on each pass, because the push_back below may reallocate `roots` and leave an
    // older reference dangling.
    const Root& current = chain.roots.back().root;
    const std::uint64_t version = current.version + 1;
    std::string bytes, error;
    bool missing = false;
    if (!source.Read(version, bytes, missing, error)) {
      if (!missing) chain.fault = "root " + std::to_string(version) + ": " + error;
      return chain;
    }
    Root next;
    const char* why = "";
    RootStep step = CheckRootStep(current, bytes, verifier, next, &why);
    if (step != RootStep::Accepted) {
      // `why` is added only for Malformed; for other steps it is not appended.
      chain.fault = source.PathOf(version) + ": " + RootStepName(step) +
                    (step == RootStep::Malformed ? std::string(" (") + why + ")" : std::string());
      return chain;
    }
    // The hash covers the exact bytes read, as journals record them.
    chain.roots.push_back({next, Sha256Hex(Sha256Of(bytes))});
  }
}

bool ReadSiteChain(const std::string& siteFolder, SiteChain& chain) {
  // Reset first, so every false return leaves no roots from an earlier call.
  chain = SiteChain();
  std::error_code ec;
  if (!fs::exists(JoinPath(siteFolder, kRootFolder), ec)) return false;
  RootSource source(siteFolder, false);
  std::string bytes, error;
  bool missing = false;
  if (!source.Read(1, bytes, missing, error)) {
    chain.fault = missing ? source.PathOf(1) + " is missing: the site's chain of roots begins with root 1" : error;
    return false;
  }
  Root first;
  const char* why = "";
  if (!ParseRoot(bytes, first, why) || first.version != 1) {
    // When parsing succeeded but the version is not 1, `why` is still empty, so the fixed text
    // names the problem.
    chain.fault = source.PathOf(1) + ": " + (first.version != 1 && *why == '\0' ? "not version 1" : why);
    return false;
  }
  chain = FollowRoots(first, Sha256Hex(Sha256Of(bytes)), source);
  return true;
}
