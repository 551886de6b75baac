#!/usr/bin/env bash
# Download benchmarks, run by hand (never by the test command) on a Windows build:
#   bench/download_bench.sh [build folder]   (default build/win32, the 32-bit build players get)
#  1. throughput: 80 files of 2 MiB served by nginx on 127.0.0.1, fetched by the launcher's
#     queue under Wine and by curl with four parallel transfers in the same run; the ratio
#     queue / curl (goal: at most 1.5).
#     Beside them, the least WinInet itself costs under Wine on the same files (wininet_floor,
#     built by the same build: four threads of bare reads and writes), and the queue's ratio
#     to that floor, the peer on the same platform (goal: at most 1.1).
#  2. a flaky link: one 200 MiB file from a server that drops the connection after every
#     20 MiB; bytes transferred / size (goal: at most 1.1).
# Each case runs RUNS times (default 5) and reports every run and the median.
# "taskset -c 0 bench/download_bench.sh" runs everything (nginx, curl, Wine and its server) on
# one CPU, where Wine's round trips to its server wake no other CPU.
# REFERENCE_BENCH=<another build's download_bench.exe> times that build's queue on the same
# files in every throughput run, for a before/after comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/win32}")
runs=${RUNS:-5}
count=80
size_mib=2
flaky_mib=200
drop_mib=20
bench="$build/bin/download_bench.exe"
floor="$build/bin/wininet_floor.exe"
cmake --build "$build" --target download_bench wininet_floor -j2 >/dev/null
echo "build: $build"
# A 64-bit program runs in the process started here, not in one the WoW64 loader starts.
loader=/usr/lib/wine/wine
case "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")" in
  *mingw32.cmake) ;;
  *) loader=/usr/lib/wine/wine64 ;;
esac

work=$(mktemp -d /tmp/download_bench.XXXXXX)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  sh "$root/tests/support/http_test_server.sh" stop "$work/flaky" >/dev/null 2>&1 || true
  session_stop 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

median() { python3 -c 'import statistics, sys; print(statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }
winpath() { echo "Z:${1//\//\\}"; }

mkdir -p "$work/www" "$work/nginx"
# nginx's workers drop root and must still read the files.
chmod 755 "$work" "$work/www"
for i in $(seq 0 $((count - 1))); do
  head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/www/$(printf 'f%02d.bin' "$i")"
done
chmod 644 "$work"/www/*

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/f00.bin" && break; sleep 0.1; done

source "$root/tools/session.sh"
session_start "$build"
run_queue() { LC_ALL=zh_CN.UTF-8 HOME="$WINEPREFIX.home" "$loader" "$bench" "$@"; }

base="http://127.0.0.1:$port"
urls=()
for i in $(seq 0 $((count - 1))); do
  f=$(printf 'f%02d.bin' "$i")
  urls+=(-o "$work/curl/$f" "$base/$f")
done
curl_all=() queue_all=() ratio_all=() ref_all=() floor_all=() floor_ratio_all=()
for run in $(seq "$runs"); do
  rm -rf "$work/curl" "$work/queue"
  mkdir -p "$work/curl" "$work/queue"
  start=$(date +%s.%N)
  curl -sf --parallel --parallel-max 4 "${urls[@]}" >/dev/null 2>"$work/curl.err" || { cat "$work/curl.err"; exit 1; }
  end=$(date +%s.%N)
  curl_ms=$(python3 -c "print(round(($end - $start) * 1000, 1))")
  # Wine's own start-up is left out: the program times its batch from Start to the end message.
  out=$(run_queue "$base" "$count" "$(winpath "$work/queue")")
  queue_ms=$(echo "$out" | sed -n 's/.*queue_ms=\([0-9.]*\).*/\1/p')
  for i in $(seq 0 $((count - 1))); do
    f=$(printf 'f%02d.bin' "$i")
    cmp -s "$work/www/$f" "$work/queue/$f" || { echo "queue copy of $f differs"; exit 1; }
    cmp -s "$work/www/$f" "$work/curl/$f" || { echo "curl copy of $f differs"; exit 1; }
  done
  ratio=$(python3 -c "print('%.2f' % ($queue_ms / $curl_ms))")
  rm -rf "$work/floor" && mkdir -p "$work/floor"
  floor_ms=$(LC_ALL=zh_CN.UTF-8 HOME="$WINEPREFIX.home" "$loader" "$floor" "$base" "$count" \
    "$(winpath "$work/floor")" | sed -n 's/.*floor_ms=\([0-9.]*\).*/\1/p')
  floor_ratio=$(python3 -c "print('%.2f' % ($queue_ms / $floor_ms))")
  reference=""
  if [ -n "${REFERENCE_BENCH:-}" ]; then
    rm -rf "$work/queue" && mkdir -p "$work/queue"
    ref_ms=$(LC_ALL=zh_CN.UTF-8 HOME="$WINEPREFIX.home" "$loader" "$REFERENCE_BENCH" "$base" "$count" \
      "$(winpath "$work/queue")" | sed -n 's/.*queue_ms=\([0-9.]*\).*/\1/p')
    ref_ratio=$(python3 -c "print('%.2f' % ($ref_ms / $curl_ms))")
    reference=", reference queue ${ref_ms} ms, ratio ${ref_ratio}"
    ref_all+=("$ref_ratio")
  fi
  echo "throughput run $run: curl ${curl_ms} ms, queue ${queue_ms} ms, ratio ${ratio};" \
    "bare WinInet ${floor_ms} ms, queue/bare ${floor_ratio}${reference}"
  curl_all+=("$curl_ms") queue_all+=("$queue_ms") ratio_all+=("$ratio") floor_all+=("$floor_ms")
  floor_ratio_all+=("$floor_ratio")
done
echo "throughput ($count x $size_mib MiB, median of $runs): curl $(median "${curl_all[@]}") ms," \
  "queue $(median "${queue_all[@]}") ms, ratio queue/curl $(median "${ratio_all[@]}") (goal <= 1.5)"
echo "bare WinInet under Wine (median): $(median "${floor_all[@]}") ms, ratio queue/bare $(median "${floor_ratio_all[@]}") (goal <= 1.1)"
[ ${#ref_all[@]} -gt 0 ] && echo "reference queue ratio (median): $(median "${ref_all[@]}")"

sh "$root/tests/support/http_test_server.sh" start "$work/flaky" >/dev/null
flaky_port=$(cat "$work/flaky/port")
size=$((flaky_mib * 1024 * 1024))
every=$((drop_mib * 1024 * 1024))
flaky_all=() flaky_ms=()
for run in $(seq "$runs"); do
  rm -f "$work/flaky.bin"
  out=$(run_queue --one "http://127.0.0.1:$flaky_port/drop/$every/$size/run$run" "$(winpath "$work/flaky.bin")")
  ms=$(echo "$out" | sed -n 's/.*queue_ms=\([0-9.]*\).*/\1/p')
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
  ratio=$(python3 -c "print('%.3f' % ($moved / $size))")
  echo "flaky-link run $run: ${ms} ms, ${tries} attempts, ${moved} bytes for ${size}, ratio ${ratio}"
  flaky_all+=("$ratio") flaky_ms+=("$ms")
done
echo "flaky link ($flaky_mib MiB, dropped every $drop_mib MiB, median of $runs): transferred/size" \
  "$(median "${flaky_all[@]}") (goal <= 1.1), $(median "${flaky_ms[@]}") ms"
