/*
 * Turns the key and passphrase options into opened signing keys in two passes. Every passphrase
 * source is read first, keyed by option name and value so that a source given twice is read once.
 * The options are then walked in command-line order, tying each passphrase to the key just before
 * it, or to every key when it comes before all keys. The caller's vector receives the keys only
 * after every one has opened and yielded its public point.
 */
#include "publish/commands/SigningKeys.h"

#include <map>
#include <utility>

#include "launcher/update/list/SignatureLines.h"

namespace {

bool IsPassphraseOption(const std::string& name) { return name == "passphrase-file" || name == "passphrase-env"; }

}  // namespace

bool LoadSigningKeys(const Options& options, std::initializer_list<const char*> keyOptions, std::vector<NamedKey>& keys,
                     std::ostream& err) {
  auto isKeyOption = [&](const std::string& name) {
    for (const char* option : keyOptions) {
      if (name == option) return true;
    }
    return false;
  };
  // Each source read once, whichever keys it serves.
  std::map<std::pair<std::string, std::string>, Passphrase> sources;
  for (const auto& option : options) {
    if (!IsPassphraseOption(option.first) || sources.count(option) != 0) continue;
    if (!ReadPassphrase(option.first, option.second, sources[option], err)) return false;
  }
  const Passphrase* everyKey = nullptr;
  std::vector<std::pair<std::string, std::string>> named;  // option, path
  std::vector<const Passphrase*> own;
  for (const auto& option : options) {
    if (isKeyOption(option.first)) {
      named.push_back(option);
      own.push_back(nullptr);
    } else if (IsPassphraseOption(option.first)) {
      const Passphrase* passphrase = &sources[option];
      // Before any key, the passphrase fills everyKey; after a key, it fills that key's own slot.
      // So --passphrase-file a --key k1 --key k2 --passphrase-env P gives k1 the file a and k2 the
      // variable P. Filling either slot a second time is refused.
      const Passphrase*& slot = named.empty() ? everyKey : own.back();
      if (slot != nullptr) {
        err << (named.empty() ? std::string("give one passphrase before the keys")
                              : "two passphrases for " + named.back().second)
            << "\n";
        return false;
      }
      slot = passphrase;
    }
  }
  std::vector<NamedKey> loaded;
  for (std::size_t i = 0; i < named.size(); ++i) {
    NamedKey key;
    key.option = named[i].first;
    key.path = named[i].second;
    key.key.reset(new SigningKey);
    const Passphrase none;
    // The key's own passphrase comes first, then the one given before all keys, else a
    // default-constructed Passphrase.
    const Passphrase* passphrase = own[i] != nullptr ? own[i] : everyKey != nullptr ? everyKey : &none;
    std::string error;
    if (!key.key->Load(key.path, *passphrase, error)) {
      err << error << "\n";
      return false;
    }
    if (!key.key->PublicPoint(key.point)) {
      err << key.path << ": cannot read its public half\n";
      return false;
    }
    if (!key.key->Weakness().empty()) {
      err << "WARNING: " << key.path << " " << key.key->Weakness()
          << ": whoever takes the file can try passphrases fast. Encrypt it anew (see the README's keys)\n";
    }
    loaded.push_back(std::move(key));
  }
  // `keys` is replaced only here, so every early return leaves the caller's vector as it was.
  keys.swap(loaded);
  return true;
}
