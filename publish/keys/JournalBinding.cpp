/*
 * Decides whether an opened journal belongs to the key or chain of roots this run signs under, and
 * collects the binding lines the journal still lacks. OpenBoundJournal opens and locks the file
 * through JournalFile, then passes its contents to CheckJournalBinding. The missing lines come
 * back in `bindings` and are not written here. Every refusal is built by OtherKeys, so each
 * message names the mismatch and the --journal and --new-journal ways out.
 */
#include "publish/keys/JournalBinding.h"

#include <algorithm>

#include "launcher/update/list/SignatureLines.h"

namespace {

// Linear search using EcPoint's equality.
bool Holds(const std::vector<EcPoint>& keys, const EcPoint& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// `what` is spliced into a fixed message ending in "nothing signed", so every refusal reads the
// same way.
std::string OtherKeys(const std::string& journalPath, const std::string& what) {
  return "the journal " + journalPath + " was made for other keys (" + what +
         "). Sign with the journal of these keys (--journal FILE), or start a journal with --new-journal only "
         "when these keys never signed a list; nothing signed";
}

}  // namespace

bool CheckJournalBinding(const JournalContents& journal, const std::string& journalPath, const SigningTrust& trust,
                         std::string& append, std::string& error) {
  // Cleared first so a refusal never leaves lines from an earlier call in `append`.
  append.clear();
  // Site of one key: a journal of roots never fits, and a journal of keys fits only when it
  // already lists this key.
  if (!trust.rooted) {
    if (!journal.roots.empty()) {
      error = OtherKeys(journalPath, "it signs under a chain of roots, and this site has no root folder");
      return false;
    }
    // A match with any listed key is enough; the message names only the first listed key.
    if (!journal.keys.empty() && !Holds(journal.keys, trust.oneKey)) {
      error = OtherKeys(journalPath, "key " + KeyFingerprint(journal.keys.front()) + "..., not " +
                                         KeyFingerprint(trust.oneKey) + "...");
      return false;
    }
    // Only an unbound or new journal gets the key line. Example: keys and roots both empty, so
    // `append` holds one FormatKeyBinding line.
    if (journal.keys.empty()) append = FormatKeyBinding(trust.oneKey);
    return true;
  }
  // Rooted site: every root the journal bound must appear in this chain at the same version with
  // the same file hash. Roots of the chain that the journal lacks are fine and are appended below.
  for (const JournalRoot& bound : journal.roots) {
    auto same = std::find_if(trust.chain.begin(), trust.chain.end(),
                             [&](const JournalRoot& root) { return root.version == bound.version; });
    if (same == trust.chain.end()) {
      error = OtherKeys(journalPath, "it signed under root " + std::to_string(bound.version) +
                                         ", which this site's chain of roots does not reach");
      return false;
    }
    if (same->sha256 != bound.sha256) {
      error = OtherKeys(journalPath, "its root " + std::to_string(bound.version) + " is not this site's root " +
                                         std::to_string(bound.version));
      return false;
    }
  }
  // A journal of one key goes on under a root when that key signs this run (the move of a
  // site of one key to a root).
  if (journal.roots.empty() && !journal.keys.empty()) {
    // True when at least one of the journal's keys is among this run's signers.
    bool continues = false;
    for (const EcPoint& key : journal.keys) continues = continues || Holds(trust.signers, key);
    if (!continues) {
      error = OtherKeys(journalPath, "key " + KeyFingerprint(journal.keys.front()) +
                                         "..., which does not sign here; to move a site of one key to a root, sign "
                                         "once with that key too (--one-key-sig)");
      return false;
    }
  }
  // Adds, in chain order, each root version the journal has not bound. Example: journal binds
  // roots 1 and 2, chain holds 1, 2 and 3, so `append` gets only root 3. A continuing journal of
  // one key gets the whole chain.
  for (const JournalRoot& root : trust.chain) {
    bool bound = std::any_of(journal.roots.begin(), journal.roots.end(),
                             [&](const JournalRoot& r) { return r.version == root.version; });
    if (!bound) append += FormatRootBinding(root);
  }
  return true;
}

bool OpenBoundJournal(const std::string& journalPath, bool create, const SigningTrust& trust, JournalFile& journal,
                      std::string& bindings, std::ostream& err) {
  std::string error;
  // Open refuses a missing journal without `create` and an existing one with it; the binding check
  // runs only on a journal that opened, and both failures print through `err` the same way.
  if (!journal.Open(journalPath, create ? JournalFile::Missing::Create : JournalFile::Missing::Refuse, error) ||
      !CheckJournalBinding(journal.Contents(), journalPath, trust, bindings, error)) {
    err << error << "\n";
    return false;
  }
  return true;
}
