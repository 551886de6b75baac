#!/usr/bin/env bash
# Delta benchmark: two versions of a game-like client folder (bench/make_delta_data.py: a
# 512 MiB data pack with 1 % of its 4 KiB blocks rewritten and 2 % of new data inserted at
# five places, 2,000 small files of which 10 % are edited, a program rebuilt with five
# functions changed), published as the operator publishes a patch release (tarnpublish
# package --entry). Prints, in one run:
#   - the full package (the whole new folder) and the patch package, in bytes;
#   - the reference: the sum of `zstd --patch-from --long -19` patches made by the command
#     line for the same files (new files compressed alone), and the patch package's ratio to it;
#   - the bytes a launcher at the previous tag fetches for the update, and their share of the
#     full package;
#   - the time ApplyPatchPackage takes under Wine (the Windows build given, the 32-bit one by
#     default) against `zstd -d --patch-from --long` on the same files natively, the two
#     taking turns in each run, and the median of the per-run ratios;
#   - the peak working set and address space of that process, and the address space of the
#     launcher at rest (login page shown) that the patch's share adds to. Address space counts
#     every region that is not free except the large reserved ranges Wine keeps in stock for a
#     32-bit process's later allocations (see tests/win/support/AddressSpace_win.h).
# The folders, packages and reference patches are made once and kept in the build folder
# (DELTA_BENCH_REMAKE=1 makes them again); each of DELTA_BENCH_RUNS runs (5) applies the patch
# both ways again, and the medians count. DELTA_BENCH_REFERENCE=<another Windows build folder>
# applies it with that build's ApplyPatchPackage too, in the same runs, for a before/after
# table. Run by hand:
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

reference_build=${DELTA_BENCH_REFERENCE:+$(realpath "$DELTA_BENCH_REFERENCE")}
cmake --build "$build" --target patch_bench -j2 >/dev/null
[ -n "$reference_build" ] && cmake --build "$reference_build" --target patch_bench -j2 >/dev/null
cmake --build "$host" --target tarnpublish -j2 >/dev/null
mkdir -p "$work"
[ "${DELTA_BENCH_REMAKE:-}" = 1 ] && rm -rf "$work/old" "$work/new" "$work/site" "$work/reference"

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", b - a }'; }

if [ ! -f "$work/new/Client.exe" ]; then
  echo "making the two folders (once; kept in $work)"
  rm -rf "$work/old" "$work/new"
  python3 "$root/bench/make_delta_data.py" "$work/old" "$work/new"
fi
if [ ! -f "$work/site/list.txt.done" ]; then
  echo "publishing both tags (once)"
  rm -rf "$work/site"
  "$tool" package --site "$work/site" --new "$work/old" --tag 1.0 --base-url $base >/dev/null
  start=$(seconds)
  "$tool" package --site "$work/site" --old "$work/old" --new "$work/new" --tag 1.1 --base-url $base --entry 0 |
    sed 's/^/  /'
  echo "  tarnpublish package --entry: $(elapsed "$start" "$(seconds)") s, full package and patch package together"
  touch "$work/site/list.txt.done"
fi
(cd "$work" && { diff -rq old new || true; } | sed -n 's/^Files old\/\(.*\) and new\/.* differ$/\1/p; s/^Only in new\/\?\(.*\): \(.*\)$/\1\/\2/p' |
  sed 's#^/##' | sort) >"$work/changed.txt"
if [ ! -f "$work/reference/done" ]; then
  echo "making the command line's patches (once)"
  rm -rf "$work/reference"
  start=$(seconds)
  while IFS= read -r file; do
    mkdir -p "$(dirname "$work/reference/$file")"
    if [ -f "$work/old/$file" ]; then
      zstd -q -19 --long --patch-from="$work/old/$file" "$work/new/$file" -o "$work/reference/$file.zst" 2>/dev/null
    else
      zstd -q -19 --long "$work/new/$file" -o "$work/reference/$file.zst"
    fi
  done <"$work/changed.txt"
  echo "  zstd -19 --long --patch-from: $(elapsed "$start" "$(seconds)") s"
  touch "$work/reference/done"
fi

full=$(stat -c %s "$work/site/client-1.1.7z")
patch=$(stat -c %s "$work/site/client-1.1-from-1.0.7z")
reference=$(find "$work/reference" -name '*.zst' -printf '%s\n' | awk '{ s += $1 } END { print s }')
fetched=$patch

# The native reference apply: every patch decoded against its old file, into a scratch folder.
native_apply() {
  rm -rf "$work/native"
  local start
  start=$(seconds)
  while IFS= read -r file; do
    mkdir -p "$(dirname "$work/native/$file")"
    if [ -f "$work/old/$file" ]; then
      zstd -q -d --long=31 --patch-from="$work/old/$file" "$work/reference/$file.zst" -o "$work/native/$file"
    else
      zstd -q -d --long=31 "$work/reference/$file.zst" -o "$work/native/$file"
    fi
  done <"$work/changed.txt"
  elapsed "$start" "$(seconds)"
  rm -rf "$work/native"
}

# The launcher's apply, on a fresh copy of the old folder, in the build's Wine prefix.
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
source "$root/tools/session.sh"
session_start "$build" >/dev/null
trap 'session_stop; rm -rf "$work/game" "$work/native"' EXIT
# launcher_apply [BUILD]: the given build's ApplyPatchPackage (this one's by default).
launcher_apply() {
  local from=${1:-$build}
  rm -rf "$work/game"
  cp -r "$work/old" "$work/game"
  sync
  local start
  start=$(seconds)
  "$build/wine-run.sh" "$from/bin/patch_bench.exe" "$(windows_path "$work/site/client-1.1-from-1.0.7z")" \
    "$(windows_path "$work/game")" >"$work/apply.out"
  echo "$(elapsed "$start" "$(seconds)") $(cat "$work/apply.out")"
  diff -rq "$work/game" "$work/new" >/dev/null || { echo "the patched folder differs from the new one" >&2; exit 1; }
}
value() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" "${2:-$work/apply.out}"; }

echo "machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
: >"$work/native.times"
: >"$work/apply.times"
: >"$work/reference.times"
inside_of() { sed -n 's/.*seconds=\([^ ]*\).*/\1/p'; }
for run in $(seq "${DELTA_BENCH_RUNS:-5}"); do
  launcher_apply >>"$work/apply.times"
  native_apply >>"$work/native.times"
  [ -n "$reference_build" ] && launcher_apply "$reference_build" >>"$work/reference.times"
  line="run $run: ApplyPatchPackage $(tail -n1 "$work/apply.times" |
    sed 's/^\([^ ]*\) .*seconds=\([^ ]*\).*/\2 s inside, \1 s whole process/'); zstd -d $(tail -n1 "$work/native.times") s"
  [ -n "$reference_build" ] && line="$line; reference $(tail -n1 "$work/reference.times" | cut -d' ' -f1) s whole process"
  echo "$line"
done
median() { python3 -c 'import statistics, sys; print("%.2f" % statistics.median(float(x) for x in sys.stdin.read().split()))'; }
# The ratios of each run, whole process and inside the call, to zstd -d in the same run.
per_run() { paste -d' ' <(cut -d' ' -f1 "$1") <(inside_of <"$1") "$work/native.times" | awk '{ print $1 / $3, $2 / $3 }'; }
native=$(median <"$work/native.times")
whole=$(cut -d' ' -f1 "$work/apply.times" | median)
inside=$(inside_of <"$work/apply.times" | median)
ratio_whole=$(per_run "$work/apply.times" | cut -d' ' -f1 | median)
ratio_inside=$(per_run "$work/apply.times" | cut -d' ' -f2 | median)
if [ -n "$reference_build" ]; then
  echo "reference build $reference_build: median $(cut -d' ' -f1 "$work/reference.times" | median) s whole process;" \
    "ratio to zstd -d $(per_run "$work/reference.times" | cut -d' ' -f1 | median) whole process," \
    "$(per_run "$work/reference.times" | cut -d' ' -f2 | median) inside (medians of the per-run ratios);" \
    "ours / reference $(paste -d' ' <(cut -d' ' -f1 "$work/apply.times") <(cut -d' ' -f1 "$work/reference.times") |
      awk '{ print $1 / $2 }' | median) (median of the per-run ratios, whole process)"
fi
tail -n1 "$work/apply.times" | cut -d' ' -f2- >"$work/apply.out"

# The launcher at rest in a game directory of its own (and a Wine prefix of its own, so the
# build's tests never see its shortcut): the address space the patch adds to.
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
wait $launcher 2>/dev/null || true
WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
unset WINEPREFIX

awk -v full="$full" -v patch="$patch" -v reference="$reference" -v fetched="$fetched" -v native="$native" \
  -v inside="$inside" -v whole="$whole" -v ws="$(value peak_working_set_mb)" \
  -v ratio_inside="$ratio_inside" -v ratio_whole="$ratio_whole" \
  -v space="$(value peak_address_space_mb)" \
  -v before="$(value address_space_before_mb)" -v bits="$(value pointer_bits)" -v files="$(wc -l <"$work/changed.txt")" \
  -v rest="$(value address_space_mb "$work/rest.out" | head -n1)" 'BEGIN {
  printf "%d changed files\n", files
  printf "full package          %12d bytes\n", full
  printf "patch package         %12d bytes   %.3f x the command line'"'"'s patches (goal <= 1.1)\n", patch, patch / reference
  printf "command line patches  %12d bytes   (zstd -19 --long --patch-from, summed)\n", reference
  printf "fetched by a launcher %12d bytes   %.2f %% of the full package (goal <= 5 %%)\n", fetched, 100 * fetched / full
  printf "apply under Wine      %8.2f s inside ApplyPatchPackage, %.2f s whole process (%d-bit build; median)\n", inside, whole, bits
  printf "native zstd -d        %8.2f s   (median) ratio %.2f inside, %.2f whole process (medians of the per-run ratios; goal <= 1)\n", native, ratio_inside, ratio_whole
  printf "peak working set      %.1f MB\n", ws
  printf "peak address space    %.1f MB, %.1f MB before the call: the patch adds %.1f MB\n", space, before, space - before
  if (rest != "") printf "launcher at rest      %.1f MB address space; with what the patch adds: %.1f MB (goal <= 600 MB on the 32-bit build)\n", rest, rest + space - before
}'
