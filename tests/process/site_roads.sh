# shellcheck shell=bash
# Sourced by the roads that run page stand-in launchers under Wine against the tests'
# operator site, with sites the publishing tool made. Set build, src and tool, then call
# road_setup.
# The variables go both ways between this file and the road that sources it.
# shellcheck disable=SC2034,SC2154
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# road_setup WORK SERVED: the site's folders ($site, $served, $list_dir); the road's folder
# $work (made anew, with a prefix of its own whose drive D: is $work/d); $base_url, the address
# of what the road serves below /SERVED; the Wine server kept up. At the end the site serves
# its quiet list again and nothing of the road.
road_setup() {
  [ -x "$tool" ] || { echo "no publishing tool at $tool (build the host preset first)"; exit 1; }
  site="$build/operator-site"
  served="$site/downloads"
  list_dir="$served/UpdataAll/Updata_Brannock"
  work="$build/$1"
  road_served="$served/$2"
  local port
  port=$(sed -n 's/^#define LOGINTARN_DOWNLOADS ".*:\([0-9]*\)"$/\1/p' "$build/generated/Endpoints.h")
  base_url="http://127.0.0.1:$port/$2"
  "$src/tools/mapped-prefix.sh" "$build/wineprefix" "$work" d >/dev/null
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all LC_ALL=zh_CN.UTF-8 HOME="$work/home"
  export WINEDLLOVERRIDES="winedbg.exe=d" ZORVATH_DEMO_CLIENT_SECONDS=2
  trap road_cleanup EXIT
  /usr/lib/wine/wineserver -p
  /usr/lib/wine/wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
road_cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  printf '[LoginUp]\r\nVer=2.6\r\n' >"$list_dir/list.txt"
  rm -rf "$list_dir/list.txt.sig" "$list_dir/list.txt.sigs" "$list_dir/root" "$road_served"
}

# A game directory on D: with the launcher under test and what the player has so far.
make_game() { # NAME LAUNCHER_EXE
  local game="$work/d/$1"
  mkdir -p "$game/Data" "$game/Map" "$game/Wav" "$game/ExpData"
  cp "$2" "$game/LoginTarn.exe"
}

# One run: start the launcher, let the page stand-in log in (after $delay ms, 1000 unless
# set), wait until a condition holds (up to a minute), end everything. Leaves the run's
# statistics lines in $stats, its download requests in $requests and the launcher's debugger
# lines in WORK/LABEL.log.
run_until() { # NAME LABEL CONDITION...
  local seen=
  stats_from=$(stat -c %s "$site/logs/statistics.log")
  downloads_from=$(stat -c %s "$site/logs/downloads.log")
  WINEDEBUG=-all,+debugstr /usr/lib/wine/wine "D:\\$1\\LoginTarn.exe" --login tester 127.0.0.1 7000 12 token \
    name s12 --delay "${delay:-1000}" </dev/null >/dev/null 2>"$work/$2.log" &
  for _ in $(seq 300); do
    "${@:3}" && { seen=1; break; }
    sleep 0.2
  done
  sleep 1
  /usr/lib/wine/wineserver -k 2>/dev/null
  wait 2>/dev/null
  /usr/lib/wine/wineserver -p
  stats=$(tail -c +"$((stats_from + 1))" "$site/logs/statistics.log")
  requests=$(tail -c +"$((downloads_from + 1))" "$site/logs/downloads.log")
  [ -n "$seen" ] || fail "$2: waited in vain for: ${*:3}"
}
# Conditions, counted from the start of the run.
client_started() { tail -c +"$((stats_from + 1))" "$site/logs/statistics.log" | grep -q 'type=1'; }
# How many times PATH was asked for since the run began.
times_requested() { tail -c +"$((downloads_from + 1))" "$site/logs/downloads.log" | grep -c "GET $1 "; }
