#pragma once

#include <map>
#include <ostream>
#include <string>

// The publishing tool's commands. Each takes its "--name value" options, writes what it
// did to `out` and every fault to `err`, and returns the process exit code: 0 done,
// 1 a fault in the site or the list, 2 a wrong command line.
using Options = std::map<std::string, std::string>;

constexpr char kDefaultListName[] = "list.txt";
constexpr int kDefaultValidDays = 30;

int RunKeygen(const Options& options, std::ostream& out, std::ostream& err);
int RunPackage(const Options& options, std::ostream& out, std::ostream& err);
int RunSign(const Options& options, std::ostream& out, std::ostream& err);
int RunVerify(const Options& options, std::ostream& out, std::ostream& err);
