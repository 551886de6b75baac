#pragma once

#include <gtest/gtest.h>

#include <string>

// Tests that need root (a small tmpfs, port 21) learn from their fixture what it could set
// up. A test command started without root skips them and lists them in the build's
// tests-not-run.txt, which tools/test.sh prints in one line; one started as root fails
// them, naming what is missing.
enum class RootFixtureState { Ready, NotRoot, Missing };
struct RootFixture {
  RootFixtureState state = RootFixtureState::Missing;
  std::string detail;  // what is needed (NotRoot) or what is missing (Missing)
};

// The state file a fixture script writes (tests/support/full_disk.sh), as Linux names it:
// "ready", "not root: <what is needed>" or "missing: <what>". No file is Missing.
RootFixture ReadRootFixture(const std::string& linuxStatePath);
// Adds the running test to the build's list of tests that did not run.
void NoteTestNotRun(const std::string& reason);
// A Linux path as Wine shows it, through drive Z:.
std::string LinuxPathInWine(const std::string& linuxPath);

// Ends the running test unless the fixture is ready: skipped (and listed) without root,
// failed with root.
#define REQUIRE_ROOT_FIXTURE(fixture)                                           \
  do {                                                                          \
    const RootFixture required = (fixture);                                     \
    if (required.state == RootFixtureState::NotRoot) {                          \
      NoteTestNotRun("needs root: " + required.detail);                         \
      GTEST_SKIP() << "needs root: " << required.detail;                        \
    }                                                                           \
    if (required.state == RootFixtureState::Missing) FAIL() << required.detail; \
  } while (false)
