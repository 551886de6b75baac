/*
 * Treats tags as nodes and patch steps as edges. CheapestPatchChain does a Dijkstra-style search
 * ordered by bytes, then steps, then tag. It records the step each tag was best reached by and
 * walks those steps back from the target. AllPatchChains lists simple paths depth first, up to a
 * cap.
 */
#include "launcher/update/list/PatchChains.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace {

std::int64_t AddBytes(std::int64_t a, std::int64_t b) {
  // Saturates at the int64 maximum instead of overflowing; its one caller never passes a negative
  // `b`.
  return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

void Extend(const std::vector<PatchStep>& steps, const std::string& at, const std::string& to, std::size_t limit,
            std::vector<std::size_t>& path, std::set<std::string>& passed,
            std::vector<std::vector<std::size_t>>& chains) {
  // `passed` holds the tags on the current path, so a step back into one is skipped; scanning
  // stops once `limit` chains exist.
  for (std::size_t k = 0; k < steps.size() && chains.size() < limit; ++k) {
    if (steps[k].fromTag != at || passed.count(steps[k].toTag) != 0) continue;
    path.push_back(k);
    if (steps[k].toTag == to) {
      chains.push_back(path);
    } else {
      passed.insert(steps[k].toTag);
      Extend(steps, steps[k].toTag, to, limit, path, passed, chains);
      // Removing the tag after the recursion lets other branches pass through it.
      passed.erase(steps[k].toTag);
    }
    path.pop_back();
  }
}

}  // namespace

bool CheapestPatchChain(const std::vector<PatchStep>& steps, const std::string& from, const std::string& to,
                        std::vector<std::size_t>& chain, std::int64_t& bytes) {
  if (from == to) return false;
  struct Reached {
    std::int64_t bytes = 0;
    std::size_t steps = 0;
    std::size_t via = 0;
    bool first = true;  // reached without a step: the start
  };
  std::map<std::string, Reached> reached;
  std::set<std::tuple<std::int64_t, std::size_t, std::string>> open;
  std::set<std::string> done;
  reached[from] = Reached();
  open.insert({0, 0, from});
  while (!open.empty()) {
    const auto [soFar, count, tag] = *open.begin();
    open.erase(open.begin());
    // A tag may be queued several times at worse costs; only its first, cheapest pop is expanded.
    if (!done.insert(tag).second) continue;
    if (tag == to) break;
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const PatchStep& step = steps[k];
      if (step.fromTag != tag || step.bytes < 0 || done.count(step.toTag) != 0) continue;
      const std::int64_t total = AddBytes(soFar, step.bytes);
      auto known = reached.find(step.toTag);
      // A route replaces the known one only when it is strictly better by bytes, then by steps:
      // with 5 bytes known in 2 steps, a 5-byte route in 1 step wins.
      if (known != reached.end() &&
          std::make_pair(known->second.bytes, known->second.steps) <= std::make_pair(total, count + 1)) {
        continue;
      }
      reached[step.toTag] = {total, count + 1, k, false};
      open.insert({total, count + 1, step.toTag});
    }
  }
  if (done.count(to) == 0) return false;
  bytes = reached[to].bytes;
  chain.clear();
  // Each entry names the step it came by; following that step's fromTag back ends at the start,
  // whose `first` is set.
  for (const Reached* at = &reached[to]; !at->first; at = &reached[steps[at->via].fromTag]) chain.push_back(at->via);
  std::reverse(chain.begin(), chain.end());
  return true;
}

std::vector<std::vector<std::size_t>> AllPatchChains(const std::vector<PatchStep>& steps, const std::string& from,
                                                     const std::string& to, std::size_t limit) {
  std::vector<std::vector<std::size_t>> chains;
  std::vector<std::size_t> path;
  std::set<std::string> passed{from};
  if (from != to) Extend(steps, from, to, limit, path, passed, chains);
  return chains;
}
