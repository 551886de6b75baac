# shellcheck shell=sh
# Sourced by the shell tests: a scratch folder, $work, removed on exit; fail, which says what
# went wrong and counts it; and finish, the test's last command, which ends it with one line
# and the status. The variables are for the sourcing test.
# shellcheck disable=SC2034
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# finish WHAT: "WHAT: all checks passed" and status 0, or status 1 after the FAIL lines.
finish() {
  [ "$failures" -eq 0 ] && echo "$1: all checks passed"
  [ "$failures" -eq 0 ]
}
