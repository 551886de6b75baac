#!/usr/bin/env bash
# Extraction benchmark: ExtractArchive under Wine against two references in the same run: "7zz x"
# natively, and the Windows console 7-Zip (7zr.exe, built by bench/build_7zr.sh from the source
# package the LZMA SDK comes from, for the same architecture) under the same Wine, the peer on
# the same platform. Archives are made once and kept in the build folder:
#   solid-200   a solid LZMA archive of about 200 MB of generated game-like data;
#   block-1g    one LZMA2 block of 1 GB (zeros, made in seconds; it declares a 64 MiB dictionary);
#   small-20k   20,000 small files in 400 folders, one solid block;
#   small-20k-again  the same archive over the tree it makes (every file replaced, as an
#               update does), each side's tree put there by an untimed "7zz x" first.
# Prints, per case and run, the three times and peak memories, then the best figures and
# their ratios to both references. For small-20k it also times Wine's floor: a bare program that only creates,
# writes and closes the same number of files in as many folders (file_floor_bench), printed
# beside "7zz x" to show how much of the gap Wine itself costs. Each file costs Wine three
# round trips to its server; on a virtual machine with an idle second core they wait for
# that core to wake, so this figure swings several-fold with whatever else runs.
# Run by hand (not part of the test command), on the release form by default:
#   bench/archive_bench.sh [build folder]   (default build/win32, the 32-bit build players get)
# ARCHIVE_BENCH_RUNS sets the runs per side (3), ARCHIVE_BENCH_CASES the cases to run.
# "taskset -c 0 bench/archive_bench.sh" runs every side, Wine's server included, on one CPU:
# a round trip then wakes no other CPU, which shows how much of a figure is that wake-up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/win32}")
runs=${ARCHIVE_BENCH_RUNS:-3}
cases=${ARCHIVE_BENCH_CASES:-solid-200 block-1g small-20k small-20k-again}
work=$build/archive-bench

cmake --build "$build" --target archive_bench file_floor_bench -j2 >/dev/null
mkdir -p "$work"
case "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")" in
  *mingw32.cmake) arch=i686 ;;
  *) arch=x86_64 ;;
esac
peer=$("$root/bench/build_7zr.sh" "$arch")
# A 64-bit program runs in the process /usr/bin/time started, so its peak memory is the one measured.
[ "$arch" = x86_64 ] && export LOGINTARN_WINE_LOADER=/usr/lib/wine/wine64
echo "build: $build ($arch); peer: $peer"

# make_archive NAME DATA-MAKER 7ZZ-SWITCHES...
make_archive() {
  local name=$1 maker=$2
  shift 2
  local archive=$work/$name.7z
  [ -f "$archive" ] && return
  echo "making $name (once; kept in $work)"
  rm -rf "$work/data-$name"
  $maker "$work/data-$name"
  (cd "$work/data-$name" && 7zz a -bd -bso0 -bsp0 -t7z "$@" -ms=on "$archive.part" . && mv "$archive.part" "$archive")
  rm -rf "$work/data-$name"
}
game_data() { python3 "$root/bench/make_archive_data.py" "$1" "$2"; }
data_200() { game_data "$1" 200; }
small_files() { python3 "$root/bench/make_archive_data.py" "$1" --small 20000; }

windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
source "$root/tools/session.sh"
session_start "$build" >/dev/null
trap 'session_stop; rm -rf "$work/out-7z" "$work/out-7zr" "$work/out-wine" "$work/out-floor"' EXIT

best() { sort -n | head -n1; }
highest() { sort -n | tail -n1; }

run_case() {
  local name=$1 archive=$work/${1%-again}.7z
  : >"$work/7z.times"
  : >"$work/7zr.times"
  : >"$work/wine.times"
  : >"$work/floor.times"
  echo "== $name: $(($(stat -c %s "$archive") / 1048576)) MB archive, $(7zz l -slt "$archive" | sed -n 's/^Blocks = //p') block(s), dictionary $(7zz l -slt "$archive" | sed -n 's/^Method = //p' | head -n1)"
  for run in $(seq "$runs"); do
    rm -rf "$work/out-7z" "$work/out-7zr" "$work/out-wine"
    if [ "$name" != "${name%-again}" ]; then
      7zz x -bd -bso0 -bsp0 -y -o"$work/out-7z" "$archive"
      7zz x -bd -bso0 -bsp0 -y -o"$work/out-7zr" "$archive"
      7zz x -bd -bso0 -bsp0 -y -o"$work/out-wine" "$archive"
    fi
    /usr/bin/time -f '%e %M' -o "$work/time.out" 7zz x -bd -bso0 -bsp0 -y -o"$work/out-7z" "$archive"
    cat "$work/time.out" >>"$work/7z.times"
    /usr/bin/time -f '%e %M' -o "$work/time.out" "$build/wine-run.sh" "$peer" x -bd -bso0 -bsp0 -y \
      -o"$(windows_path "$work/out-7zr")" "$(windows_path "$archive")" >/dev/null
    cat "$work/time.out" >>"$work/7zr.times"
    /usr/bin/time -f '%e %M' -o "$work/time.out" "$build/wine-run.sh" "$build/bin/archive_bench.exe" \
      "$(windows_path "$archive")" "$(windows_path "$work/out-wine")" >"$work/program.out"
    echo "$(cat "$work/time.out") $(cat "$work/program.out")" >>"$work/wine.times"
    echo "run $run: 7zz x $(tail -n1 "$work/7z.times" | awk '{printf "%.2f s %.1f MB", $1, $2 / 1024}');" \
      "7zr.exe x $(tail -n1 "$work/7zr.times" | awk '{printf "%.2f s %.1f MB (whole Wine process)", $1, $2 / 1024}');" \
      "ExtractArchive $(tail -n1 "$work/wine.times" | awk '{printf "%.2f s (whole Wine process) %.1f MB RSS;", $1, $2 / 1024}')" \
      "$(tail -n1 "$work/wine.times" | cut -d' ' -f3-)"
    [ $run -eq 1 ] && { diff -rq "$work/out-7z" "$work/out-wine" >/dev/null || { echo "ExtractArchive and 7zz x made different trees"; exit 1; }; }
    [ $run -eq 1 ] && { diff -rq "$work/out-7z" "$work/out-7zr" >/dev/null || { echo "7zr.exe and 7zz x made different trees"; exit 1; }; }
    if [ "$name" = small-20k ]; then
      rm -rf "$work/out-floor"
      /usr/bin/time -f '%e' -o "$work/time.out" "$build/wine-run.sh" "$build/bin/file_floor_bench.exe" \
        "$(windows_path "$work/out-floor")" >"$work/program.out"
      echo "$(cat "$work/time.out") $(cat "$work/program.out")" >>"$work/floor.times"
      echo "       Wine floor (create, write, close only) $(tail -n1 "$work/floor.times" | awk '{printf "%.2f s (whole Wine process);", $1}')" \
        "$(tail -n1 "$work/floor.times" | cut -d' ' -f2-)"
    fi
  done
  local seven_s seven_kb peer_s peer_kb wine_s wine_kb inner_s peak_ws
  seven_s=$(cut -d' ' -f1 "$work/7z.times" | best)
  seven_kb=$(cut -d' ' -f2 "$work/7z.times" | highest)
  peer_s=$(cut -d' ' -f1 "$work/7zr.times" | best)
  peer_kb=$(cut -d' ' -f2 "$work/7zr.times" | highest)
  wine_s=$(cut -d' ' -f1 "$work/wine.times" | best)
  wine_kb=$(cut -d' ' -f2 "$work/wine.times" | highest)
  inner_s=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$work/wine.times" | best)
  peak_ws=$(sed -n 's/.*peak_working_set_mb=\([0-9.]*\).*/\1/p' "$work/wine.times" | highest)
  awk -v s="$seven_s" -v sk="$seven_kb" -v p="$peer_s" -v pk="$peer_kb" -v w="$wine_s" -v wk="$wine_kb" -v i="$inner_s" \
    -v ws="$peak_ws" 'BEGIN {
    printf "best: 7zz x %.2f s, peak RSS %.1f MB; 7zr.exe x under Wine %.2f s, peak RSS %.1f MB;\n", s, sk / 1024, p, pk / 1024
    printf "      ExtractArchive %.2f s whole process (%.2f s inside the call),\n", w, i
    printf "      peak RSS %.1f MB (Wine process), peak working set %.1f MB (as the program sees it)\n", wk / 1024, ws
    printf "ratio ExtractArchive / 7zz: time %.2f (%.2f inside the call), peak memory %.2f (RSS)\n", w / s, i / s, wk / sk
    printf "ratio ExtractArchive / 7zr.exe under Wine: time %.2f, peak memory %.2f (RSS)\n", w / p, wk / pk
  }'
  [ -s "$work/floor.times" ] || return 0
  local floor_s floor_inner
  floor_s=$(cut -d' ' -f1 "$work/floor.times" | best)
  floor_inner=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$work/floor.times" | best)
  awk -v s="$seven_s" -v w="$wine_s" -v i="$inner_s" -v f="$floor_s" -v fi="$floor_inner" 'BEGIN {
    printf "reference: Wine floor %.2f s whole process (%.2f s inside) = %.2f x 7zz x; ExtractArchive = %.2f x the floor (%.2f inside)\n", f, fi, f / s, w / f, i / fi
  }'
}

for name in $cases; do
  case $name in
    solid-200) make_archive "$name" data_200 -m0=LZMA -mx=5 ;;
    block-1g) [ -f "$work/$name.7z" ] || python3 "$root/bench/make_archive_data.py" --zeros "$work/$name.7z" 1000 ;;
    small-20k) make_archive "$name" small_files -m0=LZMA2 -mx=5 ;;
    small-20k-again) make_archive small-20k small_files -m0=LZMA2 -mx=5 ;;
    *) echo "unknown case $name"; exit 2 ;;
  esac
  run_case "$name"
done
