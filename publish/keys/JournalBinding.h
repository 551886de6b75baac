#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "launcher/update/list/SignatureFormats.h"
#include "publish/keys/Journal.h"

// Whether a journal belongs to what a run signs under. A journal carries the serials issued
// under one key or one chain of roots; signing under others with it, or without it, would
// hand out serials that launchers already hold with other content.

struct SigningTrust {
  bool rooted = false;
  EcPoint oneKey{};                // without roots: the one key that signs
  std::vector<JournalRoot> chain;  // with roots: the site's chain, from root 1
  std::vector<EcPoint> signers;    // every key signing in this run
};

// True when `journal` is this run's; `append` then receives the binding lines it lacks (all
// of them for a journal that predates bindings or is new). False with the reason, which
// names the way out.
bool CheckJournalBinding(const JournalContents& journal, const std::string& journalPath, const SigningTrust& trust,
                         std::string& append, std::string& error);

// The journal at `journalPath`, opened and locked (a missing one is made only when `create`,
// as --new-journal asks) and held to `trust`; `bindings` receives the lines it lacks. False
// after saying why on `err`.
bool OpenBoundJournal(const std::string& journalPath, bool create, const SigningTrust& trust, JournalFile& journal,
                      std::string& bindings, std::ostream& err);
