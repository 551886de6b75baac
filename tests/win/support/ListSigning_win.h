#pragma once

#include <string>

#include "launcher/update/list/UpdateListCheck_win.h"

// The tests' site key (tests/fixtures/signing/test_site_key.pem): its public half as a
// launcher carries it, and signatures made with its private half, as the operator's tool
// makes them (DER over the list's exact bytes), so tests can sign the lists they write.
ListKey TestSiteListKey();
std::string SignWithTestSiteKey(const std::string& bytes);
// A file's SHA-256 as a list's hash line gives it: lowercase hex.
std::string Sha256Hex(const std::string& bytes);
