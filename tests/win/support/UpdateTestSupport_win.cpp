/*
 * Helpers for update tests run under Wine: they reach the operator site's folder through drive Z:,
 * build list entries from the sizes of served files, read the access logs the site writes, start
 * and stop launcher processes, and compare files or fill drives. AccessLogTail records a log's
 * length when it is built, and Lines and Served then see only text appended after that. A tail
 * must therefore be made before the action whose requests it should observe.
 */
#include "UpdateTestSupport_win.h"

#include <cstdlib>

#include "Endpoints.h"

#include "TestFiles_win.h"
#include "launcher/system/CommandLine.h"
#include "launcher/system/Paths_win.h"

std::string OperatorSitePath(const std::string& relative) {
  // For "logs/tls.log" this gives "Z:" + the site folder + "\logs\tls.log", once the loop has
  // turned every slash into a backslash.
  std::string path = std::string("Z:") + OPERATOR_SITE_DIR + "/" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string ServedAs(const std::string& relative) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ::GetFileAttributesExA(OperatorSitePath("downloads/" + relative).c_str(), GetFileExInfoStandard, &data);
  // Joins the two 32-bit halves; if the file cannot be queried, data stays zeroed and the entry
  // declares size 0.
  unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return std::string(LOGINTARN_DOWNLOADS) + "/" + relative + "|" + std::to_string(size);
}

std::string ListedSize(const std::string& packageName) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(OperatorSitePath("downloads/packages/" + packageName).c_str(), GetFileExInfoStandard,
                              &data)) {
    return "0";
  }
  return std::to_string((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool WriteSiteUpdateList(const std::string& text) {
  return WriteWholeFile(OperatorSitePath("downloads/UpdataAll/Updata_Brannock/list.txt"), text);
}

std::string SecureDownloads(bool trustedCertificate) {
  std::string port;
  // The port file's bytes are used exactly as read; a failed read leaves the port empty.
  ReadWholeFile(OperatorSitePath(trustedCertificate ? "tls-port" : "untrusted-tls-port"), port);
  return "https://127.0.0.1:" + port;
}

AccessLogTail::AccessLogTail(const std::string& logName) : path_(OperatorSitePath("logs/" + logName)) {
  std::string bytes;
  ReadWholeFile(path_, bytes);
  // Later reads skip these bytes, so only lines appended afterwards are reported.
  start_ = bytes.size();
}

std::vector<std::string> AccessLogTail::Lines() const {
  std::string bytes;
  std::vector<std::string> lines;
  if (!ReadWholeFile(path_, bytes) || bytes.size() <= start_) return lines;
  std::size_t begin = start_;
  // Only newline-terminated lines are returned; a line still being written past the last newline
  // shows up in a later call.
  for (std::size_t end; (end = bytes.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(bytes.substr(begin, end - begin));
  }
  return lines;
}

std::vector<std::string> AccessLogTail::WaitForLines(std::size_t count, DWORD timeoutMs) const {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  std::vector<std::string> lines = Lines();
  while (lines.size() < count && ::GetTickCount64() < deadline) {
    ::Sleep(20);
    lines = Lines();
  }
  return lines;
}

StartedProcess::StartedProcess(const std::string& path, const std::vector<std::string>& arguments) {
  std::string line = BuildProcessCommandLine(path, arguments);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessA(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
  process_.Reset(pi.hProcess);
  // Wrapping the thread handle closes it when the constructor ends; only the process handle is
  // kept.
  winlib::UniqueKernelHandle thread(pi.hThread);
}

StartedProcess::~StartedProcess() {
  if (Running()) ::TerminateProcess(process_.Get(), 1);
  // Waits up to 5 s so the terminated program has ended before the test goes on.
  if (process_) ::WaitForSingleObject(process_.Get(), 5000);
}

bool StartedProcess::Running() const { return process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }

DWORD StartedProcess::WaitForExit(DWORD timeoutMs) const {
  if (!process_ || ::WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(process_.Get(), &code);
  return code;
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::string x, y;
  return ReadWholeFile(a, x) && ReadWholeFile(b, y) && x == y;
}

std::vector<std::string> FilesMatching(const std::string& folder, const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data{};
  // The pattern is appended without a separator, so folder must end in a backslash, as
  // ScratchFolder::Path does.
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + pattern).c_str(), &data));
  if (!find) return names;
  do {
    names.push_back(data.cFileName);
  } while (::FindNextFileA(find.Get(), &data));
  return names;
}

std::vector<ServedRequest> Served(const AccessLogTail& log, const std::string& uri) {
  std::vector<ServedRequest> found;
  for (const std::string& line : log.Lines()) {
    std::size_t a = line.find(' ');
    std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    std::size_t c = b == std::string::npos ? b : line.find(' ', b + 1);
    // Expects "URI STATUS BYTES "RANGE"": for example /p.7z 206 1024 "bytes=0-1023" gives status
    // 206, 1024 bytes and range bytes=0-1023. Lines with fewer than three spaces, or for another
    // URI, are skipped.
    if (c == std::string::npos || line.substr(0, a) != uri) continue;
    std::string range = line.substr(c + 1);
    if (range.size() >= 2) range = range.substr(1, range.size() - 2);
    found.push_back({uri, std::atoi(line.c_str() + a + 1), std::atoll(line.c_str() + b + 1), range});
  }
  return found;
}

long long BytesOf(const std::vector<ServedRequest>& requests) {
  long long total = 0;
  for (const ServedRequest& r : requests) total += r.bytes;
  return total;
}

bool FillDrive(const char* drive, const char* filler, ULONGLONG leave) {
  ULARGE_INTEGER free = {};
  if (!::GetDiskFreeSpaceExA(drive, &free, nullptr, nullptr) || free.QuadPart <= leave) return false;
  winlib::UniqueFileHandle file(
      ::CreateFileA(filler, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  std::vector<char> block(64 * 1024, 'f');
  ULONGLONG left = free.QuadPart - leave;
  while (left > 0) {
    // Writes 64 KiB blocks and then a shorter last one: with 200 KiB free and 10 KiB to leave,
    // that is two full blocks and one of 62 KiB.
    DWORD n = static_cast<DWORD>(left < block.size() ? left : block.size());
    DWORD written = 0;
    if (!::WriteFile(file.Get(), block.data(), n, &written, nullptr) || written == 0) break;
    left -= written;
  }
  return true;
}
