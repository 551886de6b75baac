/*
 * Tests how launcher settings load. Defaults come from text embedded as a resource. An INI file
 * may then add only Channel, the value of key 78zen (read into PartnerQuery) and pos, and only
 * under [App]; addresses and switches keep their embedded values. The cases cover an absent file,
 * values cut to 254 characters, GBK bytes passed through unchanged, random bytes and a file of
 * more than 1 MiB. WriteRunMarker writes App/Run=1 and keeps the file's other keys.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "Endpoints.h"
#include "TestFiles_win.h"
#include "launcher/core/LauncherSettings_win.h"

namespace {

// SettingsFilePath has to be set before LoadLauncherSettings runs, since the load reads the file
// from that path.
LauncherSettings LoadWith(const std::string& settingsFile) {
  LauncherSettings s;
  s.SettingsFilePath = settingsFile;
  LoadLauncherSettings(s);
  return s;
}

// The embedded text uses CRLF between lines and has no line break after the last one,
// ForceUseIE=1; the addresses are built from the endpoint macros.
TEST(EmbeddedText, BuiltByteExact) {
  HRSRC info = ::FindResourceA(nullptr, MAKEINTRESOURCEA(kDefaultSettingsResource), kDataResourceType);
  ASSERT_NE(info, nullptr);
  // Resource data has no terminating zero, so the string length comes from SizeofResource.
  const char* data = static_cast<const char*>(::LockResource(::LoadResource(nullptr, info)));
  std::string text(data, ::SizeofResource(nullptr, info));
  const std::string expected =
      std::string("LoginUrl=") + LOGINTARN_PORTAL + "/client/index/gid/42?pos=\r\n" + "HomeUrl=" + LOGINTARN_PORTAL +
      "/tarn\r\n" + "ForumUrl=" + LOGINTARN_FORUM + "/forum-166-1.html\r\n" + "ServiceUrl=" + LOGINTARN_PORTAL +
      "/kefu\r\n" + "PayUrl0=" + LOGINTARN_PORTAL + "/orders/index/gid/42\r\n" + "PayUrl1=" + LOGINTARN_PORTAL +
      "/orders/index/gid/42?sid=%s&uid=%s\r\n" + "UpdateListUrl=" + LOGINTARN_DOWNLOADS +
      "/UpdataAll/Updata_Brannock/list.txt\r\n" + "AntiAddictionUrl=" + LOGINTARN_PORTAL + "/users/realname/flg/5\r\n" +
      "RunDir=BrannockZorvath\r\nShortcut=Brannock-Zorvath\r\nForceUseIE=1";
  EXPECT_EQ(text, expected);
}

TEST(EmbeddedText, LoadedValues) {
  ScratchFolder dir("settings");
  // absent.ini is never created, so every value is an embedded default. OpenStatistics and
  // RunAtCurrent do not appear in the embedded text, so their 1 and 0 come from the loader itself.
  LauncherSettings s = LoadWith(dir / "absent.ini");
  EXPECT_EQ(s.LoginUrl, std::string(LOGINTARN_PORTAL) + "/client/index/gid/42?pos=");
  EXPECT_EQ(s.UpdateListUrl, std::string(LOGINTARN_DOWNLOADS) + "/UpdataAll/Updata_Brannock/list.txt");
  EXPECT_EQ(s.RunDir, "BrannockZorvath");
  EXPECT_EQ(s.Shortcut, "Brannock-Zorvath");
  EXPECT_EQ(s.ForceUseIE, 1);
  EXPECT_EQ(s.OpenStatistics, 1);
  EXPECT_EQ(s.RunAtCurrent, 0);
  EXPECT_EQ(s.MachineCodeParam, "");
  EXPECT_EQ(s.Channel, "");
  EXPECT_EQ(s.PartnerQuery, "");
  EXPECT_EQ(s.pos, "");
}

// No resource has id 9999, so the call returns false and leaves the line list empty.
TEST(EmbeddedText, MissingResourceGivesNoLines) {
  TextLines lines;
  EXPECT_FALSE(LoadResourceLines(kDataResourceType, 9999, lines));
  EXPECT_TRUE(lines.empty());
}

TEST(SettingsFile, DistributionValues) {
  ScratchFolder dir("settings");
  // other_section shows keys outside [App] are ignored; long shows a 300-character value comes
  // back as 254; gbk shows the bytes are kept as they are, not converted.
  struct Case {
    const char* name;
    std::string content;
    std::string channel, partner, pos;
  } cases[] = {
      {"only_pos", "[App]\r\npos=7\r\n", "", "", "7"},
      {"all", "[App]\r\nChannel=abc\r\n78zen=x=1\r\npos=3\r\n", "abc", "x=1", "3"},
      {"other_section", "[Other]\r\nChannel=abc\r\n", "", "", ""},
      {"keys_missing", "[App]\r\nRun=1\r\n", "", "", ""},
      {"long", "[App]\r\nChannel=" + std::string(300, 'c') + "\r\n", std::string(254, 'c'), "", ""},
      {"gbk", "[App]\r\nChannel=\xC7\xFE\xB5\xC0\r\n", "\xC7\xFE\xB5\xC0", "", ""},
  };
  for (const Case& c : cases) {
    std::string path = dir / (std::string(c.name) + ".ini");
    ASSERT_TRUE(WriteWholeFile(path, c.content));
    LauncherSettings s = LoadWith(path);
    EXPECT_EQ(s.Channel, c.channel) << c.name;
    EXPECT_EQ(s.PartnerQuery, c.partner) << c.name;
    EXPECT_EQ(s.pos, c.pos) << c.name;
    // The file never changes an address or a switch.
    EXPECT_EQ(s.ForceUseIE, 1) << c.name;
  }
}

// A linear congruential generator (seed * 1103515245 + 12345, low byte of the value shifted right
// by 16) fills 64 KiB with bytes that are the same on every run, so a failure can be reproduced.
TEST(SettingsFile, GarbageAndHugeFilesFailOnlyThemselves) {
  ScratchFolder dir("settings");
  std::string garbage;
  unsigned seed = 12345;
  for (int i = 0; i < 64 * 1024; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(seed >> 16));
  }
  ASSERT_TRUE(WriteWholeFile(dir / "garbage.ini", garbage));
  LauncherSettings s = LoadWith(dir / "garbage.ini");
  EXPECT_LE(s.Channel.size(), 254u);
  EXPECT_EQ(s.RunDir, "BrannockZorvath");

  // About 1 MiB of filler lines comes before pos, and the test only bounds the length of pos; it
  // does not require the value 9 to be found.
  std::string huge = "[App]\r\n";
  while (huge.size() < 1024 * 1024) huge += "filler=" + std::string(100, 'f') + "\r\n";
  huge += "pos=9\r\n";
  ASSERT_TRUE(WriteWholeFile(dir / "huge.ini", huge));
  LauncherSettings h = LoadWith(dir / "huge.ini");
  EXPECT_LE(h.pos.size(), 254u);
  EXPECT_EQ(h.LoginUrl, std::string(LOGINTARN_PORTAL) + "/client/index/gid/42?pos=");
}

// The file does not exist beforehand, so WriteRunMarker must create it.
TEST(SettingsFile, RunMarkerCreatesTheFile) {
  ScratchFolder dir("settings");
  std::string path = dir / "LoginTarn.ini";
  ASSERT_TRUE(WriteRunMarker(path));
  char value[8] = {};
  ::GetPrivateProfileStringA("App", "Run", "", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "1");
  // An existing value of another key survives.
  ::WritePrivateProfileStringA("App", "pos", "12", path.c_str());
  ASSERT_TRUE(WriteRunMarker(path));
  ::GetPrivateProfileStringA("App", "pos", "", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "12");
}

}  // namespace
