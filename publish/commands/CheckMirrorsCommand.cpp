/*
 * Implements check-mirrors: every given mirror is compared with one origin copy of the list and
 * its packages. ReadOrigin fills that copy either from the live list address, with its signature
 * when served, or from the site folder's list. The list's packages are then enumerated through a
 * ServerSource or FolderSource, and CheckMirror runs once per mirror against the same origin and
 * file set. Faults go to `err` and one summary line per mirror to `out`. The exit code is 2 for a
 * bad command line, 1 when the origin cannot be read or anything is faulty, and 0 otherwise.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/list/UpdateListText.h"
#include "publish/check/HttpGet.h"
#include "publish/check/MirrorCheck.h"
#include "publish/commands/Commands.h"
#include "publish/files/SiteFiles.h"

namespace {

// What the mirrors are compared with: the site folder's list, or the live origin's.
bool ReadOrigin(const Options& options, const std::string& caFile, OriginCopy& origin, std::ostream& err) {
  const std::string url = Option(options, "url");
  std::string error;
  if (!url.empty()) {
    if (!HttpGet(url, kMaxListBytes, origin.listBytes, error, caFile)) {
      err << "cannot fetch the origin's list: " << error << "\n";
      return false;
    }
    // A list published without a signature has none to copy.
    if (!HttpGet(url + kSignatureSuffix, kMaxSignatureBytes, origin.signatureBytes, error, caFile)) {
      origin.signatureBytes.clear();
    }
    origin.origin = DownloadServerOf(url);
    // The path is whatever follows the server part of the address, which DownloadServerOf is
    // expected to return as a prefix of `url`.
    origin.listPath = url.substr(origin.origin.size());
    return true;
  }
  const std::string list = ListPath(options);
  if (!ReadWholeFile(list, origin.listBytes, kMaxListBytes)) {
    err << "cannot read " << list << " (or it is over the " << kMaxListBytes << " bytes launchers read)\n";
    return false;
  }
  std::error_code ec;
  // A local signature is optional: it is read only when it exists as a regular file, and an
  // existing one that cannot be read stops the command.
  if (std::filesystem::is_regular_file(list + kSignatureSuffix, ec) &&
      !ReadWholeFile(list + kSignatureSuffix, origin.signatureBytes, kMaxSignatureBytes)) {
    err << "cannot read " << list << kSignatureSuffix << "\n";
    return false;
  }
  // Every server publishes the list at the same path; the folder's list is that one.
  const std::string path = kListPathOnServer;
  // The folder's list path is the server's list directory plus the --list name, or the default
  // name.
  origin.listPath = path.substr(0, path.rfind('/') + 1) + Option(options, "list", kDefaultListName);
  return true;
}

// Decimal megabytes with one decimal place: 2500000 bytes prints "2.5 MB".
std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

}  // namespace

int RunCheckMirrors(const Options& options, std::ostream& out, std::ostream& err) {
  if (!OnlyKnownOptions(options, {"site", "url", "list", "mirror", "ca", "packages-only"}, err, {"mirror"})) return 2;
  if (Option(options, "site").empty() && Option(options, "url").empty()) {
    err << "missing --site or --url: what the mirrors are to copy\n";
    return 2;
  }
  std::vector<std::string> mirrors = AllOptions(options, "mirror");
  if (mirrors.empty()) {
    err << "missing --mirror\n";
    return 2;
  }
  for (std::string& mirror : mirrors) {
    while (!mirror.empty() && mirror.back() == '/') mirror.pop_back();
    if (!IsServerAddress(mirror)) {
      err << "--mirror \"" << mirror << "\" is no server's address (http:// or https://, a host)\n";
      return 2;
    }
  }
  // A private authority vouches for the origin and the mirrors alike (a test site, a LAN cache).
  const std::string caFile = Option(options, "ca");
  std::error_code ec;
  if (!caFile.empty() && !std::filesystem::is_regular_file(caFile, ec)) {
    err << "--ca names the certificates (PEM) of a private authority for https servers: " << caFile
        << " is no such file\n";
    return 2;
  }
  OriginCopy origin;
  if (!ReadOrigin(options, caFile, origin, err)) return 1;
  const UpdateListText list(origin.listBytes);
  std::unique_ptr<PackageSource> reference;
  if (Option(options, "site").empty()) {
    reference.reset(new ServerSource(caFile));
  } else {
    reference.reset(new FolderSource(Option(options, "site")));
  }
  std::vector<PublishedFile> files;
  std::vector<std::string> faults;
  ListPublishedFiles(list, *reference, files, faults);
  // The origin is still empty only in the --site case; the --url path has set it.
  if (origin.origin.empty()) {
    // The folder does not say where it is served: the server its packages are at.
    if (files.empty()) {
      err << "the list names no package, so nothing tells the origin's address: give --url\n";
      return 2;
    }
    origin.origin = DownloadServerOf(files.front().url);
  }
  for (const std::string& fault : faults) err << "FAULT: " << fault << "\n";
  // List faults count once and each faulty mirror adds one; only zero versus nonzero decides the
  // exit code.
  int faulty = faults.empty() ? 0 : 1;
  out << "origin " << origin.origin << ": the list (" << origin.listPath << ") and " << files.size() << " packages\n";
  // Before the list goes out the mirrors still serve the one before: only the packages are due.
  const bool packagesOnly = !Option(options, "packages-only").empty();
  for (const std::string& mirror : mirrors) {
    MirrorReport report;
    // With --packages-only the mirrors' lists are not compared, only the packages.
    CheckMirror(mirror, origin, files, caFile, !packagesOnly, report);
    for (const std::string& fault : report.faults) err << "FAULT: " << mirror << ": " << fault << "\n";
    // When no time was measured the speed is shown as 0, which avoids dividing by zero.
    const double speed = report.seconds > 0 ? report.bytes / report.seconds : 0;
    out << mirror << ": " << (report.faults.empty() ? "OK" : std::to_string(report.faults.size()) + " fault(s)") << "; "
        << report.filesChecked << " of " << files.size() << " packages whole, " << Megabytes(report.bytes) << " at "
        << Megabytes(speed) << "/s\n";
    if (!report.faults.empty()) ++faulty;
  }
  return faulty == 0 ? 0 : 1;
}
