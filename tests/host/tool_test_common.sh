# shellcheck shell=bash
# Sourced by the publishing tool's host tests: the shell tests' scratch folder and count of
# failures (tests/support/script_test.sh), made current; the HTTP server of $server, when one
# was started, stopped at the end; and the checks of a command's exit code and words.
# shellcheck source=tests/support/script_test.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_test.sh"
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

# expect_exit RC NAME PATTERN CMD...: the command exits RC and says PATTERN.
expect_exit() {
  local want=$1 name=$2 pattern=$3
  shift 3
  local output
  output=$("$@" 2>&1)
  local rc=$?
  [ "$rc" -eq "$want" ] || fail "$name: exit $rc, want $want ($output)"
  grep -q -- "$pattern" <<<"$output" || fail "$name: no \"$pattern\" in: $output"
}
expect_fault() { expect_exit 1 "$@"; }
expect_ok() { expect_exit 0 "$@"; }
