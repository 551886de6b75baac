/*
 * Tells the Windows tests what a Linux-side fixture script managed to set up. The script's state
 * file is read through Wine's Z: drive and sorted into Ready, NotRoot or Missing. A test that
 * cannot run has its name appended to the build's shared list of tests that did not run.
 */
#include "RootFixture_win.h"

#include <windows.h>

#include "TestFiles_win.h"
#include "winlib/Handles_win.h"

// For example, "/tmp/a/b" becomes "Z:\tmp\a\b".
std::string LinuxPathInWine(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

RootFixture ReadRootFixture(const std::string& linuxStatePath) {
  RootFixture fixture;
  std::string text;
  if (!ReadWholeFile(LinuxPathInWine(linuxStatePath), text)) {
    fixture.detail = "the fixture left no state in " + linuxStatePath;
    return fixture;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string notRoot = "not root: ", missing = "missing: ";
  if (text == "ready") {
    fixture.state = RootFixtureState::Ready;
  } else if (text.compare(0, notRoot.size(), notRoot) == 0) {
    fixture.state = RootFixtureState::NotRoot;
    fixture.detail = text.substr(notRoot.size());
  } else {
    // Text that matches neither known form stays Missing, and the whole text becomes its detail.
    fixture.detail = text.compare(0, missing.size(), missing) == 0 ? text.substr(missing.size()) : text;
  }
  return fixture;
}

void NoteTestNotRun(const std::string& reason) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string program = path;
  // Only the program's file name is kept. Without a backslash, npos+1 wraps to 0 and the whole
  // path stays.
  program = program.substr(program.find_last_of('\\') + 1);
  std::string line = program + " " + test->test_suite_name() + "." + test->name() + " (" + reason + ")\n";
  // OPEN_ALWAYS creates the list when it is absent, and FILE_APPEND_DATA makes each line land at
  // the end, so several test programs can add to one file. If the open fails, the line is dropped.
  winlib::UniqueFileHandle list(::CreateFileA(LinuxPathInWine(TESTS_BUILD_DIR "/tests-not-run.txt").c_str(),
                                              FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (list) ::WriteFile(list.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
