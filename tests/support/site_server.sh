# shellcheck shell=sh
# Sourced by the publishing tool's tests after script_test.sh: download servers of
# site_server.py, stopped when the test ends.
#   port=$(site_server FOLDER LOG [--tls CERT KEY] [--plain-port N])
# serves FOLDER, writes each request's path to LOG and prints its port.
: "${work:?script_test.sh first}"
site_server_script=$(cd "$(dirname "$0")/../support" && pwd)/site_server.py
stop_site_servers() {
  [ -f "$work/.site_server.pids" ] && xargs kill <"$work/.site_server.pids" 2>/dev/null
  # The server tool_test_common.sh would have stopped: this trap takes the place of its own.
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap stop_site_servers EXIT
site_server() {
  folder=$1 log=$2
  shift 2
  portfile=$(mktemp -u "$work/.site_server.XXXXXX")
  python3 "$site_server_script" "$folder" "$log" "$portfile" "$@" >/dev/null 2>>"$work/site_server.err" &
  echo $! >>"$work/.site_server.pids"
  tries=0
  while [ ! -s "$portfile" ] && [ $tries -lt 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  [ -s "$portfile" ] || { echo "site_server.py did not start: $(cat "$work/site_server.err")" >&2; return 1; }
  cat "$portfile"
}
