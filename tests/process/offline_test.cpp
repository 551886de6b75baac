// Runs inside a network of its own that has only the loopback interface (see offline.sh):
// the system reports no Internet connection until the script adds a link on request.
// The launcher to try lies beside this program as LoginTarn.exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "LauncherProcess_win.h"
#include "TestFiles_win.h"

namespace {

TEST(OfflineStart, NoLoginPageUntilAConnectionComesThenItOpens) {
  const std::string folder = TestProgramDirectory();
  MakeGameDirectory(folder);
  RequestCatcher page;
  ProcessUnderTest launcher;
  ASSERT_TRUE(launcher.Start(folder + "LoginTarn.exe", "-url " + page.Base() + "/login"));
  HWND window = WaitForTopLevelWindow(launcher.Id(), L"Zorvath", 20000);
  ASSERT_NE(window, nullptr) << "the launcher did not show its window offline";
  EXPECT_EQ(page.FirstRequestLine(3000), "") << "the login page was opened without a connection";

  // The connection poll notices the link within its half-second period.
  ASSERT_TRUE(WriteWholeFile(folder + "connect", "now"));
  std::string request = page.FirstRequestLine(20000);
  EXPECT_EQ(request.rfind("GET /login", 0), 0u) << request;
  EXPECT_TRUE(::IsWindowVisible(window));
  launcher.Kill();
}

}  // namespace
