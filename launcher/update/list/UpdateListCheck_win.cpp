#include "launcher/update/list/UpdateListCheck_win.h"

#include <windows.h>

#include <cstdio>

#include "launcher/base/Trace_win.h"
#include "launcher/update/list/BuiltInListKey.h"
#include "launcher/update/list/ListSignature_win.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/list/UpdateList_win.h"
#include "winlib/Handles_win.h"

namespace {

bool ReadSmallFile(const std::string& path, DWORD limit, std::string& bytes) {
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

bool ReadRecordedSerial(const std::string& recordPath, std::uint64_t& serial) {
  return ParseSerial(ReadListValue(recordPath, kSerialRecordSection, kSerialRecordKey), serial);
}

void TraceRefusal(ListVerdict verdict, const std::string& listPath) {
  char text[400];
  std::snprintf(text, sizeof text, "LoginTarn: update list refused (%s): %s", ListVerdictName(verdict),
                listPath.c_str());
  ::OutputDebugStringA(text);
}

}  // namespace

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

ListVerdict JudgeFetchedList(const ListKey& key, const std::string& listPath, const std::string& signaturePath,
                             const std::string& recordPath, const CalendarDay& today) {
  if (!key.builtIn) return ListVerdict::Accepted;

  std::string list;
  if (!ReadSmallFile(listPath, kMaxListBytes, list)) {
    TraceRefusal(ListVerdict::Malformed, listPath);
    return ListVerdict::Malformed;
  }
  SignatureCheck signature = SignatureCheck::Missing;
  std::string der;
  if (!signaturePath.empty() && ReadSmallFile(signaturePath, kMaxSignatureBytes, der)) {
    signature = key.usable ? CheckListSignature(key.point, list, der) : SignatureCheck::Invalid;
  }
  ListInfo info = ReadListInfo(UpdateListText(list));
  std::uint64_t recorded = 0;
  bool hasRecorded = ReadRecordedSerial(recordPath, recorded);
  ListVerdict verdict = DecideList(true, signature, info, hasRecorded, recorded, today);
  if (verdict != ListVerdict::Accepted) {
    TraceRefusal(verdict, listPath);
    return verdict;
  }
  if (!hasRecorded || info.serial > recorded) {
    const std::string serial = std::to_string(info.serial);
    if (!::WritePrivateProfileStringA(kSerialRecordSection, kSerialRecordKey, serial.c_str(), recordPath.c_str())) {
      TraceFailure("WritePrivateProfileStringA", recordPath.c_str());
    }
  }
  return verdict;
}
