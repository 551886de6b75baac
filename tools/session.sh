# shellcheck shell=bash
# Sourced by the test and demo commands: an Xvfb and a kept-alive Wine server for a run.
# Runs side by side (the 32-bit and the 64-bit build) each get their own of both: tests read
# their windows' pixels, which another run's window on the same screen would cover.
session_display_start() {
  if [ -z "${LOGINTARN_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
    local n
    for n in $(seq 90 140); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    SESSION_XVFB_PIDS="${SESSION_XVFB_PIDS:-} $!"
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
}

# Makes BUILD's prefix the current one (exported) and keeps its Wine server alive.
session_wine_start() {
  local build=$1
  export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
  # A crashed program ends at once with its exception code instead of waiting in the debugger.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d}"
  "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" "$WINEPREFIX"
  HOME="$WINEPREFIX.home" /usr/lib/wine/wineserver -p
  SESSION_PREFIXES="${SESSION_PREFIXES:-} $WINEPREFIX"
  # Start Wine's own services now, detached from our output: started by the first test,
  # they would inherit its pipe and keep ctest waiting for the end of its output.
  HOME="$WINEPREFIX.home" /usr/lib/wine/wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

session_start() {
  session_display_start
  session_wine_start "$1"
}

session_stop() {
  local prefix
  for prefix in ${SESSION_PREFIXES:-}; do
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  done
  SESSION_PREFIXES=
  local pid
  for pid in ${SESSION_XVFB_PIDS:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  SESSION_XVFB_PIDS=
}
