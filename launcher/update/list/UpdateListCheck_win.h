#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/SignatureFormats.h"
#include "launcher/update/list/UpdateListText.h"

// The launcher's judgement of a fetched update list: with a key built in, the list's exact
// bytes must carry a good signature, a serial no lower than the highest accepted before
// (kept in the local record) and an expiry not passed; without one every list is taken.

struct ListKey {
  bool builtIn = false;  // lists must be signed
  bool usable = false;   // `point` holds the key (a built-in text that is no key refuses all)
  EcPoint point{};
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

// Judges exactly these bytes (`signatureDer` null when no signature came). With a key the
// signature is checked first: nothing of the list is read before it verifies. Only then is
// the list parsed, once, and its serial and expiry held to the highest serial accepted before
// (`recordedSerial`, none when the record holds none) and `today`. Every refusal writes one
// debugger trace naming its reason and `listName`.
JudgedList JudgeList(const ListKey& key, const std::string& listBytes, const std::string* signatureDer,
                     const std::optional<std::uint64_t>& recordedSerial, const CalendarDay& today,
                     const std::string& listName);

// A file of at most `limit` bytes, whole.
bool ReadSmallFile(const std::string& path, std::uint32_t limit, std::string& bytes);
