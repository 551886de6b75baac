#!/bin/sh
# tarnpublish check-mirrors against mirrors on loopback, served by nginx as a download server
# is: four each given one fault (a stale list, a missing package, a package with one bit
# flipped, an HTML page answered with 200) and a healthy one: every fault found at its
# mirror, none at the healthy one, a non-zero exit; five healthy ones: exit 0. Then the same
# against the live origin (--url). The site holds a patch release too, whose offer every
# mirror must hold; one healthy mirror is served over https and checked with --ca.
# Usage: check_mirrors_test.sh TOOL SOURCE_DIR
set -u
tool=$1
src=$2
# shellcheck source=tests/support/script_test.sh
. "$src/tests/support/script_test.sh"
cd "$work" || exit 1
nginx_pid=
stop_nginx() { [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null; }
trap 'stop_nginx; rm -rf "$work"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
folder=UpdataAll/Updata_Brannock
origin_port=$(free_port)
origin=http://127.0.0.1:$origin_port

# A site of two packages, signed twice: the first list is the one a stale mirror kept.
mkdir -p client/Data site
head -c 300000 /dev/urandom >client/Data/core.pak
printf 'client\r\n' >client/Client.exe
"$tool" keygen --private key.pem --public pub.pem >/dev/null || fail "keygen"
"$tool" package --site site --new client --tag 1.0.1 --name client-a.7z --base-url "$origin/$folder" >/dev/null ||
  fail "package a"
cp -r client client-2
head -c 50000 /dev/urandom >client-2/Data/extra.pak
"$tool" package --site site --old client --new client-2 --tag 1.0.2 --name client-b.7z --base-url "$origin/$folder" \
  >/dev/null || fail "package b"
# A patch release of entry 0: its offer is fetched from mirrors as packages are.
cp -r client client-3
printf 'client 3\r\n' >client-3/Client.exe
"$tool" package --site site --old client --new client-3 --tag 1.0.3 --base-url "$origin/$folder" --entry 0 \
  >/dev/null || fail "patch release"
offer=$(sed -n 's/^0=0|1\.0\.1|1\.0\.3|[^|]*\/\([^/|]*\)|.*/\1/p' site/list.txt)
{ [ -n "$offer" ] && [ -f "site/$offer" ]; } || fail "no patch offer from 1.0.1 in the list: $(cat site/list.txt)"
"$tool" sign --site site --key key.pem --new-journal >/dev/null || fail "first sign"
cp site/list.txt old-list.txt
"$tool" sign --site site --key key.pem >/dev/null || fail "second sign"
cmp -s site/list.txt old-list.txt && fail "the second signing left the list as it was"

# serve NAME: a server root holding a copy of the site where the download server has it.
serve() {
  mkdir -p "roots/$1/$folder"
  cp site/* "roots/$1/$folder/"
}
serve origin
for m in stale missing flipped html healthy h2 h3 h4 h5 tls; do serve "$m"; done
cp old-list.txt roots/stale/$folder/list.txt
rm roots/missing/$folder/client-b.7z "roots/missing/$folder/$offer"
python3 - roots/flipped/$folder/client-1.0.3.7z <<'EOF'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(1000)
    b = f.read(1)
    f.seek(1000)
    f.write(bytes([b[0] ^ 0x10]))
EOF

# The https mirror's certificate, from an authority of the test's own.
test_certificate || fail "cannot make a test certificate"

user=
[ "$(id -u)" -eq 0 ] && user="user root;"
{
  echo "$user worker_processes 1; daemon off; pid $work/nginx.pid; error_log $work/error.log;"
  echo "events { worker_connections 64; }"
  echo "http { default_type application/octet-stream; access_log off;"
  echo "  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;"
  echo "  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;"
  for name in origin stale missing flipped html healthy h2 h3 h4 h5 tls; do
    port=$origin_port
    [ "$name" = origin ] || port=$(free_port)
    echo "$port" >"port-$name"
    if [ "$name" = tls ]; then
      echo "  server { listen 127.0.0.1:$port ssl; root $work/roots/$name;"
      echo "    ssl_certificate $work/tls.pem; ssl_certificate_key $work/tls.key;"
    else
      echo "  server { listen 127.0.0.1:$port; root $work/roots/$name;"
    fi
    # The edge's error page for one package, with 200 as some edges answer.
    [ "$name" = html ] && echo "    location = /$folder/client-b.7z { default_type text/html; return 200 '<html><body>Please log in</body></html>'; }"
    echo "  }"
  done
  echo "}"
} >nginx.conf
mkdir -p tmp
nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
mirror() {
  if [ "$1" = tls ]; then echo "https://127.0.0.1:$(cat "port-$1")"; else echo "http://127.0.0.1:$(cat "port-$1")"; fi
}
for _ in $(seq 50); do
  curl -s -o /dev/null "$(mirror h5)/$folder/list.txt" && break
  sleep 0.1
done

# check NAME WANT-RC ARGS...: the command's exit and its output in $out.
check() {
  name=$1 want=$2
  shift 2
  out=$("$tool" check-mirrors "$@" 2>&1)
  rc=$?
  [ "$rc" -eq "$want" ] || fail "$name: exit $rc, want $want: $out"
}
# fault_at MIRROR PATTERN: one FAULT line names the mirror and the pattern.
fault_at() {
  echo "$out" | grep "^FAULT: $(mirror "$1"): " | grep -q -- "$2" || fail "no fault \"$2\" at the $1 mirror: $out"
}

check "four faulty mirrors and a healthy one" 1 --site site --mirror "$(mirror stale)" --mirror "$(mirror missing)" \
  --mirror "$(mirror flipped)" --mirror "$(mirror html)" --mirror "$(mirror healthy)/"
fault_at stale "stale list: serial"
fault_at missing "Stage0_All entry 1: missing (HTTP/1.1 404"
fault_at missing "Patches_All offer 0: missing (HTTP/1.1 404"
fault_at flipped "Stage0_All entry 0: other bytes than the origin's"
fault_at html "Stage0_All entry 1: an HTML page answered with 200"
[ "$(echo "$out" | grep -c '^FAULT: ')" -eq 5 ] || fail "not exactly the five faults: $out"
# Two packages and the patch offer (named by both patch sections, fetched once).
echo "$out" | grep -q "^$(mirror healthy): OK; 3 of 3 packages whole" || fail "the healthy mirror is not OK: $out"
echo "$out" | grep -q "^$(mirror html): 1 fault(s)" || fail "the html mirror's summary: $out"

check "five healthy mirrors" 0 --site site --mirror "$(mirror healthy)" --mirror "$(mirror h2)" \
  --mirror "$(mirror h3)" --mirror "$(mirror h4)" --mirror "$(mirror h5)"
[ "$(echo "$out" | grep -c ': OK; 3 of 3 packages whole')" -eq 5 ] || fail "five healthy mirrors: $out"
echo "$out" | grep -q "MB/s" || fail "no speed: $out"

# Before the list goes out: every mirror still serves the list before, which is not held against
# them, while a missing package still is.
check "the packages before the list goes out" 0 --site site --packages-only --mirror "$(mirror stale)" \
  --mirror "$(mirror healthy)"
echo "$out" | grep -q "^$(mirror stale): OK; 3 of 3 packages whole" || fail "the stale list was checked: $out"
check "a missing package before the list goes out" 1 --site site --packages-only --mirror "$(mirror missing)"
fault_at missing "Stage0_All entry 1: missing (HTTP/1.1 404"

# Against the live origin: its list, and packages without the folder.
check "the live origin" 0 --url "$origin/$folder/list.txt" --mirror "$(mirror healthy)" --mirror "$(mirror h2)"
check "a stale mirror of the live origin" 1 --url "$origin/$folder/list.txt" --mirror "$(mirror stale)"
fault_at stale "stale list: serial"

# Over https: the mirror's certificate is held to the authority given, or to the system's.
check "an https mirror with the authority's certificate" 0 --site site --ca ca.pem --mirror "$(mirror tls)"
check "the live origin and an https mirror" 0 --url "$origin/$folder/list.txt" --ca ca.pem --mirror "$(mirror tls)"
check "an https mirror no trusted authority vouches for" 1 --site site --mirror "$(mirror tls)"
fault_at tls "certificate is refused"
check "--ca of no file" 2 --site site --ca none.pem --mirror "$(mirror tls)"

check "no mirror" 2 --site site
check "a mirror that is no address" 2 --site site --mirror ftp://127.0.0.1/
check "a repeated --site" 2 --site site --site site --mirror "$(mirror h2)"
finish "check-mirrors"
