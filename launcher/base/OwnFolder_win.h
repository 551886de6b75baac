#pragma once

#include <string>

#include "winlib/Handles_win.h"

// One of the launcher's own folders (the download folder, a staging folder, one a staging
// ledger names), checked before the launcher lists, empties or writes it: a junction, a
// symbolic link or a mount point standing in its place is refused, never followed, so nothing
// outside is ever emptied or written through it. By name first (Wine shows a link to a folder
// only there), then through a handle opened on the folder itself, which is held while the
// launcher works in it: without delete sharing, nobody can rename or remove the folder
// meanwhile and put something else under its name.
class OwnFolder {
 public:
  enum class State { Missing, Real, Link, Unusable };

  OwnFolder() = default;
  OwnFolder(OwnFolder&&) = default;
  OwnFolder& operator=(OwnFolder&&) = default;

  // Opens the folder at `path` (full, with or without its closing "\").
  State Open(const std::wstring& path);
  // The same, making the folder first when it is missing (its parent must exist). A link in
  // its place is removed, never followed, and a real folder made instead where the system
  // lets it be.
  State Make(const std::wstring& path);
  // Lets the folder go: it can then be removed.
  void Release() { handle_.Reset(); }

 private:
  winlib::UniqueFileHandle handle_;
};
