#!/usr/bin/env bash
# The shell-script check on scratch repositories: a clean script passes; a warning in a
# script found by its name or by its #! line is refused; other programs are not its business.
# Usage: shell_check_test.sh <source dir>
set -u
src=$1
# shellcheck source=tests/support/script_test.sh
. "$src/tests/support/script_test.sh"

# case | file | its text | refused or accepted
while IFS='|' read -r name file text want; do
  [ -n "$name" ] || continue
  repo="$work/$name"
  mkdir -p "$repo"
  git -C "$repo" init -q
  printf '#!/usr/bin/env bash\necho "clean"\n' >"$repo/clean.sh"
  mkdir -p "$(dirname "$repo/$file")"
  printf "$text" >"$repo/$file"
  git -C "$repo" add -A
  if "$src/tools/check-shell.sh" "$repo" >"$work/out" 2>&1; then got=accepted; else got=refused; fi
  [ "$got" = "$want" ] || fail "$name: $got, want $want ($(cat "$work/out"))"
done <<'CASES'
clean|tools/also-clean.sh|#!/usr/bin/env bash\nset -eu\necho "$1"\n|accepted
by name|tools/unused.sh|#!/usr/bin/env bash\nunused=1\n|refused
template|tools/run.sh.in|#!/bin/sh\ncd @DIR@\n|refused
no extension|ci/run|#!/bin/sh\nunused=1\n|refused
sourced|tools/lib.sh|# shellcheck shell=bash\nunused=1\n|refused
not a shell|tools/make.py|#!/usr/bin/env python3\nunused=1\n|accepted
CASES

# A tree without scripts is a wrong root, not a clean one.
mkdir "$work/empty" && git -C "$work/empty" init -q
"$src/tools/check-shell.sh" "$work/empty" >/dev/null 2>&1 && fail "a tree without shell scripts passed"

finish "shell check"
