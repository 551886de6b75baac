#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"
#include "launcher/update/list/UpdateListCheck_win.h"

// The tests' site key (tests/fixtures/signing/test_site_key.pem): its public half as a
// launcher carries it, and signatures made with its private half, as the operator's tool
// makes them (DER over the list's exact bytes), so tests can sign the lists they write.
ListKey TestSiteListKey();
std::string SignWithTestSiteKey(const std::string& bytes);

// The same with any key pair of the fixtures (tests/fixtures/signing/<name>.pem and
// <name>.pub.pem): its point, and its DER signature of `bytes`.
EcPoint FixtureKeyPoint(const std::string& name);
std::string SignWithFixtureKey(const std::string& name, const std::string& bytes);
// The signature lines of these fixture keys over `bytes`, as a root or "<list>.sigs" holds them.
std::vector<SignatureLine> FixtureSignatures(const std::vector<std::string>& names, const std::string& bytes);
// A launcher built with the tests' root (tests/fixtures/signing/root/1: keys root_key_a, _b
// and _c, threshold 2).
ListKey TestRootListKey();
// A root file of these fixture keys, signed by `signers`.
std::string FixtureRoot(std::uint64_t version, const std::vector<std::string>& keys, std::size_t threshold,
                        const std::vector<std::string>& signers,
                        const CalendarDay& expires = CalendarDay{2099, 12, 31});
// A file's SHA-256 as a list's hash line gives it: lowercase hex.
std::string Sha256Hex(const std::string& bytes);
