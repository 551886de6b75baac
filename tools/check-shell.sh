#!/usr/bin/env bash
# Every shell script of the repository passes shellcheck at warning level, following what it
# sources: *.sh, *.sh.in and whatever starts with a shell's #! line.
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
command -v shellcheck >/dev/null || { echo "shellcheck is not installed (tools/setup.sh installs it)"; exit 1; }
scripts=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  case "$f" in
    *.sh | *.sh.in) scripts+=("$f") ;;
    *) head -n 1 "$f" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)' && scripts+=("$f") ;;
  esac
done < <(git ls-files)
[ ${#scripts[@]} -gt 0 ] || { echo "no shell scripts found under $root"; exit 1; }
if shellcheck -x -S warning "${scripts[@]}"; then
  echo "${#scripts[@]} shell scripts pass shellcheck"
else
  exit 1
fi
