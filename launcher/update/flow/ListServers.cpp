/*
 * Picks which servers a list fetch asks, one at a time in index order. Begin forgets every earlier
 * state and asks server 0. Tick adds the next server when no server asked has started and
 * kSlowStartMs have passed since the last one was asked. Drop adds the next server at once when
 * the last live one is dropped. Each returned vector holds at most one index.
 */
#include "launcher/update/flow/ListServers.h"

std::vector<int> ListServers::Begin(std::uint64_t now) {
  for (Server& server : servers_) server = Server();
  return AskNext(now);
}

void ListServers::Started(int server) {
  if (server >= 0 && server < Count()) servers_[server].started = true;
}

std::vector<int> ListServers::Tick(std::uint64_t now) {
  bool anyLive = false;
  for (int i = 0; i < Count(); ++i) {
    if (!Live(i)) continue;
    if (servers_[i].started) return {};
    anyLive = true;
  }
  // With lastAsked_ at 1000, a Tick at 3500 asks nothing and a Tick at 4000 asks the next server;
  // with no server live, it asks at once.
  if (anyLive && now - lastAsked_ < kSlowStartMs) return {};
  return AskNext(now);
}

std::vector<int> ListServers::Drop(int server, std::uint64_t now) {
  // Only a server that is still Asked can be dropped, so a repeated or out-of-range drop asks
  // nothing new.
  if (server < 0 || server >= Count() || servers_[server].state != State::Asked) return {};
  servers_[server].state = State::Dropped;
  for (int i = 0; i < Count(); ++i) {
    if (Live(i)) return {};
  }
  return AskNext(now);
}

bool ListServers::Live(int server) const {
  return server >= 0 && server < Count() && servers_[server].state == State::Asked;
}

bool ListServers::AllDropped() const {
  for (const Server& server : servers_) {
    if (server.state != State::Dropped) return false;
  }
  return true;
}

std::vector<int> ListServers::AskNext(std::uint64_t now) {
  for (int i = 0; i < Count(); ++i) {
    if (servers_[i].state != State::NotAsked) continue;
    servers_[i].state = State::Asked;
    lastAsked_ = now;
    return {i};
  }
  return {};
}
