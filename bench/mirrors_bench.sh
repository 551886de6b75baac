#!/usr/bin/env bash
# Many-sources benchmark, run by hand (never by the test command) on a Windows build:
#   bench/mirrors_bench.sh [build folder]   (default build/win32, the 32-bit build players get)
# Six packages of PACKAGE_MIB MiB (default 100) of random bytes, each with its SHA-256, served
# by nginx on 127.0.0.1 from four servers: the origin (ORIGIN_RATE per connection, default 1m),
# a mirror at 256 KB/s per connection, a lying mirror (HEALTHY_RATE; one package changed in one
# byte, LYING_FLIP, default the last; an HTML page answered with 200 for another, LYING_HTML,
# default the first) and a healthy mirror (HEALTHY_RATE per connection, default 10m), in that
# order of preference. Per run, in this order:
#  1. the launcher's queue with all four sources (mirrors_bench.exe, the same build);
#  2. aria2c with the same four sources, four files at once (-j 4), each file's SHA-256 given;
#     it is run again on what failed its hash until every file is whole (at most 3 times);
#  3. the launcher's queue from the healthy mirror alone.
# Prints per run and as medians of RUNS runs (default 3): our time / aria2c's (goal <= 1.0),
# our time / the healthy mirror alone (goal <= 1.25), and the bytes all four servers sent for
# us / the bytes needed (goal <= 1.1), from nginx's own logs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/win32}")
runs=${RUNS:-3}
package_mib=${PACKAGE_MIB:-100}
origin_rate=${ORIGIN_RATE:-1m}
healthy_rate=${HEALTHY_RATE:-10m}
lying_flip=${LYING_FLIP:-5}
lying_html=${LYING_HTML:-0}
count=6
bench="$build/bin/mirrors_bench.exe"
cmake --build "$build" --target mirrors_bench -j2 >/dev/null
echo "build: $build"
loader=/usr/lib/wine/wine
case "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")" in
  *mingw32.cmake) ;;
  *) loader=/usr/lib/wine/wine64 ;;
esac

work=$(mktemp -d /tmp/mirrors_bench.XXXXXX)
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; fi
  session_stop 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

median() { python3 -c 'import statistics, sys; print("%.3f" % statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }
winpath() { echo "Z:${1//\//\\}"; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'; }

mkdir -p "$work/good" "$work/lying" "$work/nginx"
chmod 755 "$work" "$work/good" "$work/lying"
for i in $(seq 0 $((count - 1))); do
  head -c $((package_mib * 1024 * 1024)) /dev/urandom >"$work/good/p$i.bin"
  cp "$work/good/p$i.bin" "$work/lying/p$i.bin"
done
python3 - "$work/lying/p$lying_flip.bin" <<'PY'
import os, sys
with open(sys.argv[1], "r+b") as f:
    f.seek(os.path.getsize(sys.argv[1]) // 2)
    b = f.read(1)
    f.seek(-1, 1)
    f.write(bytes([b[0] ^ 0x01]))
PY
chmod 644 "$work"/good/* "$work"/lying/*
needed=$((count * package_mib * 1024 * 1024))

declare -A port
for s in origin slow lying healthy; do port[$s]=$(free_port); done
server() { # NAME ROOT RATE [EXTRA]
  echo "  server { listen 127.0.0.1:${port[$1]}; root $2; limit_rate $3; access_log $work/nginx/$1.log bytes; ${4:-} }"
}
{
  echo "worker_processes 2; pid $work/nginx/nginx.pid; error_log $work/nginx/error.log;"
  echo "events { worker_connections 256; }"
  echo "http { default_type application/octet-stream; log_format bytes '\$request_uri \$status \$body_bytes_sent';"
  echo "  client_body_temp_path $work/nginx/body; proxy_temp_path $work/nginx/proxy; fastcgi_temp_path $work/nginx/fcgi;"
  echo "  uwsgi_temp_path $work/nginx/uwsgi; scgi_temp_path $work/nginx/scgi; sendfile on;"
  server origin "$work/good" "$origin_rate"
  server slow "$work/good" 256k
  server lying "$work/lying" "$healthy_rate" \
    "location = /p$lying_html.bin { default_type text/html; return 200 '<html><body>Mirror under maintenance</body></html>'; }"
  server healthy "$work/good" "$healthy_rate"
  echo "}"
} >"$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for s in origin slow lying healthy; do
  for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:${port[$s]}/p1.bin" && break; sleep 0.1; done
done
# Bytes the servers sent since the logs were last emptied.
sent() { cat "$work"/nginx/*.log | awk '{ s += $3 } END { print s + 0 }'; }
empty_logs() { for s in origin slow lying healthy; do : >"$work/nginx/$s.log"; done; kill -USR1 "$nginx_pid"; sleep 0.2; }

sources=(origin slow lying healthy)
: >"$work/all.txt"
: >"$work/healthy.txt"
: >"$work/aria2.txt"
for i in $(seq 0 $((count - 1))); do
  sum=$(sha256sum "$work/good/p$i.bin" | cut -d' ' -f1)
  line="p$i.bin $((package_mib * 1024 * 1024)) $sum"
  uris=()
  for s in "${sources[@]}"; do
    line="$line http://127.0.0.1:${port[$s]}/p$i.bin"
    uris+=("http://127.0.0.1:${port[$s]}/p$i.bin")
  done
  echo "$line" >>"$work/all.txt"
  echo "p$i.bin $((package_mib * 1024 * 1024)) $sum http://127.0.0.1:${port[healthy]}/p$i.bin" >>"$work/healthy.txt"
  (IFS=$'\t'; echo "${uris[*]}") >>"$work/aria2.txt"
  printf '  out=p%d.bin\n  checksum=sha-256=%s\n' "$i" "$sum" >>"$work/aria2.txt"
done

# shellcheck source=tools/session.sh
source "$root/tools/session.sh"
session_start "$build"
run_queue() { # MANIFEST: prints milliseconds
  rm -rf "$work/out" && mkdir -p "$work/out"
  out=$(LC_ALL=zh_CN.UTF-8 HOME="$WINEPREFIX.home" "$loader" "$bench" "$(winpath "$1")" "$(winpath "$work/out")")
  echo "$out" | grep -q 'ok=1' || { echo "queue run failed: $out" >&2; exit 1; }
  for i in $(seq 0 $((count - 1))); do
    cmp -s "$work/good/p$i.bin" "$work/out/p$i.bin" || { echo "queue copy of p$i.bin differs" >&2; exit 1; }
  done
  echo "$out" | sed -n 's/.*queue_ms=\([0-9.]*\).*/\1/p'
}
run_aria2() { # prints milliseconds, to every file whole
  rm -rf "$work/aria2" && mkdir -p "$work/aria2"
  local start end tries=0
  start=$(date +%s.%N)
  while :; do
    tries=$((tries + 1))
    aria2c -q -j 4 -d "$work/aria2" -i "$work/aria2.txt" --file-allocation=none --allow-overwrite=true \
      --auto-file-renaming=false --check-integrity=true --max-tries=3 --retry-wait=1 >/dev/null 2>&1 || true
    bad=0
    for i in $(seq 0 $((count - 1))); do cmp -s "$work/good/p$i.bin" "$work/aria2/p$i.bin" || bad=1; done
    [ $bad -eq 0 ] && break
    [ $tries -ge 3 ] && { echo "aria2c did not get every file whole in 3 runs" >&2; exit 1; }
    # What failed its hash is fetched again.
    for i in $(seq 0 $((count - 1))); do cmp -s "$work/good/p$i.bin" "$work/aria2/p$i.bin" || rm -f "$work/aria2/p$i.bin"*; done
  done
  end=$(date +%s.%N)
  echo "$tries $(python3 -c "print(round(($end - $start) * 1000, 1))")"
}

echo "six packages of $package_mib MiB; origin $origin_rate, slow mirror 256k, lying and healthy mirrors" \
  "$healthy_rate per connection; the lying mirror changes p$lying_flip.bin and answers p$lying_html.bin with HTML"
ours_all=() aria_all=() alone_all=() vs_aria=() vs_alone=() bytes_all=() aria_bytes_all=()
for run in $(seq "$runs"); do
  empty_logs
  ours=$(run_queue "$work/all.txt")
  ours_bytes=$(sent)
  empty_logs
  read -r aria_tries aria <<<"$(run_aria2)"
  aria_bytes=$(sent)
  empty_logs
  alone=$(run_queue "$work/healthy.txt")
  r_aria=$(python3 -c "print('%.3f' % ($ours / $aria))")
  r_alone=$(python3 -c "print('%.3f' % ($ours / $alone))")
  r_bytes=$(python3 -c "print('%.3f' % ($ours_bytes / $needed))")
  r_aria_bytes=$(python3 -c "print('%.3f' % ($aria_bytes / $needed))")
  echo "run $run: ours ${ours} ms, aria2c ${aria} ms (${aria_tries} run(s)), healthy mirror alone ${alone} ms;" \
    "ours/aria2c ${r_aria}, ours/alone ${r_alone}; bytes sent/needed: ours ${r_bytes}, aria2c ${r_aria_bytes}"
  ours_all+=("$ours") aria_all+=("$aria") alone_all+=("$alone") vs_aria+=("$r_aria") vs_alone+=("$r_alone")
  bytes_all+=("$r_bytes") aria_bytes_all+=("$r_aria_bytes")
done
echo "medians of $runs: ours $(median "${ours_all[@]}") ms, aria2c $(median "${aria_all[@]}") ms," \
  "healthy mirror alone $(median "${alone_all[@]}") ms"
echo "ours/aria2c $(median "${vs_aria[@]}") (goal <= 1.0), ours/healthy alone $(median "${vs_alone[@]}") (goal <= 1.25)," \
  "bytes sent/needed $(median "${bytes_all[@]}") (goal <= 1.1; aria2c $(median "${aria_bytes_all[@]}"))"
