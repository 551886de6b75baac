#pragma once

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/update/list/SignatureFormats.h"
#include "publish/commands/Commands.h"
#include "publish/keys/Signing.h"

// The private keys a command signs with, each opened with its own passphrase: a
// --passphrase-file or --passphrase-env applies to the private key named right before it, or,
// given before any key, to every key without its own. Every passphrase source is read (and
// its environment variable removed) before any key is opened, so no key's passphrase
// outlives the start of the command in the environment.

struct NamedKey {
  std::string option;  // the option that named it, without "--"
  std::string path;
  std::unique_ptr<SigningKey> key;
  EcPoint point{};
};

// The keys of `keyOptions`, in command-line order. False after saying why on `err` (a key that
// cannot be opened, a passphrase without a key, two passphrases for one key). Each key file
// encrypted more cheaply than keygen encrypts gets a warning.
bool LoadSigningKeys(const Options& options, std::initializer_list<const char*> keyOptions, std::vector<NamedKey>& keys,
                     std::ostream& err);
