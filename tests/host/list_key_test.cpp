// Configure judges LOGINTARN_LIST_KEY with cmake/ListKeyCheck.cmake; the launcher reads its
// built-in key with PublicKeyFromPem. Both must take and refuse the same texts, and configure
// must say what is wrong with a key it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/update/list/SignatureFormats.h"

namespace {

// Reads a fixture's bytes unchanged; binary mode keeps CR LF as stored. A file that cannot be
// opened gives an empty string, which then fails the case.
std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(TESTS_SOURCE_DIR) + "/fixtures/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Replaces every occurrence of from. The search resumes after the inserted text, so a replacement
// that contains from is not replaced again: "\n" to "\r\n" turns "a\nb" into "a\r\nb" and stops
// there.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What configure says of a key file holding `pem`.
std::string ConfigureVerdict(const std::string& pem) {
  // Every case writes the same file in the test temp directory, overwriting the previous key
  // before cmake reads it.
  const std::string path = ::testing::TempDir() + "list-key-check.pem";
  std::ofstream(path, std::ios::binary) << pem;
  // cmake runs the check script in script mode (-P) with KEY set to the file. Quotes keep paths
  // with spaces whole, and 2>&1 puts cmake's messages into the verdict.
  std::string command = std::string("\"") + CMAKE_COMMAND_PATH + "\" -DKEY=\"" + path + "\" -P \"" + TESTS_SOURCE_DIR +
                        "/support/list_key_check.cmake\" 2>&1";
  std::string output;
  // If popen fails the verdict stays empty. An empty verdict matches neither "accepted\n" nor
  // "refused: ", so the case fails rather than passing unnoticed.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

TEST(ListKeyConfigure, TakesTheKeysTheLauncherTakesAndNamesTheOthers) {
  const std::string good = Fixture("signing/test_site_key.pub.pem");
  // body is the text between the first line end and the END line: the base64 lines with their line
  // ends, without either armour line. For "-----BEGIN...\nAAAA\nBBBB\n-----END..." it is
  // "AAAA\nBBBB\n".
  const std::string body = good.substr(good.find('\n') + 1, good.find("-----END") - good.find('\n') - 1);
  struct Case {
    const char* what;
    std::string pem;
    const char* refusal;  // null: taken; else words the refusal must hold
  } cases[] = {
      {"the tests' key", good, nullptr},
      {"CR LF line ends", Replaced(good, "\n", "\r\n"), nullptr},
      {"words around the block", "a key:\n" + good + "the end\n", nullptr},
      {"the base64 on one line, blanks inside",
       "-----BEGIN PUBLIC KEY-----" + Replaced(body, "\n", " \t") + "-----END PUBLIC KEY-----", nullptr},
      {"an RSA key", Fixture("keys/rsa.pub.pem"), "RSA"},
      {"a compressed point", Fixture("keys/p256-compressed.pub.pem"), "compressed point"},
      {"another curve", Fixture("keys/secp256k1.pub.pem"), "secp256k1"},
      {"the first block counts", Fixture("keys/rsa.pub.pem") + good, "RSA"},
      {"a byte after the key", Fixture("keys/p256-trailing-byte.pub.pem"), "encoding the launcher does not read"},
      {"a length in long form", Fixture("keys/p256-long-length.pub.pem"), "encoding the launcher does not read"},
      {"a base64 digit missing", Replaced(good, "MFkw", "MFw"), "not base64"},
      {"padding inside", Replaced(good, "MFkw", "MF=w"), "not base64"},
      {"no block", body, "no PEM"},
      {"no end line", good.substr(0, good.find("-----END")), "no end line"},
      {"a private key", Fixture("signing/test_site_key.pem"), "no PEM"},
  };
  for (const Case& c : cases) {
    EcPoint point{};
    // The launcher and configure judge the very same text. They must agree on taking it, and on a
    // refusal configure must also say why.
    const bool launcherTakes = PublicKeyFromPem(c.pem, point);
    const std::string verdict = ConfigureVerdict(c.pem);
    EXPECT_EQ(launcherTakes, c.refusal == nullptr) << c.what;
    if (c.refusal == nullptr) {
      EXPECT_EQ(verdict, "accepted\n") << c.what;
    } else {
      // rfind at position 0 can only match at the start, so this checks that the verdict begins
      // with "refused: ".
      EXPECT_EQ(verdict.rfind("refused: ", 0), 0u) << c.what << ": " << verdict;
      EXPECT_NE(verdict.find(c.refusal), std::string::npos) << c.what << ": " << verdict;
    }
  }
}

}  // namespace
