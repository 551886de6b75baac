#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/SignatureLines.h"

// A root of trust for update lists: the P-256 keys whose signatures count, how many of them
// must sign, the day after which it judges no list, and its version in the chain of roots
// the operator publishes beside the list ("root/1", "root/2", ...). A launcher is built with
// one root and takes the next only when a threshold of its keys and a threshold of the next
// root's own keys signed it.
//
// A root file is ASCII lines, each ending with one LF, in this order and nothing else:
//
//   LoginTarn root
//   version 2
//   expires 2027-12-31
//   threshold 2
//   key <X then Y of a P-256 point, 128 lowercase hex digits>     (1 to 32 of them)
//   signature <key> <DER signature, lowercase hex>                (0 to 64 of them)
//
// The signed bytes (the body) are the file from its first byte through the LF that ends the
// last key line. Numbers are decimal without leading zeros; the root is good through the day
// it names, UTC. Each key appears once, and each is a point of the curve. The first root
// carries no signatures (it is built into the launchers); each later root carries those of
// the keys that vouch for it, old and new.

constexpr char kRootHeader[] = "LoginTarn root";
constexpr char kRootFolder[] = "root";
constexpr std::uint32_t kMaxRootFileBytes = 64u << 10;
constexpr std::size_t kMaxRootKeys = 32;
// Nine digits: far more rotations than anyone makes, and each version fits any integer.
constexpr std::uint64_t kHighestRootVersion = 999999999;

struct Root {
  std::uint64_t version = 0;
  CalendarDay expires;
  std::size_t threshold = 0;
  std::vector<EcPoint> keys;
  std::string body;  // the signed bytes
  std::vector<SignatureLine> signatures;
};

// False, with the reason, for anything but a root file as above.
bool ParseRoot(const std::string& bytes, Root& root, const char*& why);

// The body of a root; the caller vouches that it is one (ParseRoot of it holds).
std::string FormatRootBody(std::uint64_t version, const CalendarDay& expires, std::size_t threshold,
                           const std::vector<EcPoint>& keys);
// The body followed by the signature lines.
std::string FormatRoot(const Root& root);

// What a launcher built with one list key trusts: that key alone, threshold 1, version 0,
// expiring never. Such a launcher follows no chain of roots.
Root OneKeyRoot(const EcPoint& key);

bool HoldsKey(const Root& root, const EcPoint& key);

// Where root `version` is served: "root/<version>" in the list's folder (the address up to its
// last "/").
std::string RootAddress(const std::string& listAddress, std::uint64_t version);
