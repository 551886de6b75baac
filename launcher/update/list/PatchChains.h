#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Patches as steps from one tag to another, and the ways they chain: what a launcher fetches
// for an entry it holds at an older tag, and what the publishing tool keeps offering.
struct PatchStep {
  std::string fromTag;
  std::string toTag;
  std::int64_t bytes = 0;  // what fetching it costs
};

// The cheapest chain of `steps` from `from` to `to` (fewest bytes; of equal ones, fewest
// steps), as indices into `steps` in the order they apply, and its bytes. False when none
// leads there or `from` is `to`.
bool CheapestPatchChain(const std::vector<PatchStep>& steps, const std::string& from, const std::string& to,
                        std::vector<std::size_t>& chain, std::int64_t& bytes);

// Every chain of `steps` from `from` to `to` that passes no tag twice, at most `limit` of
// them (the checks that apply each one stop somewhere).
std::vector<std::vector<std::size_t>> AllPatchChains(const std::vector<PatchStep>& steps, const std::string& from,
                                                     const std::string& to, std::size_t limit);
