#!/usr/bin/env bash
# Delta benchmark: four versions T0…T3 of a game-like client folder (bench/make_delta_data.py:
# in each step a 512 MiB data pack gets 1 % of its 4 KiB blocks rewritten and 2 % of new data
# inserted at five places, 10 % of 2,000 small files are edited, a program is rebuilt with five
# more functions changed), published as the operator publishes patch releases (tarnpublish
# package --entry, each release given the folders of every earlier tag, so that patches are
# remade against the new tag or chained, whichever is smaller). Prints, in one run, for a
# player at T2, T1 and T0:
#   - the bytes a launcher fetches to reach T3 (what its own planner picks from the signed
#     list's offers: one patch or a chain) against the reference, the sum of the command line's
#     `zstd --patch-from --long -19` patches of every step from that tag to T3 (new files
#     compressed alone), and against the full package;
#   - the time ApplyPatchPackage takes under Wine (the Windows build given, the 32-bit one by
#     default) along what the launcher fetched, against `zstd -d --patch-from --long` natively
#     along the steps from that tag to T3, the two taking turns in each run, and the median of
#     the per-run ratios;
#   - the peak working set and address space of the largest step's process, and the address
#     space of the launcher at rest (login page shown) that a patch's share adds to. Address
#     space counts every region that is not free except the large reserved ranges Wine keeps
#     in stock for a 32-bit process's later allocations (see tests/win/support/AddressSpace_win.h).
# The folders, packages and reference patches are made once and kept in the build folder
# (DELTA_BENCH_REMAKE=1 makes them again); each of DELTA_BENCH_RUNS runs (5) applies the patches
# both ways again, every other run the other way round, and the medians count. Run by hand:
#   bench/delta_bench.sh [Windows build folder] [host build folder]
# "taskset -c 0 bench/delta_bench.sh" keeps every side on one CPU, as the archive benchmark
# explains.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/win32}")
host=$(realpath "${2:-$root/build/host}")
work=$build/delta-bench
tool=$host/bin/tarnpublish
base=http://127.0.0.1:1/delta
tags=(1.0 1.1 1.2 1.3)
last=$((${#tags[@]} - 1))

cmake --build "$build" --target patch_bench -j2 >/dev/null
cmake --build "$host" --target tarnpublish -j2 >/dev/null
mkdir -p "$work"
[ "${DELTA_BENCH_REMAKE:-}" = 1 ] && rm -rf "$work"/t[0-9] "$work/site" "$work/reference"

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", b - a }'; }

if [ ! -f "$work/t$last/Client.exe" ]; then
  echo "making the four folders (once; kept in $work)"
  rm -rf "$work"/t[0-9]
  folders=()
  for k in "${!tags[@]}"; do folders+=("$work/t$k"); done
  python3 "$root/bench/make_delta_data.py" "${folders[@]}"
fi
if [ ! -f "$work/site/list.txt.done" ]; then
  echo "publishing the four tags (once)"
  rm -rf "$work/site"
  "$tool" package --site "$work/site" --new "$work/t0" --tag "${tags[0]}" --base-url $base >/dev/null
  for k in $(seq 1 "$last"); do
    olds=(--old "$work/t$((k - 1))")
    for j in $(seq 0 $((k - 2))); do olds+=(--old "${tags[$j]}=$work/t$j"); done
    start=$(seconds)
    "$tool" package --site "$work/site" "${olds[@]}" --new "$work/t$k" --tag "${tags[$k]}" --base-url $base \
      --entry 0 | sed 's/^/  /'
    echo "  tarnpublish package --entry (${tags[$k]}): $(elapsed "$start" "$(seconds)") s"
  done
  touch "$work/site/list.txt.done"
fi
# The files each step changes or adds.
changed() { # STEP: from t$STEP to the next
  (cd "$work" && { diff -rq "t$1" "t$(($1 + 1))" || true; } |
    sed -n 's/^Files t[0-9]*\/\(.*\) and t[0-9]*\/.* differ$/\1/p; s/^Only in t[0-9]*\/\?\(.*\): \(.*\)$/\1\/\2/p' |
    sed 's#^/##' | sort)
}
for k in $(seq 0 $((last - 1))); do
  [ -f "$work/changed$k.txt" ] || changed "$k" >"$work/changed$k.txt"
done
if [ ! -f "$work/reference/done" ]; then
  echo "making the command line's patches of each step (once)"
  rm -rf "$work/reference"
  for k in $(seq 0 $((last - 1))); do
    start=$(seconds)
    while IFS= read -r file; do
      out="$work/reference/step$k/$file.zst"
      mkdir -p "$(dirname "$out")"
      if [ -f "$work/t$k/$file" ]; then
        zstd -q -19 --long --patch-from="$work/t$k/$file" "$work/t$((k + 1))/$file" -o "$out" 2>/dev/null
      else
        zstd -q -19 --long "$work/t$((k + 1))/$file" -o "$out"
      fi
    done <"$work/changed$k.txt"
    echo "  step ${tags[$k]} to ${tags[$((k + 1))]}: zstd -19 --long --patch-from: $(elapsed "$start" "$(seconds)") s"
  done
  touch "$work/reference/done"
fi
step_bytes() { find "$work/reference/step$1" -name '*.zst' -printf '%s\n' | awk '{ s += $1 } END { print s }'; }
full=$(stat -c %s "$work/site/client-${tags[$last]}.7z")

# The native reference apply of one step: every patch decoded against its old file, into a
# scratch folder.
native_step() { # STEP
  rm -rf "$work/native"
  while IFS= read -r file; do
    mkdir -p "$(dirname "$work/native/$file")"
    if [ -f "$work/t$1/$file" ]; then
      zstd -q -d --long=31 --patch-from="$work/t$1/$file" "$work/reference/step$1/$file.zst" -o "$work/native/$file"
    else
      zstd -q -d --long=31 "$work/reference/step$1/$file.zst" -o "$work/native/$file"
    fi
  done <"$work/changed$1.txt"
}

windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
source "$root/tools/session.sh"
session_start "$build" >/dev/null
trap 'session_stop; rm -rf "$work/game" "$work/native"' EXIT

# What a launcher whose record holds entry 0 at each starting tag fetches: its own planner.
for k in $(seq 0 $((last - 1))); do
  "$build/wine-run.sh" "$build/bin/patch_bench.exe" --plan "$(windows_path "$work/site/list.txt")" "${tags[$k]}" |
    tr -d '\r' >"$work/plan$k.txt"
done
planned() { sed -n 's/^fetch=[^ ]*\/\([^/ ]*\) .*/\1/p' "$work/plan$1.txt"; }

# The launcher's apply along its plan from tag K, on a fresh copy of that tag's folder, in the
# build's Wine prefix: the seconds inside ApplyPatchPackage summed, and the whole processes'.
launcher_apply() { # K
  rm -rf "$work/game"
  # -L: the tags may be links to another build's folders, which a copied link would let the
  # patch change.
  cp -rL "$work/t$1" "$work/game"
  sync
  local inside=0 whole=0 package start
  : >"$work/apply$1.out"
  for package in $(planned "$1"); do
    start=$(seconds)
    "$build/wine-run.sh" "$build/bin/patch_bench.exe" "$(windows_path "$work/site/$package")" \
      "$(windows_path "$work/game")" >>"$work/apply$1.out"
    whole=$(awk -v a="$whole" -v b="$(elapsed "$start" "$(seconds)")" 'BEGIN { print a + b }')
  done
  inside=$(sed -n 's/.*seconds=\([^ ]*\).*/\1/p' "$work/apply$1.out" | awk '{ s += $1 } END { print s }')
  diff -rq "$work/game" "$work/t$last" >/dev/null || { echo "the patched folder differs from T$last" >&2; exit 1; }
  echo "$inside $whole"
}
native_apply() { # K
  local start
  start=$(seconds)
  for step in $(seq "$1" $((last - 1))); do native_step "$step"; done
  elapsed "$start" "$(seconds)"
  rm -rf "$work/native"
}

echo "machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for k in $(seq 0 $((last - 1))); do : >"$work/native$k.times" && : >"$work/apply$k.times"; done
for run in $(seq "${DELTA_BENCH_RUNS:-5}"); do
  for k in $(seq $((last - 1)) -1 0); do
    if [ $((run % 2)) -eq 1 ]; then
      launcher_apply "$k" >>"$work/apply$k.times"
      native_apply "$k" >>"$work/native$k.times"
    else
      native_apply "$k" >>"$work/native$k.times"
      launcher_apply "$k" >>"$work/apply$k.times"
    fi
    echo "run $run, from ${tags[$k]}: zstd -d $(tail -n1 "$work/native$k.times") s; ApplyPatchPackage" \
      "$(tail -n1 "$work/apply$k.times" | awk '{ printf "%.2f s inside, %.2f s whole processes", $1, $2 }')"
  done
done
median() { python3 -c 'import statistics, sys; print("%.2f" % statistics.median(float(x) for x in sys.stdin.read().split()))'; }
# The ratio of each run, inside the calls, to zstd -d in the same run.
per_run() { paste -d' ' <(cut -d' ' -f1 "$work/apply$1.times") "$work/native$1.times" | awk '{ print $1 / $2 }'; }

# The launcher at rest in a game directory of its own (and a Wine prefix of its own, so the
# build's tests never see its shortcut): the address space a patch adds to.
rest=$work/rest
rm -rf "$rest"
mkdir -p "$rest/Data" "$rest/Map" "$rest/Wav"
cp "$build/bin/LoginTarn.exe" "$rest/"
export WINEPREFIX=$work/prefix
"$build/wine-run.sh" "$(windows_path "$rest/LoginTarn.exe")" >/dev/null 2>&1 &
launcher=$!
sleep 20
"$build/wine-run.sh" "$build/bin/patch_bench.exe" --address-space-of LoginTarn.exe >"$work/rest.out" || true
"$build/wine-run.sh" taskkill /f /im LoginTarn.exe >/dev/null 2>&1 || true
# The prefix's server ends whatever taskkill left (the 64-bit launcher outlived it).
WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
wait $launcher 2>/dev/null || true
unset WINEPREFIX

value() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" "$2"; }
echo "full package ${tags[$last]}: $full bytes"
printf '%-5s %-34s %12s %12s %7s %7s %9s %9s %7s\n' from "fetched (what the launcher plans)" bytes "zstd sum" ratio \
  "% full" apply "zstd -d" ratio
for k in $(seq $((last - 1)) -1 0); do
  fetched=$(sed -n 's/.* size=\([0-9]*\) .*/\1/p' "$work/plan$k.txt" | awk '{ s += $1 } END { print s }')
  what=$(awk '{ sub(/^fetch=.*\//, "", $1); printf "%s%s", (NR > 1 ? " + " : ""), $1 }' "$work/plan$k.txt" |
    sed 's/client-//g')
  reference=0
  for step in $(seq "$k" $((last - 1))); do reference=$((reference + $(step_bytes "$step"))); done
  inside=$(cut -d' ' -f1 "$work/apply$k.times" | median)
  native=$(median <"$work/native$k.times")
  ratio=$(per_run "$k" | median)
  awk -v k="${tags[$k]}" -v what="$what" -v fetched="$fetched" -v reference="$reference" -v full="$full" \
    -v inside="$inside" -v native="$native" -v ratio="$ratio" 'BEGIN {
    printf "%-5s %-34s %12d %12d %7.3f %6.2f%% %8.2fs %8.2fs %7.2f\n", k, what, fetched, reference,
      fetched / reference, 100 * fetched / full, inside, native, ratio
  }'
done
echo "apply and zstd -d: medians; ratio: the median of the per-run ratios"
echo "goals: fetched <= 1.3 x the zstd sum and never the full package; apply <= 1 x zstd -d"
# The largest step: the one whose process held the most address space.
awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^peak_address_space_mb=/) { split($i, a, "="); if (a[2] + 0 > m) { m = a[2] + 0; line = $0 } } }
  END { print line }' "$work"/apply[0-9].out >"$work/largest.out"
awk -v ws="$(value peak_working_set_mb "$work/largest.out")" -v space="$(value peak_address_space_mb "$work/largest.out")" \
  -v before="$(value address_space_before_mb "$work/largest.out")" -v bits="$(value pointer_bits "$work/largest.out")" \
  -v rest="$(value address_space_mb "$work/rest.out" | head -n1)" 'BEGIN {
  printf "largest step (%d-bit build): peak working set %.1f MB, peak address space %.1f MB, %.1f MB before the call: the patch adds %.1f MB\n", bits, ws, space, before, space - before
  if (rest != "") printf "launcher at rest      %.1f MB address space; with what the patch adds: %.1f MB (goal <= 600 MB on the 32-bit build)\n", rest, rest + space - before
}'
