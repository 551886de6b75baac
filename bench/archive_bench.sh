#!/usr/bin/env bash
# Extraction benchmark: ExtractArchive under Wine against two peers in the same run: the
# Windows console 7-Zip (7zr.exe, built by bench/build_7zr.sh from the source package the LZMA
# SDK comes from, for the same architecture) under the same Wine, the peer on the same
# platform; and "7zz x" natively. Archives are made once and kept in the build folder:
#   solid-200   a solid LZMA archive of about 200 MB of generated game-like data;
#   block-1g    one LZMA2 block of 1 GB (zeros, made in seconds; it declares a 64 MiB dictionary);
#   mt-1g       a 1 GB game-like folder packed by "7zz a -mx=1 -ms=4g": one solid LZMA2 block
#               made of independent chunks, which decoders can share out among threads;
#   small-20k   20,000 small files in 400 folders, one solid block;
#   small-20k-again  the same archive over the tree it makes (every file replaced, as an
#               update does), each side's tree put there by an untimed "7zz x" first.
# The sides of one run go one after the other (ours, 7zr.exe, 7zz; the next run the other way
# round), so a machine that other work slows slows them alike; every run prints each side's time and peak memory
# and the ratios of ours to each peer in that run. Per case it then prints the medians of
# the times and of the per-run ratios. For small-20k it also times Wine's floor: a bare
# program that only creates, writes and closes the same number of files in as many folders
# (file_floor_bench), to show how much of the gap Wine itself costs.
# Run by hand (not part of the test command), on the release form by default:
#   bench/archive_bench.sh [build folder]   (default build/win32, the 32-bit build players get)
# ARCHIVE_BENCH_RUNS sets the runs (5), ARCHIVE_BENCH_CASES the cases to run.
# ARCHIVE_BENCH_REFERENCE=<another build folder> times that build's ExtractArchive too, in the
# same runs, for a before/after table (its ratios to the peers, and ours to it).
# "taskset -c 0 bench/archive_bench.sh" runs every side, Wine's server included, on one CPU.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/win32}")
runs=${ARCHIVE_BENCH_RUNS:-5}
cases=${ARCHIVE_BENCH_CASES:-solid-200 block-1g mt-1g small-20k small-20k-again}
reference=${ARCHIVE_BENCH_REFERENCE:+$(realpath "$ARCHIVE_BENCH_REFERENCE")}
work=$build/archive-bench

cmake --build "$build" --target archive_bench file_floor_bench -j2 >/dev/null
[ -n "$reference" ] && cmake --build "$reference" --target archive_bench -j2 >/dev/null
mkdir -p "$work"
case "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")" in
  *mingw32.cmake) arch=i686 ;;
  *) arch=x86_64 ;;
esac
peer=$("$root/bench/build_7zr.sh" "$arch")
# A 64-bit program runs in the process /usr/bin/time started, so its peak memory is the one measured.
[ "$arch" = x86_64 ] && export LOGINTARN_WINE_LOADER=/usr/lib/wine/wine64
echo "build: $build ($arch); peer: $peer${reference:+; reference: $reference}"
echo "machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

# make_archive NAME DATA-MAKER 7ZZ-SWITCHES...
make_archive() {
  local name=$1 maker=$2
  shift 2
  local archive=$work/$name.7z
  [ -f "$archive" ] && return
  echo "making $name (once; kept in $work)"
  rm -rf "$work/data-$name"
  $maker "$work/data-$name"
  (cd "$work/data-$name" && 7zz a -bd -bso0 -bsp0 -t7z "$@" "$archive.part" . && mv "$archive.part" "$archive")
  rm -rf "$work/data-$name"
}
game_data() { python3 "$root/bench/make_archive_data.py" "$1" "$2"; }
data_200() { game_data "$1" 200; }
data_1000() { game_data "$1" 1000; }
small_files() { python3 "$root/bench/make_archive_data.py" "$1" --small 20000; }

windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
source "$root/tools/session.sh"
session_start "$build" >/dev/null
trap 'session_stop; rm -rf "$work"/out-*' EXIT

# side NAME COMMAND...: one timed side of a run; appends "name seconds rss_kb cpu_seconds [the program's line]".
side() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M %U %S' -o "$work/time.out" "$@" >"$work/program.out"
  echo "$name $(awk '{ print $1, $2, $3 + $4 }' "$work/time.out") $(tr '\n' ' ' <"$work/program.out")" >>"$work/$case_name.runs"
}

run_case() {
  case_name=$1
  archive=$work/${1%-again}.7z
  : >"$work/$case_name.runs"
  echo "== $case_name: $(($(stat -L -c %s "$archive") / 1048576)) MB archive," \
    "$(7zz l -slt "$archive" | sed -n 's/^Blocks = //p') block(s), methods $(7zz l -slt "$archive" |
      sed -n 's/^Method = \(.\)/\1/p' | sort -u | paste -sd ',')"
  local outs="out-7z out-7zr out-wine${reference:+ out-ref}"
  for run in $(seq "$runs"); do
    for o in $outs; do rm -rf "${work:?}/$o"; done
    if [ "$case_name" != "${case_name%-again}" ]; then
      for o in $outs; do 7zz x -bd -bso0 -bsp0 -y -o"$work/$o" "$archive"; done
    fi
    echo "run $run" >>"$work/$case_name.runs"
    # Every other run in the reverse order, so that no side always comes first.
    sides="ours peer native${reference:+ reference}"
    [ $((run % 2)) -eq 0 ] && sides=$(echo "$sides" | tr ' ' '\n' | tac | paste -sd ' ')
    for s in $sides; do
      case $s in
        ours) side ours "$build/wine-run.sh" "$build/bin/archive_bench.exe" "$(windows_path "$archive")" \
          "$(windows_path "$work/out-wine")" ;;
        peer) side 7zr.exe "$build/wine-run.sh" "$peer" x -bd -bso0 -bsp0 -y -o"$(windows_path "$work/out-7zr")" \
          "$(windows_path "$archive")" ;;
        native) side 7zz 7zz x -bd -bso0 -bsp0 -y -o"$work/out-7z" "$archive" ;;
        reference) side reference "$build/wine-run.sh" "$reference/bin/archive_bench.exe" "$(windows_path "$archive")" \
          "$(windows_path "$work/out-ref")" ;;
      esac
    done
    if [ "$run" -eq 1 ]; then
      diff -rq "$work/out-7z" "$work/out-wine" >/dev/null || { echo "ExtractArchive and 7zz x made different trees"; exit 1; }
      diff -rq "$work/out-7z" "$work/out-7zr" >/dev/null || { echo "7zr.exe and 7zz x made different trees"; exit 1; }
    fi
    if [ "$case_name" = small-20k ]; then
      rm -rf "$work/out-floor"
      side floor "$build/wine-run.sh" "$build/bin/file_floor_bench.exe" \
        "$(windows_path "$work/out-floor")"
    fi
    python3 "$root/bench/archive_bench_summary.py" --run "$run" "$work/$case_name.runs"
    for o in $outs; do rm -rf "${work:?}/$o"; done
  done
  python3 "$root/bench/archive_bench_summary.py" "$work/$case_name.runs"
}

for name in $cases; do
  case $name in
    solid-200) make_archive "$name" data_200 -m0=LZMA -mx=5 -ms=on ;;
    block-1g) [ -f "$work/$name.7z" ] || python3 "$root/bench/make_archive_data.py" --zeros "$work/$name.7z" 1000 ;;
    mt-1g) make_archive "$name" data_1000 -mx=1 -ms=4g ;;
    small-20k) make_archive "$name" small_files -m0=LZMA2 -mx=5 -ms=on ;;
    small-20k-again) make_archive small-20k small_files -m0=LZMA2 -mx=5 -ms=on ;;
    *) echo "unknown case $name"; exit 2 ;;
  esac
  run_case "$name"
done
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
