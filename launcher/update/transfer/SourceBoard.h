#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Downloads from several sources: every server a file can come from is measured while it
// serves, and every choice is made from what was measured. Decisions only; the worker asks
// and carries them out.
//
// - A file is fetched from the best source known: the fastest measured that is not slow, then
//   one nobody has tried yet and that serves nothing right now (so the first requests of a
//   batch spread over the sources and measure them), then the operator's order.
// - A connection of a file the list gives the hash of, slow for 2 s while another source
//   measured at least four times as fast has room, hands the rest of the file over to it: the
//   part goes on from there with a range, and nothing is fetched twice.
// - A connection that has delivered less than a quarter of the best source's speed, or less
//   than 16 KiB/s whatever the best, for 5 s, while another source is idle (usable, not slow
//   itself, with room for another connection), has the rest of its file fetched from that
//   source as well; the first to finish wins.
// - A connection that brought no byte for 10 s is ended when another source can serve.
// - A source that answered with an HTML page, a file of the wrong size or bytes that fail the
//   file's hash, or that failed twice without getting a file on, is demoted for the run: it is
//   asked only when no other source is left.
// - Requests per source and file that bring nothing are bounded; a file whose sources are all
//   demoted or spent is asked of its own address, at the queue's pace for retries.

struct SourceRules {
  // How long a connection has to stay slow before its file is raced.
  static constexpr std::uint64_t kRaceAfterMs = 5000;
  // How long a connection is measured before it may give its file over to a faster source.
  static constexpr std::uint64_t kSwitchAfterMs = 2000;
  // Slow is below a quarter of the best source's speed, and always below this.
  static constexpr int kSlowFraction = 4;
  static constexpr double kSlowFloorBytesPerSecond = 16 * 1024;
  // A connection silent this long is ended when another source can serve.
  static constexpr std::uint64_t kStallMs = 10000;
  // Failures without progress that demote a source.
  static constexpr int kFailuresToDemote = 2;
  // Requests per source and file that may end without getting the file on.
  static constexpr int kIdleRequestsPerFile = 3;
  // Connections one source serves at once for a batch.
  static constexpr int kConnectionsPerSource = 4;
};

// A source is one server, known by its address's scheme, host and port in lower case: mirrors
// on one host share its line and its faults.
std::string SourceKeyOf(const std::string& address);

// How an answer proved a source wrong.
enum class SourceFault {
  None,
  HtmlPage,    // an HTML page where a file was asked for
  WrongSize,   // a file of another size than the one declared
  WrongBytes,  // bytes that fail the file's hash
  Failures,    // failed twice without getting a file on
};
const char* SourceFaultName(SourceFault fault);

// What a batch has learnt of its sources. Not locked: its owner guards it.
class SourceBoard {
 public:
  // The source of an address: the same for every address of one server, added when new.
  int SourceOf(const std::string& address);
  int Count() const { return static_cast<int>(sources_.size()); }
  const std::string& Key(int source) const { return sources_[source].key; }

  // A connection to the source begins or ends.
  void ConnectionBegan(int source);
  void ConnectionEnded(int source);
  int Connections(int source) const { return sources_[source].connections; }

  // The speed one connection to the source delivered lately (bytes per second).
  void Measured(int source, double bytesPerSecond);
  // False while the source has not been measured.
  bool Speed(int source, double& bytesPerSecond) const;
  // The fastest measured source's speed, demoted ones left out; 0 while none is measured.
  double BestSpeed() const;
  // Below this a connection is slow.
  double SlowBelow() const;

  // An attempt of the source proved it wrong: demoted for good.
  void Faulted(int source, SourceFault fault);
  // An attempt failed without getting its file on (no answer, a refusal, a stall).
  void Failed(int source);
  bool Demoted(int source) const { return sources_[source].fault != SourceFault::None; }
  SourceFault FaultOf(int source) const { return sources_[source].fault; }

 private:
  struct Source {
    std::string key;
    int connections = 0;
    int failures = 0;
    bool measured = false;
    double speed = 0;
    SourceFault fault = SourceFault::None;
  };
  std::vector<Source> sources_;
};

// One file's sources, in the request's order of addresses.
struct FileSources {
  // The board's source of each address.
  std::vector<int> sources;
  // Requests per address that ended without getting the file on.
  std::vector<int> idleRequests;
  // The list gives the file's hash: any source may go on with what another began, since the
  // hash decides. Without one, a part goes on only from the address that began it.
  bool hashed = false;
  // The address whose answer began the part kept on disk; -1 when none.
  int partAddress = -1;

  // Each address's source on `board`.
  void Register(SourceBoard& board, const std::vector<std::string>& addresses);
  // An attempt at an address ended without getting the file on; `missing`: the server has no
  // such file (asking it again is of no use).
  void RequestWasted(int address, bool missing);
};

// How one request at a source ended, for the board and the file.
enum class RequestEnd {
  Delivered,   // the whole file, checked
  Neutral,     // stopped, handed over, or failed here (the disk): nothing held against the source
  Progressed,  // failed after getting the file on
  Wasted,      // failed without getting the file on: no answer, a refusal, a stall
  Missing,     // the server has no such file
  Faulted,     // proved wrong (see SourceFault)
};
// Records the end on the board (a fault demotes, failures count) and in the file's budget.
void RecordRequestEnd(SourceBoard& board, FileSources& file, int address, RequestEnd end,
                      SourceFault fault = SourceFault::None);

// Whether an address may still be asked for the file: its source not demoted, and requests
// left.
bool AddressUsable(const SourceBoard& board, const FileSources& file, int address);

// The address the next request for the file asks; never one of `avoid` (addresses asked
// already in this attempt, or the file is being fetched from). Without a hash, a kept part goes
// on from its own address while that stays usable. When no address is usable, the file's own
// address (the first), or -1 when that is to be avoided.
int ChooseAddress(const SourceBoard& board, const FileSources& file, const std::vector<int>& avoid = {});

// Whether a connection to `address` is to give the rest of a hashed file over to a faster
// source: when it has been slow for kSwitchAfterMs while another source, measured at least
// kSlowFraction times as fast, has room. Nothing is fetched twice: the part goes on from there
// with a range. The address to go on from; -1 when it stays.
int ChooseSwitch(const SourceBoard& board, const FileSources& file, int address, std::uint64_t ageMs,
                 double recentBytesPerSecond);

// Whether a connection is slow: at least kRaceAfterMs old and below the slow mark over the
// last kRaceAfterMs.
bool ConnectionSlow(const SourceBoard& board, std::uint64_t ageMs, double recentBytesPerSecond);

// The address to race a slow connection at `address` from: another source, usable, not slow
// itself, with room for a connection; -1 when there is none or the connection is not slow.
int ChooseRace(const SourceBoard& board, const FileSources& file, int address, std::uint64_t ageMs,
               double recentBytesPerSecond);

// Whether a connection silent for `silentMs` is to be ended: when another usable address of
// another source can serve the file.
bool ConnectionStalled(const SourceBoard& board, const FileSources& file, int address, std::uint64_t silentMs);
