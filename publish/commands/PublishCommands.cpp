/*
 * Implements the keygen and package commands, each returning 2 for options it refuses, 1 for a
 * failure while working and 0 on success. RunPackage checks its options, diffs the old folder
 * against the new one with the launcher's own files left out, and reads the site's list. It then
 * packs the changed files into a 7z archive made by a forked 7zz, or with --entry the whole new
 * folder plus a patch package, and records the package's entry and SHA-256 in the list. Removed
 * files become deletion entries, and the list is rewritten last, still unsigned.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "launcher/update/apply/PatchManifest.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "publish/commands/Commands.h"
#include "publish/files/ListEditor.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"
#include "publish/patch/FolderDiff.h"
#include "publish/patch/PatchRelease.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSevenZip[] = "7zz";

// Only ASCII letters, digits, '.', '-' and '_' pass, and a name may not begin with a dot or a
// dash: "client-1.2.7z" passes, while ".hidden", "-x" and "a b" fail.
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
  // For example "1.4 beta" passes, while " 1.4" and "1|4" fail.
  return !tag.empty() && tag.find_first_of("|=\r\n\"';[]") == std::string::npos && tag.front() != ' ' &&
         tag.back() != ' ';
}

// LZMA2 with the x86 branch filter on programs: coders the launcher's extractor reads.
bool MakeArchive(const std::string& archive, const std::string& folder, const std::vector<std::string>& files,
                 std::ostream& err) {
  // File names reach 7zz through a list file beside the archive, passed as @file, rather than as
  // separate arguments.
  const std::string listFile = archive + ".files";
  std::string names;
  for (const std::string& f : files) names += f + "\n";
  if (!ReplaceFile(listFile, names)) {
    err << "cannot write " << listFile << "\n";
    return false;
  }
  pid_t child = ::fork();
  if (child == 0) {
    // The listed paths are relative to the new folder, hence the chdir; exit 126 marks a folder
    // that cannot be entered and 127 a 7zz that cannot be run, and both count as failures below.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::string listArg = "@" + listFile;
    ::execlp(kSevenZip, kSevenZip, "a", "-t7z", "-bd", "-bso0", "-bsp0", "-mx=7", "-m0=LZMA2", "-mf=BCJ",
             archive.c_str(), listArg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // A failed fork (child -1) gives false without waiting; only a normal exit with status 0 counts
  // as success.
  bool ok = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The list file is removed whatever the outcome, and on failure a partial archive is removed
  // too, since a later run refuses a package whose archive already exists.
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

}  // namespace

int RunKeygen(const Options& options, std::ostream& out, std::ostream& err) {
  if (!OnlyKnownOptions(options, {"private", "public", "encrypt", "passphrase-file", "passphrase-env"}, err) ||
      !RequiredOptions(options, {"private", "public"}, err)) {
    return 2;
  }
  const std::string privatePath = Option(options, "private");
  const bool encrypt = !Option(options, "encrypt").empty();
  Passphrase passphrase;
  if (!LoadPassphrase(options, passphrase, err)) return 2;
  std::string error;
  // The passphrase and --encrypt must come together: either one without the other is refused with
  // 2.
  if (encrypt != passphrase.given) {
    err << (encrypt ? "--encrypt needs --passphrase-file FILE or --passphrase-env NAME\n"
                    : "a passphrase is used only with --encrypt\n");
    return 2;
  }
  if (!GenerateKeyPair(privatePath, Option(options, "public"), encrypt ? &passphrase : nullptr, error)) {
    err << error << "; no key made\n";
    return 1;
  }
  out << "private key: " << privatePath << (encrypt ? " (encrypted" : " (not encrypted")
      << "; keep it off the download server)\n"
      << "public key:  " << Option(options, "public") << " (build the launcher with LOGINTARN_LIST_KEY set to it)\n"
      << "journal:     " << privatePath << kJournalSuffix
      << " (begun by the first sign; keep it with the key and back both up together)\n";
  return 0;
}

int RunPackage(const Options& options, std::ostream& out, std::ostream& err) {
  if (!OnlyKnownOptions(options,
                        {"site", "new", "old", "tag", "base-url", "group", "name", "list", "entry", "patch-name",
                         "patch-segment-mib", "patch-window-mib"},
                        err) ||
      !RequiredOptions(options, {"site", "new", "tag", "base-url"}, err)) {
    return 2;
  }
  const std::string site = Option(options, "site");
  const std::string tag = Option(options, "tag");
  const std::string group = Option(options, "group", "All");
  std::string baseUrl = Option(options, "base-url");
  if (baseUrl.back() != '/') baseUrl += '/';
  // With --tag 1.2 and no --name, the package is "client-1.2.7z".
  const std::string name = Option(options, "name", "client-" + tag + ".7z");
  if (!IsUsableTag(tag)) {
    err << "--tag \"" << tag << "\" cannot be a version tag (no blanks at the ends, none of | = ; [ ] or quotes)\n";
    return 2;
  }
  if (!IsPlainFileName(name) || group.empty() || !IsPlainFileName(group)) {
    err << "--name and --group must be plain names (letters, digits, . - _)\n";
    return 2;
  }
  std::string fileName;
  // Only whether it succeeds is used here, as the check on the URL's scheme that the message
  // names.
  if (!PackageFileName(baseUrl + name, fileName)) {
    err << "--base-url must begin with http:// or ftp://\n";
    return 2;
  }

  std::error_code ec;
  const std::string oldFolder = Option(options, "old");
  // Without --old the publication is a first one, and every file of the new folder counts as
  // changed.
  if (!oldFolder.empty() && !fs::is_directory(oldFolder, ec)) {
    err << "--old " << oldFolder << " is not a folder (leave --old out for a first publication)\n";
    return 2;
  }
  FolderDiff diff;
  std::string error;
  if (!DiffFolders(Option(options, "old"), Option(options, "new"), diff, error)) {
    err << error << "\n";
    return 1;
  }
  // Launcher-owned paths are removed before the emptiness test, so a change only to them counts as
  // nothing changed.
  LeaveOutLauncherFiles(diff.changed, "file", out);
  LeaveOutLauncherFiles(diff.removed, "deletion of", out);
  if (diff.changed.empty() && diff.removed.empty()) {
    err << "nothing changed between the two folders\n";
    return 1;
  }

  std::string listText;
  // A missing list leaves the text empty, as for a first publication; a list that exists but
  // cannot be read within kMaxListBytes stops the command.
  if (fs::exists(ListPath(options), ec) && !ReadWholeFile(ListPath(options), listText, kMaxListBytes)) {
    err << "cannot read " << ListPath(options) << " (or it is over 16 MiB)\n";
    return 1;
  }
  // New entries are numbered from list, the text as it was read, while editor gathers the edits
  // that are written at the end.
  UpdateListText list(listText);
  ListEditor editor(listText);

  // --entry N moves entry N to the new tag: its package holds the whole new folder, and a
  // patch package serves the players at the entry's tag.
  std::vector<std::string> packaged = diff.changed;
  PatchRelease release;
  const bool entryRelease = !Option(options, "entry").empty();
  if (entryRelease) {
    std::vector<std::string> values = list.NumberedValues(Stage0SectionName(group));
    std::uint64_t number = 0;
    Stage0Entry current;
    // The number must index an existing entry with a version in the group's section: with 3
    // entries, 0 to 2 pass and 3 fails.
    if (!ParseSerial(Option(options, "entry"), number) || number >= values.size() ||
        !SplitStage0Entry(values[number], current) || current.version.empty()) {
      err << "--entry must name an entry of " << Stage0SectionName(group) << " (0 to " << values.size()
          << " - 1 here)\n";
      return 2;
    }
    // The patch is made from the old folder to the new one, so --old is needed, and the new tag
    // must differ from the entry's.
    if (oldFolder.empty() || current.version == tag) {
      err << "--entry needs --old, the folder published as entry " << number << "'s tag " << current.version
          << ", and a --tag other than that\n";
      return 2;
    }
    FolderDiff whole;
    // An empty old folder makes every file of the new one count as changed; launcher files are
    // reported into a stream that is then dropped, since the changed ones were already reported
    // above.
    if (!DiffFolders("", Option(options, "new"), whole, error)) {
      err << error << "\n";
      return 1;
    }
    std::ostringstream saidAlready;
    LeaveOutLauncherFiles(whole.changed, "file", saidAlready);
    packaged = whole.changed;
    release.number = static_cast<int>(number);
    release.fromTag = current.version;
    // The stem drops a trailing ".7z": "client-2.7z" with entry tag 1 gives the patch name
    // "client-2-from-1.7z".
    std::string stem =
        name.size() > 3 && name.compare(name.size() - 3, 3, ".7z") == 0 ? name.substr(0, name.size() - 3) : name;
    release.patchName = Option(options, "patch-name", stem + "-from-" + current.version + ".7z");
    // The defaults are the settings' byte sizes in whole MiB (>>20): 8388608 bytes gives 8. Both
    // values are checked against the patch maxima and then turned back into bytes.
    std::uint64_t segmentMib = release.settings.segmentBytes >> 20, windowMib = release.settings.windowBytes >> 20;
    if (!ParseSerial(Option(options, "patch-segment-mib", std::to_string(segmentMib)), segmentMib) ||
        !ParseSerial(Option(options, "patch-window-mib", std::to_string(windowMib)), windowMib) || segmentMib == 0 ||
        segmentMib > (kPatchMaxSegmentBytes >> 20) || windowMib == 0 || windowMib > (kPatchMaxWindowBytes >> 20)) {
      err << "--patch-segment-mib takes 1 to " << (kPatchMaxSegmentBytes >> 20) << ", --patch-window-mib 1 to "
          << (kPatchMaxWindowBytes >> 20) << "\n";
      return 2;
    }
    release.settings.segmentBytes = segmentMib << 20;
    release.settings.windowBytes = windowMib << 20;
    if (!IsPlainFileName(release.patchName)) {
      err << "--patch-name (by default the package's name with -from-<tag>) must be a plain name (letters, digits, . - "
             "_)\n";
      return 2;
    }
  }

  fs::create_directories(site, ec);
  if (ec) {
    err << "cannot make the site folder " << site << ": " << ec.message() << "\n";
    return 1;
  }
  if (!packaged.empty()) {
    // The path is made absolute because MakeArchive's child changes into the new folder before 7zz
    // reads it.
    const std::string archive = fs::absolute(JoinPath(site, name)).string();
    // An existing archive is refused, so a package already in the site folder is never
    // overwritten.
    if (fs::exists(archive, ec)) {
      err << archive << " exists already; give the package another --name or --tag\n";
      return 1;
    }
    if (!MakeArchive(archive, Option(options, "new"), packaged, err)) return 1;
    Sha256Bytes digest;
    std::uint64_t size = 0;
    if (!Sha256OfFile(archive, digest, size)) {
      err << "cannot read " << archive << "\n";
      return 1;
    }
    // An entry release replaces entry N's value; otherwise the package is appended, so with 3
    // entries it becomes entry 3.
    const std::string number = entryRelease ? std::to_string(release.number)
                                            : std::to_string(list.NumberedValues(Stage0SectionName(group)).size());
    editor.Set(Stage0SectionName(group), number, tag + "|" + baseUrl + name + "|" + std::to_string(size));
    editor.Set(Sha256SectionName(group), number, BytesToHex(digest.data(), digest.size()));
    out << "package " << name << ": " << packaged.size() << " file(s), " << size << " bytes, entry " << number << " of "
        << Stage0SectionName(group) << "\n";
    if (entryRelease) {
      release.site = site;
      release.oldFolder = oldFolder;
      release.newFolder = Option(options, "new");
      release.group = group;
      release.baseUrl = baseUrl;
      release.packageName = name;
      release.packageSize = size;
      // The patch holds only the old-to-new changes in diff.changed, while the main package holds
      // the whole folder.
      if (!AddPatchPackage(release, diff.changed, editor, out, error)) {
        err << error << "\n";
        return 1;
      }
    }
  }
  // Deletions are numbered after those already in the list: with 2 there, the first new one is 2.
  std::size_t deleteNumber = list.NumberedValues(DeleteSectionName(group)).size();
  for (const std::string& removed : diff.removed) {
    editor.Set(DeleteSectionName(group), std::to_string(deleteNumber++), tag + "|" + WindowsRelativePath(removed));
    out << "delete " << WindowsRelativePath(removed) << "\n";
  }
  // The list is written only after every package is made, so any earlier failure leaves it as it
  // was.
  if (!ReplaceFile(ListPath(options), editor.Text())) {
    err << "cannot write " << ListPath(options) << "\n";
    return 1;
  }
  out << ListPath(options) << " updated; sign it before publishing\n";
  return 0;
}
