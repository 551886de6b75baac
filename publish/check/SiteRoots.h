#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/RootFile.h"
#include "publish/keys/Journal.h"

// The chain of roots a site publishes beside its list: "root/1", "root/2", ... under the
// list's folder, followed as a launcher follows it, from a site folder or from the server.

struct SiteRoot {
  Root root;
  std::string sha256;  // of the whole file, as journals record it
};

struct SiteChain {
  std::vector<SiteRoot> roots;  // every root taken, the starting one first
  // Why the chain stops before its end (a root that fails its check, one that cannot be
  // read); empty when it ends where the site has no next root.
  std::string fault;
  const Root& Newest() const { return roots.back().root; }
  std::vector<JournalRoot> ForJournal() const;
};

// Where a site's roots are: a folder, or the http:// address of the list's folder, with the
// root folder's name under it.
class RootSource {
 public:
  // From a site folder, or (`isUrl`) from the list's address on the server.
  RootSource(const std::string& siteFolderOrListUrl, bool isUrl, const std::string& caFile = std::string());
  // Root `version`: true with its bytes; false with `missing` when the site has none (no
  // file, or 404/410 from the server), false with `error` when it could not be read.
  bool Read(std::uint64_t version, std::string& bytes, bool& missing, std::string& error) const;
  // The file of root `version` in a site folder.
  std::string PathOf(std::uint64_t version) const;

 private:
  std::string base_;
  bool isUrl_;
  std::string caFile_;
};

// Follows the chain from `start` (taken as it is: the root launchers were built with) through
// every next root the site has, each step held to the launcher's rules.
SiteChain FollowRoots(const Root& start, const std::string& startSha256, const RootSource& source);

// A site folder's own chain, from its root/1. False when the site has no root folder at all
// (`fault` empty: a site of one key) or when its root/1 cannot be read (`fault` says why).
bool ReadSiteChain(const std::string& siteFolder, SiteChain& chain);
