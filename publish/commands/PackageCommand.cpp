#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "launcher/base/LauncherFiles.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/patch/PatchManifest.h"
#include "publish/commands/Commands.h"
#include "publish/files/ListEditor.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"
#include "publish/patch/FolderDiff.h"
#include "publish/patch/PatchRelease.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSevenZip[] = "7zz";

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name[0] == '-') return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A tag ends at the first "|" of an entry and is compared with the record's text.
bool IsUsableTag(const std::string& tag) {
  return !tag.empty() && tag.find_first_of("|=\r\n\"';[]") == std::string::npos && tag.front() != ' ' &&
         tag.back() != ' ';
}

// LZMA2 with the x86 branch filter on programs: coders the launcher's extractor reads.
bool MakeArchive(const std::string& archive, const std::string& folder, const std::vector<std::string>& files,
                 std::ostream& err) {
  const std::string listFile = archive + ".files";
  std::string names;
  for (const std::string& f : files) names += f + "\n";
  if (!ReplaceFile(listFile, names)) {
    err << "cannot write " << listFile << "\n";
    return false;
  }
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::string listArg = "@" + listFile;
    ::execlp(kSevenZip, kSevenZip, "a", "-t7z", "-bd", "-bso0", "-bsp0", "-mx=7", "-m0=LZMA2", "-mf=BCJ",
             archive.c_str(), listArg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  bool ok = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::remove(listFile.c_str());
  if (!ok) {
    std::remove(archive.c_str());
    err << kSevenZip << " could not make " << archive << "\n";
  }
  return ok;
}

// Leaves out of a client package, and out of its deletions, what the launcher keeps in the
// game folder: a package carrying them would overwrite the running launcher, its settings or
// its update record.
void LeaveOutLauncherFiles(std::vector<std::string>& paths, const char* what, std::ostream& out) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    if (IsLauncherOwnedPath(path)) {
      out << "left out " << what << " " << WindowsRelativePath(path)
          << ": the launcher's own (its program, its settings, ExpData\\), never part of a client package\n";
    } else {
      kept.push_back(path);
    }
  }
  paths.swap(kept);
}

// What `package` was asked to make, from its options.
struct PackageJob {
  std::string site;
  std::string oldFolder;  // empty for a first publication
  std::string newFolder;
  std::string tag;
  std::string group;
  std::string baseUrl;  // ends in "/"
  std::string name;     // the package's file name in the site folder
  std::string listPath;
};

// False, after saying why, when the options cannot describe a package.
bool ReadPackageOptions(const Options& options, PackageJob& job, std::ostream& err) {
  if (!OnlyKnownOptions(options,
                        {"site", "new", "old", "tag", "base-url", "group", "name", "list", "entry", "patch-name",
                         "patch-segment-mib", "patch-window-mib"},
                        err) ||
      !RequiredOptions(options, {"site", "new", "tag", "base-url"}, err)) {
    return false;
  }
  job.site = Option(options, "site");
  job.oldFolder = Option(options, "old");
  job.newFolder = Option(options, "new");
  job.tag = Option(options, "tag");
  job.group = Option(options, "group", "All");
  job.baseUrl = Option(options, "base-url");
  if (job.baseUrl.back() != '/') job.baseUrl += '/';
  job.name = Option(options, "name", "client-" + job.tag + ".7z");
  job.listPath = ListPath(options);
  if (!IsUsableTag(job.tag)) {
    err << "--tag \"" << job.tag << "\" cannot be a version tag (no blanks at the ends, none of | = ; [ ] or quotes)\n";
    return false;
  }
  if (!IsPlainFileName(job.name) || job.group.empty() || !IsPlainFileName(job.group)) {
    err << "--name and --group must be plain names (letters, digits, . - _)\n";
    return false;
  }
  std::string fileName;
  if (!PackageFileName(job.baseUrl + job.name, fileName)) {
    err << "--base-url must begin with http:// or ftp://\n";
    return false;
  }
  std::error_code ec;
  if (!job.oldFolder.empty() && !fs::is_directory(job.oldFolder, ec)) {
    err << "--old " << job.oldFolder << " is not a folder (leave --old out for a first publication)\n";
    return false;
  }
  return true;
}

// What changed from the old folder to the new one, the launcher's own files left out.
// False, after saying why, when the folders cannot be read or nothing changed.
bool FindChanges(const PackageJob& job, FolderDiff& diff, std::ostream& out, std::ostream& err) {
  std::string error;
  if (!DiffFolders(job.oldFolder, job.newFolder, diff, error)) {
    err << error << "\n";
    return false;
  }
  LeaveOutLauncherFiles(diff.changed, "file", out);
  LeaveOutLauncherFiles(diff.removed, "deletion of", out);
  if (diff.changed.empty() && diff.removed.empty()) {
    err << "nothing changed between the two folders\n";
    return false;
  }
  return true;
}

// The site's list as it stands; empty before the first publication.
bool ReadSiteList(const std::string& listPath, std::string& listText, std::ostream& err) {
  std::error_code ec;
  if (fs::exists(listPath, ec) && !ReadWholeFile(listPath, listText, kMaxListBytes)) {
    err << "cannot read " << listPath << " (or it is over 16 MiB)\n";
    return false;
  }
  return true;
}

// --entry N moves entry N to the new tag: its package holds the whole new folder, and a
// patch package serves the players at the entry's tag. False, after saying why, when the
// options cannot describe such a release.
bool ReadEntryRelease(const Options& options, const PackageJob& job, const UpdateListText& list, PatchRelease& release,
                      std::ostream& err) {
  std::vector<std::string> values = list.NumberedValues(Stage0SectionName(job.group));
  std::uint64_t number = 0;
  Stage0Entry current;
  if (!ParseSerial(Option(options, "entry"), number) || number >= values.size() ||
      !SplitStage0Entry(values[number], current) || current.version.empty()) {
    err << "--entry must name an entry of " << Stage0SectionName(job.group) << " (0 to " << values.size()
        << " - 1 here)\n";
    return false;
  }
  if (job.oldFolder.empty() || current.version == job.tag) {
    err << "--entry needs --old, the folder published as entry " << number << "'s tag " << current.version
        << ", and a --tag other than that\n";
    return false;
  }
  release.number = static_cast<int>(number);
  release.fromTag = current.version;
  release.publishedValue = values[number];
  release.publishedSha256 = list.Value(Sha256SectionName(job.group), std::to_string(number));
  const std::string& name = job.name;
  std::string stem =
      name.size() > 3 && name.compare(name.size() - 3, 3, ".7z") == 0 ? name.substr(0, name.size() - 3) : name;
  release.patchName = Option(options, "patch-name", stem + "-from-" + current.version + ".7z");
  std::uint64_t segmentMib = release.settings.segmentBytes >> 20, windowMib = release.settings.windowBytes >> 20;
  if (!ParseSerial(Option(options, "patch-segment-mib", std::to_string(segmentMib)), segmentMib) ||
      !ParseSerial(Option(options, "patch-window-mib", std::to_string(windowMib)), windowMib) || segmentMib == 0 ||
      segmentMib > (kPatchMaxSegmentBytes >> 20) || windowMib == 0 || windowMib > (kPatchMaxWindowBytes >> 20)) {
    err << "--patch-segment-mib takes 1 to " << (kPatchMaxSegmentBytes >> 20) << ", --patch-window-mib 1 to "
        << (kPatchMaxWindowBytes >> 20) << "\n";
    return false;
  }
  release.settings.segmentBytes = segmentMib << 20;
  release.settings.windowBytes = windowMib << 20;
  if (!IsPlainFileName(release.patchName)) {
    err << "--patch-name (by default the package's name with -from-<tag>) must be a plain name (letters, digits, . - "
           "_)\n";
    return false;
  }
  release.site = job.site;
  release.oldFolder = job.oldFolder;
  release.newFolder = job.newFolder;
  release.group = job.group;
  release.baseUrl = job.baseUrl;
  release.packageName = job.name;
  return true;
}

// Every file of the new folder but the launcher's own: what an entry release packs.
bool WholeNewFolder(const PackageJob& job, std::vector<std::string>& files, std::ostream& err) {
  FolderDiff whole;
  std::string error;
  if (!DiffFolders("", job.newFolder, whole, error)) {
    err << error << "\n";
    return false;
  }
  std::ostringstream saidAlready;
  LeaveOutLauncherFiles(whole.changed, "file", saidAlready);
  files = whole.changed;
  return true;
}

// Packs `files` of the new folder into the site folder and gives the package entry `number`
// with its hash line; `size` is the package's size.
bool AddPackage(const PackageJob& job, const std::vector<std::string>& files, const std::string& number,
                ListEditor& editor, std::uint64_t& size, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  const std::string archive = fs::absolute(JoinPath(job.site, job.name)).string();
  if (fs::exists(archive, ec)) {
    err << archive << " exists already; give the package another --name or --tag\n";
    return false;
  }
  if (!MakeArchive(archive, job.newFolder, files, err)) return false;
  Sha256Digest digest;
  if (!Sha256OfFile(archive, digest, size)) {
    err << "cannot read " << archive << "\n";
    return false;
  }
  editor.Set(Stage0SectionName(job.group), number,
             FormatStage0Entry(job.tag, job.baseUrl + job.name, static_cast<std::int64_t>(size)));
  editor.Set(Sha256SectionName(job.group), number, BytesToHex(digest.data(), digest.size()));
  out << "package " << job.name << ": " << files.size() << " file(s), " << size << " bytes, entry " << number << " of "
      << Stage0SectionName(job.group) << "\n";
  return true;
}

// Files that are gone become deletions at the new tag, numbered after the list's own.
void AddDeletions(const PackageJob& job, const UpdateListText& list, const std::vector<std::string>& removed,
                  ListEditor& editor, std::ostream& out) {
  std::size_t deleteNumber = list.NumberedValues(DeleteSectionName(job.group)).size();
  for (const std::string& path : removed) {
    editor.Set(DeleteSectionName(job.group), std::to_string(deleteNumber++),
               FormatDeleteEntry(job.tag, WindowsRelativePath(path)));
    out << "delete " << WindowsRelativePath(path) << "\n";
  }
}

}  // namespace

int RunPackage(const Options& options, std::ostream& out, std::ostream& err) {
  PackageJob job;
  if (!ReadPackageOptions(options, job, err)) return 2;
  FolderDiff diff;
  if (!FindChanges(job, diff, out, err)) return 1;
  std::string listText;
  if (!ReadSiteList(job.listPath, listText, err)) return 1;
  UpdateListText list(listText);
  ListEditor editor(listText);

  std::vector<std::string> packaged = diff.changed;
  PatchRelease release;
  const bool entryRelease = !Option(options, "entry").empty();
  if (entryRelease) {
    if (!ReadEntryRelease(options, job, list, release, err)) return 2;
    if (!WholeNewFolder(job, packaged, err)) return 1;
  }

  std::error_code ec;
  fs::create_directories(job.site, ec);
  if (ec) {
    err << "cannot make the site folder " << job.site << ": " << ec.message() << "\n";
    return 1;
  }
  if (!packaged.empty()) {
    const std::string number = entryRelease ? std::to_string(release.number)
                                            : std::to_string(list.NumberedValues(Stage0SectionName(job.group)).size());
    if (!AddPackage(job, packaged, number, editor, release.packageSize, out, err)) return 1;
    std::string error;
    if (entryRelease && !AddPatchPackage(release, diff.changed, editor, out, error)) {
      err << error << "\n";
      return 1;
    }
  }
  AddDeletions(job, list, diff.removed, editor, out);
  if (!ReplaceFile(job.listPath, editor.Text())) {
    err << "cannot write " << job.listPath << "\n";
    return 1;
  }
  out << job.listPath << " updated; sign it before publishing\n";
  return 0;
}
