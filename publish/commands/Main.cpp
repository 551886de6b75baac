/*
 * Entry point of the publishing tool. It takes the command from the first argument, or from the
 * first two for the root subcommands, turns the remaining arguments into an ordered list of name
 * and value pairs, and hands them to one Run function whose exit code it returns. A missing or
 * unknown command, or malformed arguments, prints the usage to stderr and exits with 2.
 */
#include <cstring>
#include <iostream>
#include <string>

#include "publish/commands/Commands.h"

namespace {

constexpr char kUsage[] =
    "tarnpublish: publishes signed update lists and client packages\n"
    "\n"
    "  tarnpublish keygen --private KEY.pem --public PUB.pem\n"
    "                     [--encrypt (--passphrase-file FILE | --passphrase-env NAME)]\n"
    "  tarnpublish root init --site DIR --key A.pub.pem --key B.pub.pem ... --threshold N [--days 365]\n"
    "  tarnpublish root rotate --site DIR --key KEY.pem ... --new-key PUB.pem ... --threshold N [--days 365]\n"
    "                          [--journal FILE | --new-journal]\n"
    "  tarnpublish package --site DIR --new FOLDER [--old FOLDER] --tag TAG --base-url URL\n"
    "                      [--group All] [--name FILE.7z] [--list list.txt]\n"
    "                      [--entry N [--patch-name FILE.7z] [--keep-patches 3]]\n"
    "                          (moves entry N to TAG, with patch packages from its tag, given by --old FOLDER or\n"
    "                          --old ITSTAG=FOLDER, and from up to K-1 earlier tags: --old EARLIER=FOLDER remakes\n"
    "                          one against TAG, else the earlier patches chain)\n"
    "                      [--patch-segment-mib 32] [--patch-window-mib 128]\n"
    "  tarnpublish sign --site DIR --key KEY.pem [--key KEY2.pem ...] [--one-key-sig KEY.pem]\n"
    "                   [--days 30] [--list list.txt] [--journal FILE (default KEY.pem.journal) | --new-journal]\n"
    "  tarnpublish verify (--site DIR | --url LIST-URL [--ca CA.pem]) (--root ROOT | --key PUB.pem) [--list list.txt]\n"
    "                     [--journal FILE (default PUB.pem.journal when present)]\n"
    "                     [--serial HIGHEST-ACCEPTED] [--today YYYY-MM-DD]\n"
    "                     [--old TAG=FOLDER ... (every patch and chain from TAG is applied to it)]\n"
    "                     [--old FOLDER (each Patch_ line's from tag: its patch is applied to it)]\n"
    "  tarnpublish check-mirrors (--site DIR | --url LIST-URL) --mirror URL [--mirror URL ...] [--list list.txt]\n"
    "                     [--ca CA.pem] [--packages-only (before the list goes out: the mirrors' lists are not\n"
    "                     compared)]\n"
    "                     (each mirror: a full copy of the download server, as the list's [Mirrors] names it)\n"
    "\n"
    "Nothing is ever asked on the terminal: an encrypted key's passphrase comes from a file\n"
    "(--passphrase-file, readable by its owner only) or from the environment variable named\n"
    "(--passphrase-env, removed from the environment once read). Either applies to the\n"
    "private key named right before it, or, given before any, to every key without its own.\n";

// Options that take no value.
bool IsSwitch(const char* name) {
  // Switches are stored with the value "1", so commands test them by checking for a non-empty
  // value.
  return std::strcmp(name, "encrypt") == 0 || std::strcmp(name, "new-journal") == 0 ||
         std::strcmp(name, "packages-only") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  int first = 2;
  // "root" with nothing after it stays "root", matches no command below and falls through to the
  // usage.
  if (command == "root" && argc >= 3) {
    command += std::string(" ") + argv[2];
    first = 3;
  }
  Options options;
  for (int i = first; i < argc; ++i) {
    // Each argument must begin with "--" and carry a name: a bare word or a lone "--" is rejected.
    if (std::strncmp(argv[i], "--", 2) != 0 || argv[i][2] == '\0') {
      std::cerr << "expected --name value, got \"" << argv[i] << "\"\n\n" << kUsage;
      return 2;
    }
    const char* name = argv[i] + 2;
    if (IsSwitch(name)) {
      options.emplace_back(name, "1");
      continue;
    }
    // A value-taking option given last has no value to take.
    if (i + 1 >= argc) {
      std::cerr << "--" << name << " needs a value\n\n" << kUsage;
      return 2;
    }
    // The next argument becomes the value verbatim, even if it begins with "--". Pairs keep their
    // order and repeats are kept, so an option such as --mirror or --key can be given several
    // times.
    options.emplace_back(name, argv[i + 1]);
    ++i;
  }
  if (command == "keygen") return RunKeygen(options, std::cout, std::cerr);
  if (command == "package") return RunPackage(options, std::cout, std::cerr);
  if (command == "sign") return RunSign(options, std::cout, std::cerr);
  if (command == "verify") return RunVerify(options, std::cout, std::cerr);
  if (command == "check-mirrors") return RunCheckMirrors(options, std::cout, std::cerr);
  if (command == "root init") return RunRootInit(options, std::cout, std::cerr);
  if (command == "root rotate") return RunRootRotate(options, std::cout, std::cerr);
  // Reached only for an unrecognized command, including a root subcommand other than init or
  // rotate.
  std::cerr << kUsage;
  return 2;
}
