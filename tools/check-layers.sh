#!/usr/bin/env bash
# Includes run one way: core may use every subsystem; update, system, ui, archive and base
# never reach back up into core, and base reaches nothing of the launcher but itself.
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
bad=0
for dir in update system ui archive base; do
  if grep -rnE '#\s*include\s*"launcher/core/' "launcher/$dir"; then
    echo "launcher/$dir reaches up into launcher/core"; bad=1
  fi
done
if grep -rnE '#\s*include\s*"launcher/(core|update|system|ui|archive)/' launcher/base; then
  echo "launcher/base reaches into a subsystem"; bad=1
fi
[ $bad -eq 0 ] && echo "includes run one way"
exit $bad
