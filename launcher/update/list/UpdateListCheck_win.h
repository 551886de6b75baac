#pragma once

#include <string>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/SignatureFormats.h"

// The launcher's judgement of a fetched update list: with a key built in, the list's exact
// bytes must carry a good signature, a serial no lower than the highest accepted before
// (kept in the local record) and an expiry not passed; without one every list is taken.

struct ListKey {
  bool builtIn = false;  // lists must be signed
  bool usable = false;   // `point` holds the key (a built-in text that is no key refuses all)
  EcPoint point{};
};
ListKey LoadBuiltInListKey();

// Where the record keeps the highest serial accepted; launchers without signed lists
// never read it.
constexpr char kSerialRecordSection[] = "ListInfo";
constexpr char kSerialRecordKey[] = "HighestSerial";

// The UTC day of the system clock.
CalendarDay TodayUtc();

// Judges the list at `listPath` with the signature at `signaturePath` (empty when none was
// fetched). Accepted with a key raises the record's highest serial; every refusal writes
// one debugger trace naming its reason.
ListVerdict JudgeFetchedList(const ListKey& key, const std::string& listPath, const std::string& signaturePath,
                             const std::string& recordPath, const CalendarDay& today);
