#!/usr/bin/env bash
# The layer check on a scratch copy of the launcher: the tree as it is passes; each planted
# include below is refused or let through as the order says.
# Usage: layers_test.sh <source dir>
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/launcher" "$work/launcher"
check() { "$src/tools/check-layers.sh" "$work" >"$work/out" 2>&1; }
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

check || fail "the tree as it is: $(cat "$work/out")"

# file | include planted at its top | refused or accepted
while IFS='|' read -r file include want; do
  [ -n "$file" ] || continue
  cp "$work/$file" "$work/kept"
  { printf '%s\n' "$include"; cat "$work/kept"; } >"$work/$file"
  if check; then got=accepted; else got=refused; fi
  [ "$got" = "$want" ] || fail "$file with $include: $got, want $want ($(cat "$work/out"))"
  mv "$work/kept" "$work/$file"
done <<'CASES'
launcher/update/transfer/TransferRate.cpp|#include "launcher/update/list/UpdateListRules.h"|refused
launcher/update/transfer/DownloadQueue_win.h|#include "launcher/update/statistics/StatisticsReports.h"|refused
launcher/update/list/UpdateListRules.cpp|#include "launcher/update/transfer/DownloadQueue_win.h"|refused
launcher/update/list/UpdateListRules.cpp|#include "launcher/update/transfer/DownloadItem.h"|refused
launcher/update/list/ClientUpdatePlan.h|#include "launcher/update/record/LocalRecord_win.h"|refused
launcher/update/list/UpdateListText.h|#  include "launcher/update/flow/UpdateFlow.h"|refused
launcher/update/list/UpdateListText.h|#include "launcher/update/apply/ClientUpdate_win.h"|refused
launcher/update/record/LocalRecord_win.cpp|#include "launcher/update/list/UpdateListText.h"|accepted
launcher/update/record/LocalRecord_win.cpp|#include "launcher/update/transfer/PartFile_win.h"|refused
launcher/update/patch/PatchManifest.cpp|#include "launcher/update/list/UpdateListRules.h"|refused
launcher/update/apply/ClientUpdate_win.cpp|#include "launcher/update/flow/UpdatePrompts.h"|refused
launcher/update/apply/ClientUpdate_win.cpp|#include "launcher/update/statistics/StatisticsReports.h"|refused
launcher/update/apply/ClientUpdate_win.cpp|#include "launcher/update/transfer/DownloadQueue_win.h"|accepted
launcher/update/apply/ClientUpdate_win.cpp|#include "launcher/update/patch/PatchManifest.h"|accepted
launcher/update/statistics/StatisticsReports.cpp|#include "launcher/update/list/UpdateListText.h"|refused
launcher/update/statistics/StatisticsReports.cpp|#include "launcher/update/transfer/HttpCalls_win.h"|accepted
launcher/update/flow/UpdateFlow.cpp|#include "launcher/update/statistics/StatisticsReports.h"|accepted
launcher/update/flow/UpdateFlow.cpp|#include "launcher/update/record/LocalRecord_win.h"|accepted
launcher/update/flow/UpdateFlow.cpp|#include "launcher/update/UpdateFlow.h"|refused
launcher/update/transfer/TransferRate.cpp|#include "launcher/core/LauncherSettings.h"|refused
launcher/base/KeyValueLines.cpp|#include "launcher/update/list/UpdateListText.h"|refused
launcher/core/LauncherWindow_win.cpp|#include "launcher/update/transfer/DownloadQueue_win.h"|refused
launcher/core/LauncherWindow_win.h|#include "launcher/update/record/LocalRecord_win.h"|refused
launcher/core/LauncherWindow_win.cpp|#include "launcher/update/flow/UpdateFlow_win.h"|accepted
CASES

# A file straight in launcher/update belongs to no room, and a folder there is no room unless
# the order names it.
touch "$work/launcher/update/Stray.h"
check && fail "a file directly in launcher/update was let through"
rm "$work/launcher/update/Stray.h"
mkdir "$work/launcher/update/hall"
check && fail "a folder of launcher/update that is no room was let through"
rmdir "$work/launcher/update/hall"

[ "$failures" -eq 0 ] && echo "layer check: all cases as expected"
[ "$failures" -eq 0 ]
