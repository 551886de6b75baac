/*
 * Groups download addresses by server and picks the address a request should use. SourceKeyOf
 * reduces an address to a lower-cased scheme and host with an explicit port. SourceBoard keeps one
 * entry per key: open connections, averaged speed, failures and its first fault. FileSources maps
 * one file's address list onto those entries, with an idle-request count per address. Request
 * outcomes come in through RecordRequestEnd. ChooseAddress, ChooseSwitch, ChooseRace and
 * ConnectionStalled read the board to pick a first address, a faster one to move to, or one to
 * race beside a slow connection, and to judge a silent one. Register must run first, because the
 * choosers index file.sources and idleRequests by address.
 */
#include "launcher/update/transfer/SourceBoard.h"

#include <algorithm>

namespace {

// ASCII only, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How good a source looks for a new request, best first: measured ones that are not slow, by
// speed; one nobody measured that serves nothing (trying it measures it); unmeasured ones
// already serving; slow ones last.
struct Rank {
  int tier;
  double speed;
  int connections;
  int address;

  bool Before(const Rank& other) const {
    // Ordered by lower tier, then higher speed, then fewer connections, then lower address. Two
    // distinct addresses are therefore never equal, and a choice is always decided.
    if (tier != other.tier) return tier < other.tier;
    if (speed != other.speed) return speed > other.speed;
    if (connections != other.connections) return connections < other.connections;
    return address < other.address;
  }
};

Rank RankOf(const SourceBoard& board, const FileSources& file, int address) {
  const int source = file.sources[address];
  Rank rank{0, 0, board.Connections(source), address};
  double speed = 0;
  if (!board.Speed(source, speed)) {
    // A source measured at 200 KB/s against a slow line of 100 KB/s is tier 0. One unmeasured with
    // no connections is tier 1, one unmeasured with a connection is tier 2, and one measured at 50
    // KB/s is tier 3.
    rank.tier = rank.connections == 0 ? 1 : 2;
  } else {
    rank.tier = speed >= board.SlowBelow() ? 0 : 3;
    rank.speed = speed;
  }
  return rank;
}

bool HasRoom(const SourceBoard& board, int source) {
  return board.Connections(source) < SourceRules::kConnectionsPerSource;
}

// The best address that `allowed` lets through; -1 when none does.
template <typename Allowed>
int Best(const SourceBoard& board, const FileSources& file, Allowed allowed) {
  int best = -1;
  Rank bestRank{};
  for (int address = 0; address < static_cast<int>(file.sources.size()); ++address) {
    if (!allowed(address)) continue;
    Rank rank = RankOf(board, file, address);
    // The first allowed address is always taken; later ones replace it only when ranked strictly
    // before it.
    if (best < 0 || rank.Before(bestRank)) {
      best = address;
      bestRank = rank;
    }
  }
  return best;
}

}  // namespace

std::string SourceKeyOf(const std::string& address) {
  std::size_t schemeEnd = address.find("://");
  // An address without "://" is its own key.
  if (schemeEnd == std::string::npos) return address;
  std::string scheme;
  for (std::size_t i = 0; i < schemeEnd; ++i) scheme += Lower(address[i]);
  std::size_t start = schemeEnd + 3;
  std::size_t end = address.find_first_of("/?#", start);
  std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // A user name and password do not make another server.
  std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  std::string host;
  for (char c : authority) host += Lower(c);
  // The default port is the same server as no port.
  std::size_t colon = host.rfind(':');
  // A ']' after the last ':' means that colon lies inside a bracketed IPv6 host, not before a
  // port. "[::1]" gets ":80", while "[::1]:8080" keeps its port. Any scheme other than https gets
  // 80.
  bool bracketed = host.find(']') != std::string::npos && host.rfind(']') > colon;
  if (colon == std::string::npos || bracketed) host += scheme == "https" ? ":443" : ":80";
  return scheme + "://" + host;
}

const char* SourceFaultName(SourceFault fault) {
  switch (fault) {
    case SourceFault::None:
      return "none";
    case SourceFault::HtmlPage:
      return "an HTML page";
    case SourceFault::WrongSize:
      return "a file of the wrong size";
    case SourceFault::WrongBytes:
      return "bytes that fail the hash";
    case SourceFault::Failures:
      return "failed twice";
  }
  return "?";
}

int SourceBoard::SourceOf(const std::string& address) {
  std::string key = SourceKeyOf(address);
  // A linear search. New keys are only appended, so index numbers handed out earlier stay valid.
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].key == key) return static_cast<int>(i);
  }
  Source source;
  source.key = key;
  sources_.push_back(source);
  return static_cast<int>(sources_.size() - 1);
}

void SourceBoard::ConnectionBegan(int source) { ++sources_[source].connections; }

void SourceBoard::ConnectionEnded(int source) {
  if (sources_[source].connections > 0) --sources_[source].connections;
}

void SourceBoard::Measured(int source, double bytesPerSecond) {
  Source& s = sources_[source];
  // Half the last figure and half the new: one connection's hiccup does not swing it.
  s.speed = s.measured ? (s.speed + bytesPerSecond) / 2 : bytesPerSecond;
  s.measured = true;
}

bool SourceBoard::Speed(int source, double& bytesPerSecond) const {
  if (!sources_[source].measured) return false;
  bytesPerSecond = sources_[source].speed;
  return true;
}

double SourceBoard::BestSpeed() const {
  double best = 0;
  for (const Source& s : sources_) {
    // Faulted sources are left out, so a fast but bad server cannot raise the slow line.
    if (s.measured && s.fault == SourceFault::None && s.speed > best) best = s.speed;
  }
  return best;
}

double SourceBoard::SlowBelow() const {
  double quarter = BestSpeed() / SourceRules::kSlowFraction;
  // The best speed divided by kSlowFraction, but never below the floor; with nothing measured the
  // floor alone applies.
  return quarter > SourceRules::kSlowFloorBytesPerSecond ? quarter : SourceRules::kSlowFloorBytesPerSecond;
}

void SourceBoard::Faulted(int source, SourceFault fault) {
  // Only the first fault is kept; later ones do not overwrite it.
  if (sources_[source].fault == SourceFault::None) sources_[source].fault = fault;
}

void SourceBoard::Failed(int source) {
  // Every failure counts. On reaching kFailuresToDemote the source is faulted with Failures,
  // unless it already had a fault.
  if (++sources_[source].failures >= SourceRules::kFailuresToDemote) Faulted(source, SourceFault::Failures);
}

void FileSources::Register(SourceBoard& board, const std::vector<std::string>& addresses) {
  sources.clear();
  for (const std::string& address : addresses) sources.push_back(board.SourceOf(address));
  // Idle counts restart at zero. Two addresses on one server share one source index.
  idleRequests.assign(sources.size(), 0);
}

void FileSources::RequestWasted(int address, bool missing) {
  if (address < 0 || address >= static_cast<int>(idleRequests.size())) return;
  // A missing file jumps straight to the limit, so AddressUsable rejects the address at once; a
  // wasted request adds one.
  idleRequests[address] = missing ? SourceRules::kIdleRequestsPerFile : idleRequests[address] + 1;
}

void RecordRequestEnd(SourceBoard& board, FileSources& file, int address, RequestEnd end, SourceFault fault) {
  if (address < 0 || address >= static_cast<int>(file.sources.size())) return;
  const int source = file.sources[address];
  switch (end) {
    case RequestEnd::Delivered:
    case RequestEnd::Neutral:
    case RequestEnd::Progressed:
      break;
    case RequestEnd::Wasted:
      board.Failed(source);
      file.RequestWasted(address, false);
      break;
    case RequestEnd::Missing:
      board.Failed(source);
      file.RequestWasted(address, true);
      break;
    case RequestEnd::Faulted:
      // A Faulted end with no fault given is recorded as Failures. Delivered, Neutral and
      // Progressed change nothing.
      board.Faulted(source, fault == SourceFault::None ? SourceFault::Failures : fault);
      file.RequestWasted(address, true);
      break;
  }
}

bool AddressUsable(const SourceBoard& board, const FileSources& file, int address) {
  if (address < 0 || address >= static_cast<int>(file.sources.size())) return false;
  // Both a server-wide demotion and this file's idle limit rule an address out.
  return !board.Demoted(file.sources[address]) && file.idleRequests[address] < SourceRules::kIdleRequestsPerFile;
}

int ChooseAddress(const SourceBoard& board, const FileSources& file, const std::vector<int>& avoid) {
  auto avoided = [&](int address) { return std::find(avoid.begin(), avoid.end(), address) != avoid.end(); };
  // Until the file is hashed, the address whose validator the kept part holds comes first.
  if (!file.hashed && file.partAddress >= 0 && !avoided(file.partAddress) &&
      AddressUsable(board, file, file.partAddress)) {
    return file.partAddress;
  }
  auto usable = [&](int address) { return !avoided(address) && AddressUsable(board, file, address); };
  int choice = Best(board, file, [&](int address) { return usable(address) && HasRoom(board, file.sources[address]); });
  // When no address has room, the best usable one is taken anyway.
  if (choice < 0) choice = Best(board, file, usable);
  if (choice >= 0) return choice;
  // Last resort: address 0, even when it is unusable, unless it is avoided or the file has no
  // addresses.
  return avoided(0) || file.sources.empty() ? -1 : 0;
}

int ChooseSwitch(const SourceBoard& board, const FileSources& file, int address, std::uint64_t ageMs,
                 double recentBytesPerSecond) {
  if (!file.hashed || address < 0 || address >= static_cast<int>(file.sources.size())) return -1;
  // A switch needs a hashed file and a connection that is old enough and below the slow line.
  if (ageMs < SourceRules::kSwitchAfterMs || recentBytesPerSecond >= board.SlowBelow()) return -1;
  const int slowSource = file.sources[address];
  // With a recent 10 KB/s, a candidate must be measured at no less than 10 times kSlowFraction
  // KB/s, and also be on another server, usable, with room, and not slow.
  const double enough = recentBytesPerSecond * SourceRules::kSlowFraction;
  return Best(board, file, [&](int other) {
    const int source = file.sources[other];
    double speed = 0;
    return source != slowSource && AddressUsable(board, file, other) && HasRoom(board, source) &&
           board.Speed(source, speed) && speed >= enough && speed >= board.SlowBelow();
  });
}

bool ConnectionSlow(const SourceBoard& board, std::uint64_t ageMs, double recentBytesPerSecond) {
  return ageMs >= SourceRules::kRaceAfterMs && recentBytesPerSecond < board.SlowBelow();
}

int ChooseRace(const SourceBoard& board, const FileSources& file, int address, std::uint64_t ageMs,
               double recentBytesPerSecond) {
  if (address < 0 || address >= static_cast<int>(file.sources.size())) return -1;
  if (!ConnectionSlow(board, ageMs, recentBytesPerSecond)) return -1;
  const int slowSource = file.sources[address];
  return Best(board, file, [&](int other) {
    const int source = file.sources[other];
    if (source == slowSource || !AddressUsable(board, file, other) || !HasRoom(board, source)) return false;
    double speed = 0;
    // Unlike a switch, a race may try an unmeasured server, since trying it measures it.
    return !board.Speed(source, speed) || speed >= board.SlowBelow();
  });
}

bool ConnectionStalled(const SourceBoard& board, const FileSources& file, int address, std::uint64_t silentMs) {
  if (silentMs < SourceRules::kStallMs || address < 0 || address >= static_cast<int>(file.sources.size())) {
    return false;
  }
  for (int other = 0; other < static_cast<int>(file.sources.size()); ++other) {
    // A silent connection counts as stalled only when another server offers a usable address for
    // the file.
    if (file.sources[other] != file.sources[address] && AddressUsable(board, file, other)) return true;
  }
  return false;
}
