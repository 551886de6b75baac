#!/usr/bin/env bash
# Includes run one way: core may use every subsystem; update, system, ui, archive and base
# never reach back up into core, and base reaches nothing of the launcher but itself. Core
# reaches the update engine through its flow, its statistics and the self-update's second
# stage (apply), never its downloads, list or record.
# Inside the update engine every file lives in a room, and the rooms stack: flow decides and
# may use them all; apply uses list, record, patch and transfer; record keeps what the list's
# entries did; statistics uses transfer for its HTTP calls; list, patch and transfer use no
# other room.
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
if grep -rnE '#\s*include\s*"launcher/update/(transfer|list|record|patch)/' launcher/core; then
  echo "launcher/core reaches the update engine only through flow, apply and statistics"; bad=1
fi

rooms="flow apply list record patch transfer statistics"
may_use() {
  case $1 in
    flow) echo "flow apply list record patch transfer statistics" ;;
    apply) echo "apply list record patch transfer" ;;
    record) echo "record list" ;;
    statistics) echo "statistics transfer" ;;
    list) echo "list" ;;
    patch) echo "patch" ;;
    transfer) echo "transfer" ;;
  esac
}
for f in launcher/update/*; do
  [ -f "$f" ] || continue
  echo "$f: every file of the update engine belongs in one of its rooms ($rooms)"; bad=1
done
for d in launcher/update/*/; do
  room=$(basename "$d")
  case " $rooms " in *" $room "*) ;; *) echo "$d: not a room of the update engine ($rooms)"; bad=1 ;; esac
done
for room in $rooms; do
  [ -d "launcher/update/$room" ] || continue
  allowed=" $(may_use "$room") "
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    target=$(printf '%s\n' "$hit" | sed -E 's#.*"launcher/update/([^"]*)".*#\1#')
    case "$allowed" in *" ${target%%/*} "*) [ "$target" != "${target%%/*}" ] && continue ;; esac
    echo "$hit"
    echo "launcher/update/$room may not include launcher/update/$target"; bad=1
  done < <(grep -rnE '#\s*include\s*"launcher/update/' "launcher/update/$room" || true)
done
[ $bad -eq 0 ] && echo "includes run one way"
exit $bad
