#include "launcher/update/list/UpdateListCheck_win.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "launcher/base/Trace_win.h"
#include "launcher/update/list/BuiltInListKey.h"
#include "launcher/update/list/ListSignature_win.h"
#include "launcher/update/list/ProfileText_win.h"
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
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > limit) return false;
  std::string data(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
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

JudgedList JudgeList(const ListKey& key, const std::string& listBytes, const std::string* signatureDer,
                     const std::optional<std::uint64_t>& recordedSerial, const CalendarDay& today,
                     const std::string& listName) {
  JudgedList judged;
  if (!key.builtIn) {
    judged.verdict = ListVerdict::Accepted;
    judged.text = UpdateListText(ProfileTextOf(listBytes));
    return judged;
  }
  SignatureCheck signature = SignatureCheck::Missing;
  if (signatureDer != nullptr) {
    signature = key.usable ? CheckListSignature(key.point, listBytes, *signatureDer) : SignatureCheck::Invalid;
  }
  if (signature != SignatureCheck::Verified) {
    judged.verdict = DecideList(true, signature, ListInfo(), false, 0, today);
    TraceRefusal(judged.verdict, listName);
    return judged;
  }
  UpdateListText text(ProfileTextOf(listBytes));
  ListInfo info = ReadListInfo(text);
  const bool hasRecorded = recordedSerial.has_value();
  const std::uint64_t recorded = recordedSerial.value_or(0);
  judged.verdict = DecideList(true, signature, info, hasRecorded, recorded, today);
  if (judged.verdict != ListVerdict::Accepted) {
    TraceRefusal(judged.verdict, listName);
    return judged;
  }
  judged.text = std::move(text);
  judged.raisesSerial = !hasRecorded || info.serial > recorded;
  judged.serial = info.serial;
  return judged;
}
