/*
 * Loads the built-in trust anchor, reads small files whole, takes the UTC day and judges a fetched
 * list against them. JudgeList accepts any list when no key is built in. Otherwise it picks the
 * judging root: the single key, or the newest chained root once DecideRoot allows it. It then
 * counts the signatures, and only after they verify does it parse the list and check serial and
 * expiry through DecideList.
 */
#include "launcher/update/list/UpdateListCheck_win.h"

#include <windows.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "launcher/base/Trace_win.h"
#include "launcher/update/list/BuiltInListKey.h"
#include "launcher/update/list/BuiltInListRoot.h"
#include "launcher/update/list/ListSignature_win.h"
#include "launcher/update/list/ProfileText_win.h"
#include "launcher/update/list/SignatureLines.h"
#include "winlib/Handles_win.h"

namespace {

void TraceRefusal(ListVerdict verdict, const std::string& listName) {
  char text[400];
  std::snprintf(text, sizeof text, "LoginTarn: update list refused (%s): %s", ListVerdictName(verdict),
                listName.c_str());
  ::OutputDebugStringA(text);
}

}  // namespace

bool ReadSmallFile(const std::string& path, std::uint32_t limit, std::string& bytes) {
  winlib::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    TraceFailure("CreateFileA", path.c_str());
    return false;
  }
  LARGE_INTEGER size;
  // A file over `limit` is refused without a trace; since `limit` is 32-bit, a size that passes
  // always fits the DWORD passed to ReadFile.
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > limit) return false;
  std::string data(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // An empty file skips ReadFile and succeeds with empty bytes; a short read counts as failure,
  // and `bytes` changes only on success.
  if (!data.empty() &&
      (!::ReadFile(file.Get(), &data[0], static_cast<DWORD>(data.size()), &read, nullptr) || read != data.size())) {
    TraceFailure("ReadFile", path.c_str());
    return false;
  }
  bytes.swap(data);
  return true;
}

ListKey LoadBuiltInListKey() {
  ListKey key;
  // A built-in root takes precedence over a single built-in key; a rooted launcher always counts
  // as built in, and usable says whether the root loaded.
  if (ListRootBuiltIn()) {
    key.builtIn = key.rooted = true;
    key.usable = BuiltInListRoot(key.root);
    return key;
  }
  key.builtIn = ListKeyBuiltIn();
  key.usable = BuiltInListKey(key.point);
  return key;
}

CalendarDay TodayUtc() {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  CalendarDay day;
  day.year = now.wYear;
  day.month = now.wMonth;
  day.day = now.wDay;
  return day;
}

JudgedList JudgeList(const ListKey& key, const std::string& listBytes, const std::string* signatures,
                     const std::optional<std::uint64_t>& recordedSerial, const CalendarDay& today,
                     const std::string& listName, const RootState& roots) {
  JudgedList judged;
  if (!key.builtIn) {
    judged.verdict = ListVerdict::Accepted;
    judged.text = UpdateListText(ProfileTextOf(listBytes));
    return judged;
  }
  auto refuse = [&](ListVerdict verdict) {
    judged.verdict = verdict;
    TraceRefusal(verdict, listName);
    return judged;
  };
  // The root that judges, and the signature lines it counts.
  const Root oneKey = OneKeyRoot(key.point);
  const Root* judge = &oneKey;
  std::vector<SignatureLine> lines;
  // The starting verdict is Missing when no signatures came and Invalid otherwise; Invalid stands
  // if they cannot be parsed or the key is unusable.
  SignatureCheck signature = signatures == nullptr ? SignatureCheck::Missing : SignatureCheck::Invalid;
  if (key.rooted) {
    if (roots.newest == nullptr) return refuse(ListVerdict::RootUnfinished);
    ListVerdict rootVerdict = DecideRoot(roots.end, *roots.newest, roots.recordedVersion, today);
    if (rootVerdict != ListVerdict::Accepted) return refuse(rootVerdict);
    judge = roots.newest;
    const char* why = "";
    // An unparseable signature file is dropped here, so the check below is skipped and the list is
    // refused as Invalid, not Missing.
    if (signatures != nullptr && !ParseListSignatures(*signatures, lines, why)) signatures = nullptr;
  } else if (signatures != nullptr) {
    SignatureLine line;
    line.key = key.point;
    // A signature that does not convert from DER adds no line, so CheckListSignatures gets nothing
    // to count for it.
    if (RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signatures->data()), signatures->size(), line.raw)) {
      lines.push_back(line);
    }
  }
  if (signatures != nullptr && key.usable) {
    SystemSignatureVerifier verifier;
    signature = CheckListSignatures(*judge, listBytes, &lines, verifier);
  }
  // DecideList gets a blank ListInfo and no record here, so no list byte is parsed before a
  // threshold of signatures verifies.
  if (signature != SignatureCheck::Verified) return refuse(DecideList(true, signature, ListInfo(), false, 0, today));
  UpdateListText text(ProfileTextOf(listBytes));
  ListInfo info = ReadListInfo(text);
  const bool hasRecorded = recordedSerial.has_value();
  const std::uint64_t recorded = recordedSerial.value_or(0);
  judged.verdict = DecideList(true, signature, info, hasRecorded, recorded, today);
  if (judged.verdict != ListVerdict::Accepted) return refuse(judged.verdict);
  judged.text = std::move(text);
  // Example: with recorded serial 5, an accepted serial 7 raises it and an accepted serial 5 does
  // not; with no record, any accepted serial does.
  judged.raisesSerial = !hasRecorded || info.serial > recorded;
  judged.serial = info.serial;
  return judged;
}
