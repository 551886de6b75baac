#pragma once

#include <map>
#include <memory>
#include <string>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/patch/PatchManifest.h"
#include "publish/files/MappedFile.h"

// The publishing tool's checks of patch packages, with the launcher's own manifest rules and
// segment decoder. Nothing of a package is ever unpacked to disk: its files are read as 7zz
// streams them, so no name in it can make the tool write anywhere.

// The path a package's name (UTF-8, as stored or as 7zz lists it) stands for below the game
// folder, "/" between parts, by the launcher's item-path rules; false for one the launcher
// refuses, with `why`.
bool PackageRelativePath(const std::string& stored, std::string& relative, std::string& why);

// A patch package's table: the manifest must be the first item and parse (its paths by the
// launcher's item-path rules), and every other item must be one the manifest names, at the
// size it gives, with none missing.
bool ReadPatchPackage(const std::string& archive, PatchManifest& manifest, std::string& error);

// The files of the from tag a patch is applied to, by path below the game folder ("/"
// between parts).
class FromTagFiles {
 public:
  virtual ~FromTagFiles() = default;
  // False when there is no such file.
  virtual bool Digest(const std::string& path, Sha256Digest& digest) = 0;
  // The file to read windows of; null when there is none.
  virtual std::unique_ptr<MappedFile> Map(const std::string& path) = 0;
  // Where the files come from, for messages.
  virtual std::string Name() const = 0;
};

// An old folder the operator names (verify --old).
std::unique_ptr<FromTagFiles> FromTagFolder(const std::string& folder);
// The package that was published at the from tag: its files hashed as they stream by, and
// the ones `patch` patches kept in scratch files for as long as the object lives. Null with
// `error` when the package cannot be read whole or holds a name the launcher refuses.
std::unique_ptr<FromTagFiles> FromTagPackage(const std::string& archive, const PatchManifest& patch,
                                             std::string& error);

// Applies a patch package to the from tag's files the way the launcher does: every old file
// the manifest names must match its size and hash; every new file is rebuilt one segment at
// a time from its window and must match the manifest's hash. The rebuilt files' digests go
// to `rebuilt` by path; nothing is written. False with the first fault in `error`.
bool ApplyPatchPackage(const std::string& archive, FromTagFiles& old, std::map<std::string, Sha256Digest>& rebuilt,
                       std::string& error);

// The SHA-256 of every file of an archive by its path below the game folder, as 7zz unpacks
// them (streamed, nothing written). False for an archive that cannot be read whole or holds a
// name the launcher refuses.
bool HashArchiveFiles(const std::string& archive, std::map<std::string, Sha256Digest>& files, std::string& error);

// A patch package against the full package of its entry: every file it brings must be the
// full package's copy of that file. With the from tag's files (`old`, may be null) the patch
// is also applied to them, and every file of the full package must then be accounted for: the
// patch brings it, or the from tag holds it byte for byte (otherwise players at the from tag
// would record the new tag with that file's old bytes).
bool CheckPatchPackage(const std::string& patch, const std::string& full, FromTagFiles* old, std::string& error);
