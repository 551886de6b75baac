#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureFormats.h"
#include "launcher/update/list/UpdateListText.h"

// The launcher's judgement of a fetched update list: with a root (or a key) built in, the
// list's exact bytes must carry the signatures of a threshold of the newest root's keys (of
// the key), a serial no lower than the highest accepted before (kept in the local record)
// and an expiry not passed; without one every list is taken.

// What the launcher trusts lists by: one key (a root of that key alone, threshold 1, and no
// chain: such a launcher checks "<list>.sig"), or a root and the chain of roots after it
// (it checks "<list>.sigs").
struct ListKey {
  bool builtIn = false;  // lists must be signed
  bool usable = false;   // `point` (`root`) holds the key (a built-in text that is no key refuses all)
  EcPoint point{};
  bool rooted = false;
  Root root;
};
ListKey LoadBuiltInListKey();

// The UTC day of the system clock.
CalendarDay TodayUtc();

struct JudgedList {
  ListVerdict verdict = ListVerdict::Malformed;
  UpdateListText text;  // the list as the update acts on it; parsed only when accepted
  // With a key: the serial to record as the highest accepted, once the list is in use.
  bool raisesSerial = false;
  std::uint64_t serial = 0;
};

// Where a launcher with a root stands when a list is judged: the newest root it took, how its
// walk along the chain ended, and the newest root version its record holds.
struct RootState {
  const Root* newest = nullptr;
  RootWalkEnd end = RootWalkEnd::Broken;
  std::uint64_t recordedVersion = 0;
};

// The one judgement of a list: exactly these bytes and the signatures that came with them
// (`signatures` null when none came: "<list>.sig" of a one-key launcher, "<list>.sigs" of one
// with a root), against the key, or the root state `roots`. The root must be one that may
// judge (the chain's end, not older than the record's, not expired), then the signatures
// are counted (each distinct key of it once): nothing of the list is read before a
// threshold of them verifies. Only then is the list parsed, once, and its serial and expiry
// held to the highest serial accepted before (`recordedSerial`, none when the record holds
// none) and `today`. Every refusal writes one debugger trace naming its reason and
// `listName`.
JudgedList JudgeList(const ListKey& key, const std::string& listBytes, const std::string* signatures,
                     const std::optional<std::uint64_t>& recordedSerial, const CalendarDay& today,
                     const std::string& listName, const RootState& roots = RootState());

// A file of at most `limit` bytes, whole.
bool ReadSmallFile(const std::string& path, std::uint32_t limit, std::string& bytes);
