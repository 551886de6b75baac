#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"

// The rules of a chain of roots and of a list judged by its newest root. The cryptography is
// the caller's (the system's on the launcher, libcrypto in the publishing tool); these rules
// decide which signatures count, and how many.

// The platform's SHA-256 and ECDSA P-256 check.
class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  // False when the digest could not be made.
  virtual bool Digest(const std::string& data, Sha256Digest& digest) = 0;
  // True when `signature` is `key`'s over `digest`.
  virtual bool Verify(const EcPoint& key, const Sha256Digest& digest, const RawSignature& signature) = 0;
};

// How many distinct keys of `keys` have a line in `lines` whose signature verifies over
// `digest`. A key is its point: listed twice in `keys`, or signing on several lines, it
// counts once. Lines of other keys count for nothing.
std::size_t CountSigners(const std::vector<EcPoint>& keys, const std::vector<SignatureLine>& lines,
                         const Sha256Digest& digest, SignatureVerifier& verifier);

// The one reason a root is not the next of a chain, or Accepted.
enum class RootStep {
  Accepted,
  Malformed,      // not a root file
  WrongVersion,   // not exactly one above the root it follows
  TooFewOldKeys,  // fewer than the old root's threshold of its keys signed it
  TooFewOwnKeys,  // fewer than its own threshold of its own keys signed it
  DigestFailed,   // the system could not hash it
  ChainBroken,    // an earlier step of this chain failed: nothing is taken after it
  TooManySteps,   // this walk took kMaxRootSteps steps already
};
const char* RootStepName(RootStep step);

// `bytes` as the root after `current`: on Accepted, `next` holds it. Its expiry does not
// matter here: an expired root is a stepping stone, never the judge of a list.
RootStep CheckRootStep(const Root& current, const std::string& bytes, SignatureVerifier& verifier, Root& next,
                       const char** why = nullptr);

// The steps a walk takes at most: a launcher asks for no more roots than this at one list
// fetch, and judges no list when the chain goes on past them.
constexpr int kMaxRootSteps = 32;

// The roots a launcher trusts, from the one it was built with to the newest it has checked.
// A step that fails breaks the chain for good: no later root is taken, and no list judged,
// by this chain.
class RootChain {
 public:
  RootChain() = default;
  explicit RootChain(Root builtIn) : newest_(std::move(builtIn)) {}

  const Root& Newest() const { return newest_; }
  bool Broken() const { return broken_; }
  // A new walk (one list fetch): its steps are counted from none.
  void BeginWalk() { steps_ = 0; }
  int Steps() const { return steps_; }
  // The version the next step must have.
  std::uint64_t NextVersion() const { return newest_.version + 1; }
  RootStep Step(const std::string& bytes, SignatureVerifier& verifier);

 private:
  Root newest_;
  bool broken_ = false;
  int steps_ = 0;
};

// Where a walk ended.
enum class RootWalkEnd {
  Complete,    // the server has no root after the newest
  Unfinished,  // a root could not be fetched, or the walk took all its steps
  Broken,      // a root failed its check
};

// Whether `newest` may judge a list at all: the walk ended at the chain's end, the root is
// not older than the newest the launcher recorded (`recordedVersion`, 0 for none), and it has
// not expired. Accepted, or the one reason why not.
ListVerdict DecideRoot(RootWalkEnd end, const Root& newest, std::uint64_t recordedVersion, const CalendarDay& today);

// The signatures of a list (`lines` null when no signature file came) against `root`:
// Verified when a threshold of its keys signed exactly `listBytes`. `signers`, when given,
// receives how many distinct keys of the root did.
SignatureCheck CheckListSignatures(const Root& root, const std::string& listBytes,
                                   const std::vector<SignatureLine>* lines, SignatureVerifier& verifier,
                                   std::size_t* signers = nullptr);
