#!/usr/bin/env bash
# Download benchmarks, run by hand (never by the test command), on each Windows build given:
#   bench/download_bench.sh [build folder...]   (default build/win32 build/win64)
#  1. throughput: 80 files of 2 MiB served by nginx on 127.0.0.1, fetched by the launcher's
#     queue under Wine, by bare WinInet (wininet_floor, built by the same build: four threads of
#     bare reads and writes, the peer on the same platform) and by curl with four parallel
#     transfers, in the same run; ratios queue / bare WinInet (goal: at most 1.1) and
#     queue / curl. Also queue / bare WinInet that puts every byte through the launcher's
#     SHA-256 as it reads (wininet_floor --sha256): the queue checks every file against its
#     digest, and on a machine whose processors the transfer already fills, the hash is what
#     separates the two floors.
#  2. one file of 512 MiB: the queue against one thread of bare WinInet (goal: at most 1.1),
#     and against curl.
#  3. a flaky link: one 200 MiB file from a server that drops the connection after every
#     20 MiB; bytes transferred / size (goal: at most 1.1).
# Each case runs RUNS times (default 5), the sides one after another in every run, and reports
# every run and the medians of the per-run ratios; the load average is printed beside them.
# REFERENCE_ROOT=<another checkout's build folder> times that checkout's queue
# (<REFERENCE_ROOT>/<build name>/bin/download_bench.exe) on the same files in every run of
# cases 1 and 2, for a before/after comparison.
# "taskset -c 0 bench/download_bench.sh" runs everything (nginx, curl, Wine and its server) on
# one CPU, where Wine's round trips to its server wake no other CPU.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/bench_common.sh" "$@"
count=80
size_mib=2
big_mib=512
flaky_mib=200
drop_mib=20

work=$(mktemp -d /tmp/download_bench.XXXXXX)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  sh "$root/tests/support/http_test_server.sh" stop "$work/flaky" >/dev/null 2>&1 || true
  session_stop 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/tools/session.sh"

ms_of() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

mkdir -p "$work/www" "$work/nginx"
# nginx's workers drop root and must still read the files.
chmod 755 "$work" "$work/www"
for i in $(seq 0 $((count - 1))); do
  head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/www/$(printf 'f%02d.bin' "$i")"
done
head -c $((big_mib * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
chmod 644 "$work"/www/*

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
{
  nginx_conf_head "$work/nginx"
  cat <<CONF
  access_log off;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
} >"$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/f00.bin" && break; sleep 0.1; done
base="http://127.0.0.1:$port"
sh "$root/tests/support/http_test_server.sh" start "$work/flaky" >/dev/null
flaky_port=$(cat "$work/flaky/port")

urls=()
for i in $(seq 0 $((count - 1))); do
  f=$(printf 'f%02d.bin' "$i")
  urls+=(-o "$work/curl/$f" "$base/$f")
done

same_files() {
  local i f
  for i in $(seq 0 $((count - 1))); do
    f=$(printf 'f%02d.bin' "$i")
    cmp -s "$work/www/$f" "$1/$f" || { echo "$2 copy of $f differs"; exit 1; }
  done
}

# Milliseconds curl takes for its arguments.
time_curl() {
  local start end
  start=$(date +%s.%N)
  curl -sf "$@" >/dev/null 2>"$work/curl.err" || { cat "$work/curl.err"; exit 1; }
  end=$(date +%s.%N)
  python3 -c "print(round(($end - $start) * 1000, 1))"
}

bench_build() {
  local build bench floor loader reference name
  build=$(realpath "$1")
  name=$(basename "$build")
  bench="$build/bin/download_bench.exe"
  floor="$build/bin/wininet_floor.exe"
  cmake --build "$build" --target download_bench wininet_floor -j2 >/dev/null
  reference=""
  if [ -n "${REFERENCE_ROOT:-}" ]; then
    reference="$REFERENCE_ROOT/$name/bin/download_bench.exe"
    [ -f "$reference" ] || { echo "no reference queue at $reference"; exit 1; }
  fi
  # A 64-bit program runs in the process started here, not in one the WoW64 loader starts.
  loader=/usr/lib/wine/wine
  case "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")" in
    *mingw32.cmake) ;;
    *) loader=/usr/lib/wine/wine64 ;;
  esac
  session_start "$build"
  run() { LC_ALL=zh_CN.UTF-8 HOME="$WINEPREFIX.home" "$loader" "$@"; }
  echo "== build: $build (load average $(load))"

  local q=() c=() f=() qf=() qc=() r=() rf=() rc=() h=() qh=() rh=()
  local run curl_ms queue_ms floor_ms hashed_ms ref_ms line
  for run in $(seq "$runs"); do
    rm -rf "$work/curl" "$work/queue" "$work/floor"
    mkdir -p "$work/curl" "$work/queue" "$work/floor"
    curl_ms=$(time_curl --parallel --parallel-max 4 "${urls[@]}")
    # Wine's own start-up is left out: each program times its batch itself.
    queue_ms=$(run "$bench" "$base" "$count" "$(winpath "$work/queue")" | ms_of queue_ms)
    floor_ms=$(run "$floor" "$base" "$count" "$(winpath "$work/floor")" | ms_of floor_ms)
    same_files "$work/queue" queue
    same_files "$work/curl" curl
    same_files "$work/floor" "bare WinInet"
    rm -rf "$work/floor" && mkdir -p "$work/floor"
    hashed_ms=$(run "$floor" --sha256 "$base" "$count" "$(winpath "$work/floor")" | ms_of floor_ms)
    same_files "$work/floor" "hashing bare WinInet"
    q+=("$queue_ms") c+=("$curl_ms") f+=("$floor_ms") h+=("$hashed_ms")
    qf+=("$(ratio "$queue_ms" "$floor_ms")") qc+=("$(ratio "$queue_ms" "$curl_ms")")
    qh+=("$(ratio "$queue_ms" "$hashed_ms")")
    line="queue ${queue_ms} ms, bare WinInet ${floor_ms} ms, hashing ${hashed_ms} ms, curl ${curl_ms} ms:"
    line="$line queue/bare ${qf[-1]}, queue/hashing ${qh[-1]}, queue/curl ${qc[-1]}"
    if [ -n "$reference" ]; then
      rm -rf "$work/queue" && mkdir -p "$work/queue"
      ref_ms=$(run "$reference" "$base" "$count" "$(winpath "$work/queue")" | ms_of queue_ms)
      same_files "$work/queue" "reference queue"
      r+=("$ref_ms") rf+=("$(ratio "$ref_ms" "$floor_ms")") rc+=("$(ratio "$ref_ms" "$curl_ms")")
      rh+=("$(ratio "$ref_ms" "$hashed_ms")")
      line="$line; reference queue ${ref_ms} ms: /bare ${rf[-1]}, /hashing ${rh[-1]}, /curl ${rc[-1]}"
    fi
    echo "[$name] throughput run $run: $line"
  done
  echo "[$name] throughput ($count x $size_mib MiB, median of $runs, load average $(load)):" \
    "queue $(median "${q[@]}") ms, bare WinInet $(median "${f[@]}") ms, hashing $(median "${h[@]}") ms," \
    "curl $(median "${c[@]}") ms; queue/bare $(median "${qf[@]}") (goal <= 1.1)," \
    "queue/hashing $(median "${qh[@]}"), queue/curl $(median "${qc[@]}")"
  [ ${#r[@]} -gt 0 ] && echo "[$name] throughput, reference queue: $(median "${r[@]}") ms;" \
    "/bare $(median "${rf[@]}"), /hashing $(median "${rh[@]}"), /curl $(median "${rc[@]}")"

  q=() c=() f=() qf=() qc=() r=() rf=() rc=()
  local big="$work/big"
  for run in $(seq "$runs"); do
    rm -rf "$big" && mkdir -p "$big"
    curl_ms=$(time_curl -o "$big/curl.bin" "$base/big.bin")
    rm -f "$big/curl.bin"
    queue_ms=$(run "$bench" --one "$base/big.bin" "$(winpath "$big/queue.bin")" | ms_of queue_ms)
    cmp -s "$work/www/big.bin" "$big/queue.bin" || { echo "queue copy of big.bin differs"; exit 1; }
    rm -f "$big/queue.bin" "$big/queue.bin.ltinfo"
    floor_ms=$(run "$floor" "$base" 1 "$(winpath "$big")" 1 big.bin | ms_of floor_ms)
    cmp -s "$work/www/big.bin" "$big/big.bin" || { echo "bare WinInet copy of big.bin differs"; exit 1; }
    rm -f "$big/big.bin"
    q+=("$queue_ms") c+=("$curl_ms") f+=("$floor_ms")
    qf+=("$(ratio "$queue_ms" "$floor_ms")") qc+=("$(ratio "$queue_ms" "$curl_ms")")
    line="queue ${queue_ms} ms, one bare WinInet thread ${floor_ms} ms, curl ${curl_ms} ms: queue/bare ${qf[-1]}, queue/curl ${qc[-1]}"
    if [ -n "$reference" ]; then
      ref_ms=$(run "$reference" --one "$base/big.bin" "$(winpath "$big/ref.bin")" | ms_of queue_ms)
      cmp -s "$work/www/big.bin" "$big/ref.bin" || { echo "reference copy of big.bin differs"; exit 1; }
      rm -f "$big/ref.bin" "$big/ref.bin.ltinfo"
      r+=("$ref_ms") rf+=("$(ratio "$ref_ms" "$floor_ms")") rc+=("$(ratio "$ref_ms" "$curl_ms")")
      line="$line; reference queue ${ref_ms} ms: /bare ${rf[-1]}, /curl ${rc[-1]}"
    fi
    echo "[$name] one $big_mib MiB file, run $run: $line"
  done
  echo "[$name] one $big_mib MiB file (median of $runs, load average $(load)): queue $(median "${q[@]}") ms," \
    "one bare WinInet thread $(median "${f[@]}") ms, curl $(median "${c[@]}") ms;" \
    "queue/bare $(median "${qf[@]}") (goal <= 1.1), queue/curl $(median "${qc[@]}")"
  [ ${#r[@]} -gt 0 ] && echo "[$name] one $big_mib MiB file, reference queue: $(median "${r[@]}") ms;" \
    "/bare $(median "${rf[@]}"), /curl $(median "${rc[@]}")"

  local size every moved tries flaky=() flaky_ms=() ms out
  size=$((flaky_mib * 1024 * 1024))
  every=$((drop_mib * 1024 * 1024))
  for run in $(seq "$runs"); do
    rm -f "$work/flaky.bin"
    out=$(run "$bench" --one "http://127.0.0.1:$flaky_port/drop/$every/$size/$name-run$run" "$(winpath "$work/flaky.bin")")
    ms=$(echo "$out" | ms_of queue_ms)
    moved=$(echo "$out" | sed -n 's/.*transferred=\([0-9]*\).*/\1/p')
    tries=$(echo "$out" | sed -n 's/.*attempts=\([0-9]*\).*/\1/p')
    python3 - "$work/flaky.bin" "$size" <<'PY' || { echo "flaky-link file is not whole"; exit 1; }
import sys
path, size = sys.argv[1], int(sys.argv[2])
block = bytes(i % 251 for i in range(251)) * 4096
with open(path, "rb") as f:
    offset = 0
    while True:
        data = f.read(len(block) - 251)
        if not data:
            break
        s = offset % 251
        if data != block[s:s + len(data)]:
            sys.exit(1)
        offset += len(data)
sys.exit(0 if offset == size else 1)
PY
    flaky+=("$(python3 -c "print('%.3f' % ($moved / $size))")") flaky_ms+=("$ms")
    echo "[$name] flaky-link run $run: ${ms} ms, ${tries} attempts, ${moved} bytes for ${size}, ratio ${flaky[-1]}"
  done
  echo "[$name] flaky link ($flaky_mib MiB, dropped every $drop_mib MiB, median of $runs): transferred/size" \
    "$(median "${flaky[@]}") (goal <= 1.1), $(median "${flaky_ms[@]}") ms"
  session_stop
}

for b in "${builds[@]}"; do
  bench_build "$b"
done
