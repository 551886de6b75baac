#pragma once

#include <cstddef>
#include <string>
#include <vector>

class UpdateListText;

// Where the list and the packages may come from besides the operator's own download server:
// the other download servers the launcher was built with, and the mirrors the signed list
// names. Each is a full copy of the operator's server: a file has the same path on every one.

// Where every download server publishes the list, below its address.
constexpr char kListPathOnServer[] = "/UpdataAll/Updata_Brannock/list.txt";
// The optional section of mirrors: keys "0", "1", ..., each a server's address, in the
// operator's order of preference.
constexpr char kMirrorsSection[] = "Mirrors";
// Sources of one package at most: its own address and this many copies; more are not read.
constexpr std::size_t kMaxPackageCopies = 15;

// The list addresses of the launcher's setting: one per download server, separated by ";",
// the operator's own first. Blanks around each are dropped, empty ones skipped.
std::vector<std::string> SplitListAddresses(const std::string& setting);

// "http://" or "https://" (either case) and a host: an address a copy may have.
bool IsServerAddress(const std::string& address);

// The address of the download server a list address belongs to: what comes before the path
// every server publishes its list at, when the address ends so; else "scheme://host[:port]".
std::string DownloadServerOf(const std::string& listAddress);

// The mirrors of a list's [Mirrors] section, in its order: numbered as every numbered section
// is (the first missing or empty key ends it); addresses that are no server's are skipped, a
// trailing "/" is dropped, and a mirror named twice counts once.
std::vector<std::string> ReadMirrors(const UpdateListText& list);

// The player's own folder of packages in the game directory (filled from a USB stick, a LAN
// share or another player's copy): a package lies there under the file name of its address.
constexpr char kLocalPackagesFolder[] = "Packages";

// The operator's server and its copies.
struct PackageSources {
  // The first download server: the address the list's packages begin with.
  std::string origin;
  // The list's mirrors, then the other download servers: where else a package is.
  std::vector<std::string> copies;
  // The player's folder of packages, ending in "\" (empty: none). Only packages the list gives
  // a hash for are taken from it.
  std::string localFolder;
};

// The sources of a run: the download servers of the launcher's list addresses and the
// mirrors of the accepted list. Copies equal to the origin or to an earlier copy count once.
PackageSources SourcesOf(const std::vector<std::string>& listAddresses, const std::vector<std::string>& mirrors);

// The addresses a package can be fetched at, in order of preference: its own, then, when it
// begins with the origin (followed by "/"), the same with that beginning replaced by each copy.
// Scheme and host compare without regard to case; the path as written.
std::vector<std::string> PackageAddresses(const std::string& url, const PackageSources& sources);
