#!/bin/sh
# A caching edge for the download tests: Debian's squid as a reverse-proxy cache (accelerator
# mode) in front of the test site's nginx, the way a CDN's edge or an internet café's cache
# stands in front of a download server (a ctest fixture).
#   caching_edge.sh start DIR NGINX_PORT [TEST_SERVER_DIR|-] [stale]
#       starts it on a free loopback port, written to DIR/port. With TEST_SERVER_DIR, paths
#       under /resume/ and /drop/ go to the download tests' own server instead (bodies that
#       are cut or dropped). "stale" makes an edge that keeps serving what it cached,
#       whatever the origin holds since and whatever the client asks (Pragma: no-cache
#       included): an edge serving a stale copy.
#   caching_edge.sh stop DIR
# Its access log is DIR/access.log, one line per request with the edge's verdict
# (TCP_MISS, TCP_HIT, ...).
set -eu
action=$1
dir=$2
stop() {
  [ -f "$dir/squid.pid" ] || return 0
  pid=$(cat "$dir/squid.pid")
  kill "$pid" 2>/dev/null || true
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
    i=$((i + 1))
    sleep 0.1
  done
  rm -f "$dir/squid.pid"
}
case "$action" in
  start)
    parent=$3
    servers=${4:-}
    [ "$servers" = - ] && servers=
    mode=${5:-fresh}
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    # squid drops root for its own user, which has to write its logs here.
    chmod 777 "$dir"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    {
      echo "http_port 127.0.0.1:$port accel defaultsite=127.0.0.1:$parent no-vhost"
      echo "cache_peer 127.0.0.1 parent $parent 0 no-query no-digest originserver name=site"
      if [ -n "$servers" ]; then
        echo "cache_peer 127.0.0.1 parent $(cat "$servers/port") 0 no-query no-digest originserver name=tests"
        echo "acl to_tests urlpath_regex ^/(resume|drop)/"
        echo "cache_peer_access tests allow to_tests"
        echo "cache_peer_access site deny to_tests"
      fi
      echo "cache_peer_access site allow all"
      echo "never_direct allow all"
      echo "http_access allow all"
      # In memory only: an edge of the tests starts empty.
      echo "cache_mem 96 MB"
      echo "maximum_object_size_in_memory 64 MB"
      echo "maximum_object_size 64 MB"
      if [ "$mode" = stale ]; then
        echo "refresh_pattern . 10080 100% 10080 override-expire override-lastmod ignore-reload ignore-no-store ignore-private"
      else
        echo "refresh_pattern . 0 20% 4320"
      fi
      echo "pid_filename $dir/squid.pid"
      echo "access_log stdio:$dir/access.log squid"
      echo "cache_log $dir/cache.log"
      echo "cache_store_log none"
      echo "coredump_dir $dir"
      echo "netdb_filename none"
      echo "icp_port 0"
      echo "htcp_port 0"
      echo "pinger_enable off"
      echo "logfile_rotate 0"
      echo "shutdown_lifetime 0 seconds"
      [ "$(id -u)" -eq 0 ] && echo "cache_effective_user proxy"
    } >"$dir/squid.conf"
    squid -f "$dir/squid.conf"
    i=0
    until python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 0.5)" 2>/dev/null; do
      i=$((i + 1))
      if [ $i -gt 100 ]; then
        echo "squid did not start"
        cat "$dir/cache.log"
        stop
        exit 1
      fi
      sleep 0.1
    done
    # Listening is not forwarding: until squid has found its parent alive it answers 502 (seen
    # for the first request when the edge started right after nginx). Ready once a request
    # reaches the parent; a missing path, so that nothing is cached.
    if ! python3 - "$port" <<'PY'
import sys, time, urllib.request, urllib.error
url = "http://127.0.0.1:%s/~edge-ready-probe" % sys.argv[1]
for _ in range(100):
    try:
        urllib.request.urlopen(url, timeout=2)
        sys.exit(0)
    except urllib.error.HTTPError as e:
        if e.code not in (502, 503, 504):
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.1)
sys.exit(1)
PY
    then
      echo "squid did not reach its parent"
      cat "$dir/cache.log"
      stop
      exit 1
    fi
    echo "$port" >"$dir/port"
    echo "caching edge ($mode) on port $port in front of port $parent"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start DIR NGINX_PORT [TEST_SERVER_DIR] [stale] | stop DIR" >&2
    exit 2
    ;;
esac
