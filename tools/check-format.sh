#!/usr/bin/env bash
# Every C and C++ file of the repository follows the checked-in .clang-format.
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
bad=0
while IFS= read -r f; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (clang-format -i $f)"; bad=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || find launcher winlib quote tests tools bench -name '*.cpp' -o -name '*.h' -o -name '*.c')
[ $bad -eq 0 ] && echo "every source file is formatted"
exit $bad
