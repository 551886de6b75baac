#pragma once

#include <ostream>

#include "publish/commands/Options.h"

// The publishing tool's commands. Each takes its options, writes what it did to `out` and
// every fault to `err`, and returns the process exit code: 0 done, 1 a fault in the site, the
// list or a key, 2 a wrong command line.
constexpr int kDefaultValidDays = 30;
// The journal's default place: beside the private key (for sign) or the public key (for
// verify), under the key's name with this suffix.
constexpr char kJournalSuffix[] = ".journal";

int RunKeygen(const Options& options, std::ostream& out, std::ostream& err);
int RunPackage(const Options& options, std::ostream& out, std::ostream& err);
int RunSign(const Options& options, std::ostream& out, std::ostream& err);
int RunVerify(const Options& options, std::ostream& out, std::ostream& err);
int RunCheckMirrors(const Options& options, std::ostream& out, std::ostream& err);
int RunRootInit(const Options& options, std::ostream& out, std::ostream& err);
int RunRootRotate(const Options& options, std::ostream& out, std::ostream& err);
