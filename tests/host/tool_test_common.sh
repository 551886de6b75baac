# shellcheck shell=bash
# Sourced by the publishing tool's host tests: a scratch folder made current (removed at the
# end, with the HTTP server of $server when one was started), the count of failures, and the
# checks of a command's exit code and words.
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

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
