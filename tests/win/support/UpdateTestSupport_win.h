#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "TestFiles_win.h"
#include "winlib/Handles_win.h"

// The operator site of the tests (tests/support/operator_site.py), seen from Wine.

// A path below the site's folder, through drive Z:; `relative` uses "/" or "\".
std::string OperatorSitePath(const std::string& relative);
// "<address>|<size>" of a file the download server hands out (`relative` below downloads/,
// with "/"): a list entry's address and the size it must declare, since only a file of the
// declared size is accepted.
std::string ServedAs(const std::string& relative);
// The size of a package the site serves (downloads/packages/<name>) as list text: the
// launcher accepts a package only when it is as long as its entry says.
std::string ListedSize(const std::string& packageName);
// Replaces the update list the download server hands out.
bool WriteSiteUpdateList(const std::string& text);
// "https://127.0.0.1:<port>" of the site's downloads over TLS: with a certificate of the
// tests' authority (trusted in the prefix), or of one nobody trusts.
std::string SecureDownloads(bool trustedCertificate);

// Lines an access log gains after this object was made.
class AccessLogTail {
 public:
  // "statistics.log", "downloads.log", "tls.log" or "untrusted-tls.log"
  explicit AccessLogTail(const std::string& logName);
  // Waits until at least `count` new lines arrived (or `timeoutMs` passed) and returns them.
  std::vector<std::string> WaitForLines(std::size_t count, DWORD timeoutMs) const;
  std::vector<std::string> Lines() const;

 private:
  std::string path_;
  std::size_t start_ = 0;
};

// One download request in the operator site's bytes log ("URI STATUS BYTES "RANGE"").
struct ServedRequest {
  std::string uri;
  int status;
  long long bytes;
  std::string range;  // the Range asked for, empty when none
};
// The requests for `uri` among the lines `log` gained.
std::vector<ServedRequest> Served(const AccessLogTail& log, const std::string& uri);
long long BytesOf(const std::vector<ServedRequest>& requests);

// A program started with arguments; ended (if still running) when the object goes.
class StartedProcess {
 public:
  StartedProcess(const std::string& path, const std::vector<std::string>& arguments);
  ~StartedProcess();
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;

  bool Started() const { return process_.Valid(); }
  bool Running() const;
  // Exit code once the program ended within `timeoutMs`; STILL_ACTIVE otherwise.
  DWORD WaitForExit(DWORD timeoutMs) const;

 private:
  winlib::UniqueKernelHandle process_;
};

// Writes `filler` on the drive of `drive` ("D:\\") until `leave` bytes are free; false when the
// drive has no more than that free already or cannot be asked.
bool FillDrive(const char* drive, const char* filler, ULONGLONG leave);

// True when a file holds exactly the bytes of another.
bool SameBytes(const std::string& a, const std::string& b);
// Names of the files of a folder that match a pattern such as "*.tmp".
std::vector<std::string> FilesMatching(const std::string& folder, const char* pattern);
