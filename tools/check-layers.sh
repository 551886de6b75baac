#!/usr/bin/env bash
# Includes run one way: core may use every subsystem; update, system, ui, archive and base
# never reach back up into core, and base reaches nothing of the launcher but itself.
# Inside the update engine every file lives in a room, and the rooms stack: flow decides and
# may use them all; apply uses list and transfer; statistics uses transfer for its HTTP
# calls; list knows of transfer only the item it is handed; transfer uses no other room.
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

rooms="flow apply list transfer statistics"
may_use() {
  case $1 in
    flow) echo "flow apply list transfer statistics" ;;
    apply) echo "apply list transfer" ;;
    statistics) echo "statistics transfer" ;;
    list) echo "list" ;;
    transfer) echo "transfer" ;;
  esac
}
for f in launcher/update/*; do
  [ -f "$f" ] || continue
  echo "$f: every file of the update engine belongs in one of its rooms ($rooms)"; bad=1
done
for room in $rooms; do
  [ -d "launcher/update/$room" ] || continue
  allowed=" $(may_use "$room") "
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    target=$(printf '%s\n' "$hit" | sed -E 's#.*"launcher/update/([^"]*)".*#\1#')
    case "$room:$target" in list:transfer/DownloadItem.h) continue ;; esac
    case "$allowed" in *" ${target%%/*} "*) [ "$target" != "${target%%/*}" ] && continue ;; esac
    echo "$hit"
    echo "launcher/update/$room may not include launcher/update/$target"; bad=1
  done < <(grep -rnE '#\s*include\s*"launcher/update/' "launcher/update/$room" || true)
done
[ $bad -eq 0 ] && echo "includes run one way"
exit $bad
