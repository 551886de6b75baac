/*
 * Test helper that makes `count` P-256 key pairs in a temporary folder named after the process,
 * loads each private key and keeps its public point. Tests then sign data and build root files by
 * key index. A failure on any key sets Ok() false, but construction goes on, so tests should check
 * Ok() before use. The destructor removes the folder with all key files in it.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"
#include "publish/keys/Signing.h"

// P-256 key pairs made for one test program, and the root files and signature lines they
// sign, as the publishing tool makes them.
class TestSigners {
 public:
  explicit TestSigners(int count) {
    // The process id in the folder name keeps test programs running at the same time from sharing
    // key files.
    folder_ = std::filesystem::temp_directory_path() / ("test-signers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    for (int i = 0; i < count; ++i) {
      const std::string name = (folder_ / ("key" + std::to_string(i))).string();
      // Clears key files left under the same names, so each key is generated fresh.
      std::filesystem::remove(name + ".pem");
      std::filesystem::remove(name + ".pub.pem");
      std::string error;
      keys_.emplace_back(new SigningKey);
      // A point is added even when loading fails, so keys_ and points_ keep the same indices.
      points_.emplace_back();
      if (!GenerateKeyPair(name + ".pem", name + ".pub.pem", nullptr, error) ||
          !keys_.back()->Load(name + ".pem", Passphrase{}, error) || !keys_.back()->PublicPoint(points_.back())) {
        ok_ = false;
      }
    }
  }
  ~TestSigners() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(folder_, ec);
  }

  bool Ok() const { return ok_; }
  // Indices are not checked and must be below the constructor's `count`.
  const EcPoint& Point(int i) const { return points_[i]; }
  std::vector<EcPoint> Points(std::initializer_list<int> which) const {
    std::vector<EcPoint> points;
    for (int i : which) points.push_back(points_[i]);
    return points;
  }

  // The line carries the key's point, the DER signature and its raw form converted from that DER.
  SignatureLine Sign(int i, const std::string& data) const {
    std::string der, error;
    keys_[i]->Sign(data, der, error);
    SignatureLine line;
    line.key = points_[i];
    line.der = der;
    RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(der.data()), der.size(), line.raw);
    return line;
  }
  std::vector<SignatureLine> SignAll(std::initializer_list<int> which, const std::string& data) const {
    std::vector<SignatureLine> lines;
    for (int i : which) lines.push_back(Sign(i, data));
    return lines;
  }

  // A root file of these keys, signed by `signers`.
  std::string RootText(std::uint64_t version, std::initializer_list<int> keys, std::size_t threshold,
                       std::initializer_list<int> signers, CalendarDay expires = CalendarDay{2099, 12, 31}) const {
    // Keys and signers are chosen separately, so a test can build a root signed by keys the root
    // does not list, or by fewer than `threshold` of them.
    Root root;
    root.version = version;
    root.expires = expires;
    root.threshold = threshold;
    root.keys = Points(keys);
    // The signatures are made over exactly this formatted body, which FormatRoot then writes out
    // with them.
    root.body = FormatRootBody(version, expires, threshold, root.keys);
    root.signatures = SignAll(signers, root.body);
    return FormatRoot(root);
  }

 private:
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<SigningKey>> keys_;
  std::vector<EcPoint> points_;
  bool ok_ = true;
};
