/*
 * Implements keygen: checks the options, loads an optional passphrase, and has GenerateKeyPair
 * write the private and public key files. It then prints where each file went and where the
 * journal will be kept.
 */
#include <ostream>
#include <string>

#include "publish/commands/Commands.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"

int RunKeygen(const Options& options, std::ostream& out, std::ostream& err) {
  if (!OnlyKnownOptions(options, {"private", "public", "encrypt", "passphrase-file", "passphrase-env"}, err) ||
      !RequiredOptions(options, {"private", "public"}, err)) {
    return 2;
  }
  const std::string privatePath = Option(options, "private");
  const bool encrypt = !Option(options, "encrypt").empty();
  Passphrase passphrase;
  if (!LoadPassphrase(Option(options, "passphrase-file"), Option(options, "passphrase-env"), passphrase, err)) return 2;
  std::string error;
  // --encrypt and a passphrase must come together; either one alone is a command-line error (2). A
  // failure to make the keys is a site or key fault (1).
  if (encrypt != passphrase.given) {
    err << (encrypt ? "--encrypt needs --passphrase-file FILE or --passphrase-env NAME\n"
                    : "a passphrase is used only with --encrypt\n");
    return 2;
  }
  // A null passphrase has the private key written unencrypted.
  if (!GenerateKeyPair(privatePath, Option(options, "public"), encrypt ? &passphrase : nullptr, error)) {
    err << error << "; no key made\n";
    return 1;
  }
  out << "private key: " << privatePath << (encrypt ? " (encrypted" : " (not encrypted")
      << "; keep it off the download server)\n"
      << "public key:  " << Option(options, "public")
      << " (for a root: tarnpublish root init --key ...; or build the launcher with LOGINTARN_LIST_KEY set to it)\n"
      << "journal:     " << privatePath << kJournalSuffix
      << " (begun by the first sign with --new-journal; keep it with the key and back both up together)\n";
  return 0;
}
