/*
 * Tests the launcher's system helpers against Windows itself: machine code format, version checks
 * against GetVersion, removal of the Zone.Identifier stream, the module and settings paths, and
 * starting a hidden command. Tests that touch files work in their own scratch folder. The machine
 * code test is skipped when the helper leaves its argument untouched.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>

#include "RootFixture_win.h"
#include "TestFiles_win.h"
#include "launcher/system/MachineCode_win.h"
#include "launcher/system/Paths_win.h"
#include "launcher/system/ProcessStart_win.h"
#include "launcher/system/WindowsVersion_win.h"
#include "launcher/system/ZoneIdentifier_win.h"

namespace {

TEST(MachineCode, TwelveHexDigitsOrUnchanged) {
  std::string code = "unchanged";
  // GetMachineCode leaves its argument unchanged when it has nothing to give; otherwise it must
  // write 12 uppercase hex digits.
  GetMachineCode(code);
  if (code == "unchanged") {
    NoteTestNotRun("no network adapter here");
    GTEST_SKIP() << "no network adapter here";
  }
  ASSERT_EQ(code.size(), 12u);
  for (char c : code) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << code;
}

TEST(WindowsVersion, AnswersFollowTheReportedVersion) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The low byte is the major version and the next byte is the minor. For 6.1, both calls must
  // answer true; for 6.0, only the call with false does.
  DWORD v = ::GetVersion();
#pragma GCC diagnostic pop
  unsigned major = v & 0xFF, minor = (v >> 8) & 0xFF;
  EXPECT_EQ(IsWindowsVersionAtLeast(false), major >= 6);
  EXPECT_EQ(IsWindowsVersionAtLeast(true), major >= 6 && minor != 0);
}

TEST(ZoneIdentifier, MarkRemovedFileKept) {
  ScratchFolder dir("zone");
  std::string exe = dir / "LoginTarn.exe";
  ASSERT_TRUE(WriteWholeFile(exe, "MZ program bytes"));
  // Writes the mark as an alternate data stream of the file, and the attribute query shows the
  // stream exists before removal.
  ASSERT_TRUE(WriteWholeFile(exe + ":Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\n"));
  ASSERT_NE(::GetFileAttributesA((exe + ":Zone.Identifier").c_str()), INVALID_FILE_ATTRIBUTES);

  // Only the stream goes; the file's own bytes must stay as written.
  RemoveZoneIdentifier(exe);
  EXPECT_EQ(::GetFileAttributesA((exe + ":Zone.Identifier").c_str()), INVALID_FILE_ATTRIBUTES);
  std::string content;
  ASSERT_TRUE(ReadWholeFile(exe, content));
  EXPECT_EQ(content, "MZ program bytes");

  // Without a mark nothing changes; an empty path does nothing.
  RemoveZoneIdentifier(exe);
  RemoveZoneIdentifier("");
  ASSERT_TRUE(ReadWholeFile(exe, content));
  EXPECT_EQ(content, "MZ program bytes");
}

TEST(Paths, OwnFolderNameAndSettingsFile) {
  std::string dir, name, withExt, settings;
  // With false the name comes without its extension and with true with it, so the two differ by
  // ".exe".
  ASSERT_TRUE(GetModuleDirectory(dir, &name, false));
  ASSERT_TRUE(GetModuleDirectory(dir, &withExt, true));
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(withExt, name + ".exe");
  // The settings file sits in the program's folder and is named after the program, with .ini in
  // place of .exe.
  ASSERT_TRUE(GetSettingsFilePath(settings));
  EXPECT_EQ(settings, dir + name + ".ini");
  EXPECT_EQ(GetExecutablePath(), dir + withExt);

  std::string temp;
  ASSERT_TRUE(GetTempDirectory(temp));
  EXPECT_EQ(temp.back(), '\\');
}

TEST(HiddenCommand, RunsThroughTheSystemCommandProcessorWithoutWaiting) {
  // The probe records its command line beside itself and stays six seconds.
  ScratchFolder folder("hidden-command");
  std::string probe = folder / "probe.exe";
  ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "fake_command.exe").c_str(), probe.c_str(), FALSE));
  // The probe stays six seconds, so a return within three seconds shows RunHiddenCommand does not
  // wait for it.
  DWORD start = ::GetTickCount();
  ASSERT_TRUE(RunHiddenCommand(probe.c_str(), "first second"));
  EXPECT_LT(::GetTickCount() - start, 3000u);
  std::string report;
  // Polls for the report for up to 100 times 100 ms, since the probe writes it after
  // RunHiddenCommand has returned.
  for (int i = 0; i < 100 && !ReadWholeFile(folder / "command-report.txt", report); ++i) ::Sleep(100);
  // The command processor passes the program and its arguments on (its spacing is its own).
  std::string line = report.substr(0, report.find('\n'));
  // The probe's path must come first, in quotes; the arguments only have to appear somewhere after
  // it.
  EXPECT_EQ(line.find("\"" + probe + "\""), 0u) << line;
  EXPECT_NE(line.find("first second"), std::string::npos) << line;
  // A null program is refused with false and starts nothing.
  EXPECT_FALSE(RunHiddenCommand(nullptr, "x"));
  ::Sleep(6000);  // let the probe end before its folder goes
}

}  // namespace
