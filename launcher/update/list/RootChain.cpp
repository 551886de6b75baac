/*
 * Counts the distinct root keys whose signatures verify over a digest, and builds the checks of a
 * chain of roots and of a list's signature file on that count. CheckRootStep parses a candidate,
 * requires a version one above the current root, then a threshold of the old root's keys and a
 * threshold of its own. RootChain::Step runs that check against the chain's newest root, counts
 * steps toward kMaxRootSteps and latches a broken flag. DecideRoot says whether the walk's end and
 * the newest root may judge a list, and CheckListSignatures counts that root's keys over the
 * list's bytes.
 */
#include "launcher/update/list/RootChain.h"

#include <set>
#include <utility>

std::size_t CountSigners(const std::vector<EcPoint>& keys, const std::vector<SignatureLine>& lines,
                         const Sha256Digest& digest, SignatureVerifier& verifier) {
  const std::set<EcPoint> counting(keys.begin(), keys.end());
  std::set<EcPoint> counted;
  // The same line twice is checked once.
  std::set<std::pair<EcPoint, RawSignature>> tried;
  for (const SignatureLine& line : lines) {
    // Once a key is in counted, its later lines are skipped without calling Verify, so each key
    // needs at most one successful verification.
    if (counting.count(line.key) == 0 || counted.count(line.key) != 0) continue;
    if (!tried.insert({line.key, line.raw}).second) continue;
    // A failed Verify does not mark the key, so another line of the same key with a different
    // signature is still tried.
    if (verifier.Verify(line.key, digest, line.raw)) counted.insert(line.key);
  }
  // For example, two lines by key A (one bad, one good) and one by a key outside keys give 1.
  return counted.size();
}

const char* RootStepName(RootStep step) {
  switch (step) {
    case RootStep::Accepted:
      return "accepted";
    case RootStep::Malformed:
      return "not a root file";
    case RootStep::WrongVersion:
      return "not the next version";
    case RootStep::TooFewOldKeys:
      return "too few keys of the root before it signed it";
    case RootStep::TooFewOwnKeys:
      return "too few of its own keys signed it";
    case RootStep::DigestFailed:
      return "could not be hashed";
    case RootStep::ChainBroken:
      return "an earlier root failed";
    case RootStep::TooManySteps:
      return "too many roots at once";
  }
  return "unknown";
}

RootStep CheckRootStep(const Root& current, const std::string& bytes, SignatureVerifier& verifier, Root& next,
                       const char** why) {
  Root candidate;
  const char* reason = "";
  if (!ParseRoot(bytes, candidate, reason)) {
    if (why != nullptr) *why = reason;
    return RootStep::Malformed;
  }
  // A version 0 root is followed only by version 1; no version can be skipped.
  if (candidate.version != current.version + 1) return RootStep::WrongVersion;
  Sha256Digest digest{};
  // Only the body is hashed, so the signature lines are not covered by the signatures.
  if (!verifier.Digest(candidate.body, digest)) return RootStep::DigestFailed;
  // Both: the old keys hand over to the new, and the new keys take it up. A key in both roots
  // counts in each.
  if (CountSigners(current.keys, candidate.signatures, digest, verifier) < current.threshold) {
    return RootStep::TooFewOldKeys;
  }
  if (CountSigners(candidate.keys, candidate.signatures, digest, verifier) < candidate.threshold) {
    return RootStep::TooFewOwnKeys;
  }
  next = std::move(candidate);
  return RootStep::Accepted;
}

RootStep RootChain::Step(const std::string& bytes, SignatureVerifier& verifier) {
  // Tested before any parsing, so once broken even a good root is refused; steps_ returns to zero
  // only through BeginWalk.
  if (broken_) return RootStep::ChainBroken;
  if (steps_ >= kMaxRootSteps) return RootStep::TooManySteps;
  Root next;
  RootStep step = CheckRootStep(newest_, bytes, verifier, next);
  if (step != RootStep::Accepted) {
    // A hash the system could not make says nothing of the root; anything else does.
    if (step != RootStep::DigestFailed) broken_ = true;
    return step;
  }
  // newest_ moves only on Accepted, and NextVersion moves with it.
  newest_ = std::move(next);
  ++steps_;
  return step;
}

ListVerdict DecideRoot(RootWalkEnd end, const Root& newest, std::uint64_t recordedVersion, const CalendarDay& today) {
  if (end == RootWalkEnd::Broken) return ListVerdict::RootBroken;
  if (end == RootWalkEnd::Unfinished) return ListVerdict::RootUnfinished;
  if (newest.version < recordedVersion) return ListVerdict::RootRolledBack;
  if (newest.expires < today) return ListVerdict::RootExpired;
  return ListVerdict::Accepted;
}

SignatureCheck CheckListSignatures(const Root& root, const std::string& listBytes,
                                   const std::vector<SignatureLine>* lines, SignatureVerifier& verifier,
                                   std::size_t* signers) {
  // Zeroed first so that every early return leaves signers at 0.
  if (signers != nullptr) *signers = 0;
  if (lines == nullptr) return SignatureCheck::Missing;
  Sha256Digest digest{};
  // A digest that could not be made counts as Invalid, not as Missing.
  if (!verifier.Digest(listBytes, digest)) return SignatureCheck::Invalid;
  const std::size_t count = CountSigners(root.keys, *lines, digest, verifier);
  if (signers != nullptr) *signers = count;
  // Requiring count > 0 means a root with threshold 0, such as a default Root, never verifies a
  // list.
  if (count >= root.threshold && count > 0) return SignatureCheck::Verified;
  // Zero signers is Invalid even when lines were given; TooFewSigners means some keys signed but
  // not enough.
  return count == 0 ? SignatureCheck::Invalid : SignatureCheck::TooFewSigners;
}
