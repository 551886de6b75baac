#pragma once

#include <cstdint>
#include <vector>

// Which download servers are asked for the update list, and when. The list and its signature
// come from one server, the first that answers: the operator's own is asked first; while no
// server asked has brought a byte of its list, the next is asked as well every kSlowStartMs,
// and the first good answer wins. A server whose fetch failed, or whose list was refused (one
// that does not verify, has expired or is older than the last accepted: a stale or lying
// server), is dropped; when no server asked is left, the next is asked at once.
class ListServers {
 public:
  static constexpr std::uint64_t kSlowStartMs = 3000;

  explicit ListServers(int count = 0) : servers_(count < 0 ? 0 : count) {}

  int Count() const { return static_cast<int>(servers_.size()); }
  // A new fetch: the servers to ask now.
  std::vector<int> Begin(std::uint64_t now);
  // The server's list brought its first byte.
  void Started(int server);
  // The servers to ask now, when the ones asked have been slow to start.
  std::vector<int> Tick(std::uint64_t now);
  // The server failed or lied: the servers to ask now.
  std::vector<int> Drop(int server, std::uint64_t now);
  // Asked and neither dropped nor done with.
  bool Live(int server) const;
  // Every server was asked and dropped: the fetch failed.
  bool AllDropped() const;

 private:
  enum class State { NotAsked, Asked, Dropped };
  struct Server {
    State state = State::NotAsked;
    bool started = false;
  };
  // The next server not asked yet, asked now; none when all were.
  std::vector<int> AskNext(std::uint64_t now);

  std::vector<Server> servers_;
  std::uint64_t lastAsked_ = 0;
};
