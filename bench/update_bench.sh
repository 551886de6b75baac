#!/usr/bin/env bash
# The whole update through the real launcher, run by hand (never by the test command) on each
# Windows build given:
#   bench/update_bench.sh [build folder...]   (default build/win32 build/win64)
# The page stand-in build, "downloaded" into C:\Downloads of a fresh prefix, installs itself on
# D:, logs in and updates a game client of 8 packages of 16 MiB (random bytes, stored as Copy)
# from nginx on 127.0.0.1; timed from the first package request (when nginx began it) to the
# start of the client (the bench's own Client.exe notes it). In the same run, the peer under
# the same Wine: bare WinInet fetching the same files (wininet_floor, four threads) plus the
# Windows console 7-Zip (7zr.exe, bench/build_7zr.sh) unpacking them in one run, timed with
# that one start of 7zr.exe. Prints every run and the median of the per-run ratios
# launcher / (bare WinInet + 7zr.exe) (goal: at most 1.25), with the load average.
# REFERENCE_ROOT=<another checkout's build folder> times that checkout's page stand-in
# (<REFERENCE_ROOT>/<build name>/player/LoginTarn.exe) the same way in every run.
# The site listens on the build's own endpoint ports: run it while that build's tests do not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/bench_common.sh" "$@"
packages=8
package_mib=16

work=$(mktemp -d /tmp/update_bench.XXXXXX)
nginx_pid=""
# The launcher's own prefix of each run.
prefix_work="$work/road"
cleanup() {
  [ -d "$prefix_work/prefix" ] && WINEPREFIX="$prefix_work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  session_stop 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/tools/session.sh"

now_ms() { date +%s%3N; }

# nginx's workers drop root and must still read the site.
chmod 755 "$work"
mkdir -p "$work/data"
for i in $(seq 0 $((packages - 1))); do
  head -c $((package_mib * 1024 * 1024)) /dev/urandom > "$work/data/pack$i.bin"
done

# The site of one build: portal, downloads and statistics on the build's ports; every
# download request logged with when it began.
start_site() {
  local build=$1 site=$2 client=$3 endpoints i name list
  endpoints="$build/generated/Endpoints.h"
  port_of() { sed -n "s/^#define LOGINTARN_$1 \".*:\([0-9]*\)\"$/\1/p" "$endpoints"; }
  mkdir -p "$site/portal" "$site/downloads/bench" "$site/downloads/UpdataAll/Updata_Brannock" "$site/logs" "$site/tmp"
  printf '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Zorvath</title></head><body></body></html>\n' \
    > "$site/portal/login.html"
  list=$'[LoginUp]\r\nVer=2.6\r\n[Stage0_All]\r\n'
  for i in $(seq 0 $((packages - 1))); do
    name="p$i.7z"
    rm -rf "$site/pack" && mkdir -p "$site/pack/Data"
    cp "$work/data/pack$i.bin" "$site/pack/Data/pack$i.bin"
    [ "$i" -eq 0 ] && cp "$client" "$site/pack/Client.exe"
    (cd "$site/pack" && 7zz a -bd -bso0 -bsp0 -t7z -mx=0 "$site/downloads/bench/$name" . >/dev/null)
    list+="$i=1.0.0|http://127.0.0.1:$(port_of DOWNLOADS)/bench/$name|$(stat -c %s "$site/downloads/bench/$name")"$'\r\n'
  done
  rm -rf "$site/pack"
  list+=$'[Stage1_All]\r\n'
  printf '%s' "$list" > "$site/downloads/UpdataAll/Updata_Brannock/list.txt"
  chmod -R a+rX "$site"
  {
    nginx_conf_head "$site/tmp"
    cat <<CONF
  log_format timed '\$msec \$request_time \$request_uri \$status';
  server {
    listen 127.0.0.1:$(port_of PORTAL);
    access_log off;
    root $site/portal;
    location / { default_type text/html; try_files /login.html =404; }
  }
  server {
    listen 127.0.0.1:$(port_of DOWNLOADS);
    access_log $site/logs/timed.log timed;
    root $site/downloads;
  }
  server {
    listen 127.0.0.1:$(port_of STATISTICS);
    access_log off;
    location / { default_type text/plain; return 200 "ok\n"; }
  }
}
CONF
  } >"$site/nginx.conf"
  nginx -c "$site/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 50); do
    curl -sf -o /dev/null "http://127.0.0.1:$(port_of DOWNLOADS)/UpdataAll/Updata_Brannock/list.txt" && return 0
    sleep 0.1
  done
  echo "the bench site did not answer"
  cat "$site/tmp/error.log"
  exit 1
}

# Milliseconds from the first package request to the client's start, for one launcher.
time_launcher() {
  local build=$1 player=$2 site=$3 started first
  "$root/tools/mapped-prefix.sh" "$build/wineprefix" "$prefix_work" d >/dev/null 2>&1
  mkdir -p "$prefix_work/prefix/drive_c/Downloads"
  cp "$player" "$prefix_work/prefix/drive_c/Downloads/LoginTarn.exe"
  : > "$site/logs/timed.log"
  (
    export WINEPREFIX="$prefix_work/prefix" WINEDEBUG=-all LC_ALL=zh_CN.UTF-8 HOME="$prefix_work/home"
    export WINEDLLOVERRIDES="winedbg.exe=d"
    /usr/lib/wine/wineserver -p >/dev/null 2>&1
    /usr/lib/wine/wine 'C:\Downloads\LoginTarn.exe' --login demo-player 127.0.0.1 7000 12 demo-token 天穹 s12 \
      --delay 500 </dev/null >/dev/null 2>&1 &
  )
  started="$prefix_work/d/BrannockZorvath/client-started.txt"
  for _ in $(seq 1200); do
    [ -s "$started" ] && break
    sleep 0.1
  done
  WINEPREFIX="$prefix_work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -s "$started" ] || { echo "the launcher did not start the client within two minutes"; exit 1; }
  local i
  for i in $(seq 0 $((packages - 1))); do
    cmp -s "$work/data/pack$i.bin" "$prefix_work/d/BrannockZorvath/Data/pack$i.bin" ||
      { echo "the client started without package $i in place"; exit 1; }
  done
  first=$(awk '$3 ~ /^\/bench\// { t = $1 - $2; if (first == "" || t < first) first = t } END { printf "%.3f", first }' \
    "$site/logs/timed.log")
  python3 -c "print(round($(cat "$started") - $first * 1000, 1))"
}

bench_build() {
  local build name arch peer floor reference site
  build=$(realpath "$1")
  name=$(basename "$build")
  cmake --build "$build" --target LoginTarnPlayer update_bench_client wininet_floor -j2 >/dev/null
  case "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")" in
    *mingw32.cmake) arch=i686 ;;
    *) arch=x86_64 ;;
  esac
  peer=$("$root/bench/build_7zr.sh" "$arch")
  floor="$build/bin/wininet_floor.exe"
  reference=""
  if [ -n "${REFERENCE_ROOT:-}" ]; then
    reference="$REFERENCE_ROOT/$name/player/LoginTarn.exe"
    [ -f "$reference" ] || { echo "no reference launcher at $reference"; exit 1; }
  fi
  site="$work/site-$name"
  start_site "$build" "$site" "$build/bench-client/Client.exe"
  session_start "$build"
  echo "== build: $build (load average $(load)); peer: $peer"

  local run launcher_ms floor_ms unpack_ms peer_ms start ref_ms line
  local l=() p=() lr=() r=() rr=()
  local base
  base="http://127.0.0.1:$(sed -n 's/^#define LOGINTARN_DOWNLOADS ".*:\([0-9]*\)"$/\1/p' "$build/generated/Endpoints.h")/bench"
  for run in $(seq "$runs"); do
    launcher_ms=$(time_launcher "$build" "$build/player/LoginTarn.exe" "$site")
    rm -rf "$work/peer" && mkdir -p "$work/peer/files" "$work/peer/out"
    floor_ms=$(LC_ALL=zh_CN.UTF-8 HOME="$WINEPREFIX.home" /usr/lib/wine/wine "$floor" "$base" "$packages" \
      "$(winpath "$work/peer/files")" 4 'p%d.7z' | sed -n 's/.*floor_ms=\([0-9.]*\).*/\1/p')
    start=$(now_ms)
    LC_ALL=zh_CN.UTF-8 HOME="$WINEPREFIX.home" /usr/lib/wine/wine "$peer" x -y -bd \
      "-o$(winpath "$work/peer/out")" "$(winpath "$work/peer/files")\\*.7z" >/dev/null
    unpack_ms=$(($(now_ms) - start))
    cmp -s "$work/data/pack$((packages - 1)).bin" "$work/peer/out/Data/pack$((packages - 1)).bin" ||
      { echo "7zr.exe did not unpack the packages"; exit 1; }
    peer_ms=$(python3 -c "print($floor_ms + $unpack_ms)")
    l+=("$launcher_ms") p+=("$peer_ms")
    lr+=("$(ratio "$launcher_ms" "$peer_ms")")
    line="launcher ${launcher_ms} ms; bare WinInet ${floor_ms} ms + 7zr.exe ${unpack_ms} ms = ${peer_ms} ms; ratio ${lr[-1]}"
    if [ -n "$reference" ]; then
      ref_ms=$(time_launcher "$build" "$reference" "$site")
      r+=("$ref_ms") rr+=("$(ratio "$ref_ms" "$peer_ms")")
      line="$line; reference launcher ${ref_ms} ms, ratio ${rr[-1]}"
    fi
    echo "[$name] run $run: $line"
  done
  echo "[$name] update of $packages x $package_mib MiB (median of $runs, load average $(load)): launcher" \
    "$(median "${l[@]}") ms, bare WinInet + 7zr.exe $(median "${p[@]}") ms, ratio $(median "${lr[@]}") (goal <= 1.25)"
  [ ${#r[@]} -gt 0 ] && echo "[$name] reference launcher: $(median "${r[@]}") ms, ratio $(median "${rr[@]}")"
  session_stop
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
}

for b in "${builds[@]}"; do
  bench_build "$b"
done
