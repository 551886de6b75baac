#!/usr/bin/env bash
# The publishing tool end to end on the host: keys, a first publication and an update from
# two client folders, signing, and verify refusing each kind of tampered site.
set -u
tool=$1
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_fault NAME PATTERN CMD...: the command exits 1 and says PATTERN.
expect_fault() {
  local name=$1 pattern=$2
  shift 2
  local output
  output=$("$@" 2>&1)
  local rc=$?
  [ "$rc" -eq 1 ] || fail "$name: exit $rc, want 1 ($output)"
  grep -q -- "$pattern" <<<"$output" || fail "$name: no \"$pattern\" in: $output"
}

# sign_with KEY LIST: a signature made by openssl alone, for lists the tool would not write.
sign_with() { openssl dgst -sha256 -sign "$1" -out "$2.sig" "$2"; }

"$tool" keygen --private key.pem --public pub.pem >/dev/null || fail "keygen"
[ "$(stat -c %a key.pem)" = 600 ] || fail "the private key is readable by others"
expect_fault "keygen over an existing key" "never overwritten" "$tool" keygen --private key.pem --public x.pem
"$tool" keygen --private other.pem --public other_pub.pem >/dev/null || fail "second keygen"

mkdir -p v1/Data v2/Data
printf 'MZ program 1' >v1/Client.exe
printf 'a' >v1/Data/a.txt
printf 'b' >v1/Data/b.txt
cp -r v1/. v2/
printf 'MZ program 2' >v2/Client.exe
rm v2/Data/b.txt
printf 'c' >v2/Data/c.txt
base=http://127.0.0.1:1/pkg

"$tool" package --site site --new v1 --tag 1.0.1 --base-url $base >/dev/null || fail "first package"
"$tool" package --site site --old v1 --new v2 --tag 1.0.2 --base-url $base >/dev/null || fail "update package"
out=$("$tool" package --site site --old v0 --new v2 --tag 1.0.9 --base-url $base 2>&1)
[ $? -eq 2 ] && grep -q "not a folder" <<<"$out" || fail "a missing --old folder is not taken for a first publication: $out"
expect_fault "nothing changed" "nothing changed" "$tool" package --site site --old v2 --new v2 --tag 1.0.3 --base-url $base
expect_fault "package name taken" "exists already" "$tool" package --site site --old v1 --new v2 --tag 1.0.2 --base-url $base

contents=$(7zz l -slt site/client-1.0.2.7z)
paths=$(sed -n 's/^Path = //p' <<<"$contents" | sed 1d | sort | tr '\n' ' ')
[ "$paths" = "Client.exe Data/c.txt " ] || fail "update package holds: $paths"
grep '^Method = ' <<<"$contents" | grep -qvE '^Method = ((LZMA2?(:[0-9a-z]+)?|BCJ) ?)+$' &&
  fail "a coder the launcher cannot read: $(grep '^Method' <<<"$contents" | sort -u)"
grep -q '^1=1.0.2|http://127.0.0.1:1/pkg/client-1.0.2.7z|' site/list.txt || fail "no Stage0 entry 1"
grep -q '^0=1.0.2|Data\\b.txt' site/list.txt || fail "no deletion of Data\\b.txt"

"$tool" sign --site site --key key.pem --days 10 >/dev/null || fail "sign"
openssl dgst -sha256 -verify pub.pem -signature site/list.txt.sig site/list.txt >/dev/null || fail "openssl refuses the signature"
grep -q '^Serial=1' site/list.txt || fail "first serial is not 1"
"$tool" verify --site site --key pub.pem >/dev/null || fail "verify of a good site"
"$tool" sign --site site --key key.pem >/dev/null && grep -q '^Serial=2' site/list.txt || fail "second sign does not bump the serial"
expires=$(sed -n 's/^Expires=//p' site/list.txt | tr -d '\r')
"$tool" verify --site site --key pub.pem --serial 2 --today "$expires" >/dev/null || fail "the same serial on the last day"

# Each tampered copy of the good site: what verify must say.
tampered() {
  rm -rf bad && cp -r site bad
}
tampered
printf 'X' | dd of=bad/client-1.0.1.7z bs=1 seek=40 conv=notrunc status=none
expect_fault "package changed, size kept" "SHA-256 differs" "$tool" verify --site bad --key pub.pem
tampered
sed -i 's/^Serial=2/Serial=3/' bad/list.txt
expect_fault "list changed after signing" "does not verify" "$tool" verify --site bad --key pub.pem
tampered
sign_with other.pem bad/list.txt
expect_fault "signed with another key" "does not verify" "$tool" verify --site bad --key pub.pem
tampered
rm bad/list.txt.sig
expect_fault "unsigned" "unsigned" "$tool" verify --site bad --key pub.pem
expect_fault "lower serial" "lower than 3" "$tool" verify --site site --key pub.pem --serial 3
expect_fault "expired" "expired on $expires" "$tool" verify --site site --key pub.pem --today 2099-01-01
tampered
sed -i '/^\[Sha256_All\]/,/^$/{/^1=/d}' bad/list.txt
sign_with key.pem bad/list.txt
expect_fault "missing hash" "entry 1: no SHA-256" "$tool" verify --site bad --key pub.pem
tampered
sed -i 's/^\(0=1.0.1|.*|\)[0-9]*/\11/' bad/list.txt
sign_with key.pem bad/list.txt
expect_fault "size differs" "the list says 1" "$tool" verify --site bad --key pub.pem
tampered
rm bad/client-1.0.2.7z
expect_fault "sign without a package" "no file" "$tool" sign --site bad --key key.pem

# The same site over HTTP, as a launcher fetches it.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p served/pkg
cp site/client-*.7z served/pkg/
sed "s|http://127.0.0.1:1/|http://127.0.0.1:$port/|" site/list.txt >served/list.txt
sed -i 's/\r$//; s/$/\r/' served/list.txt
sign_with key.pem served/list.txt
python3 -m http.server "$port" --bind 127.0.0.1 --directory served >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/list.txt" && break
  sleep 0.1
done
"$tool" verify --url "http://127.0.0.1:$port/list.txt" --key pub.pem >/dev/null || fail "verify over http"
rm served/pkg/client-1.0.2.7z
expect_fault "package missing on the server" "client-1.0.2.7z: the server answered" \
  "$tool" verify --url "http://127.0.0.1:$port/list.txt" --key pub.pem

[ "$failures" -eq 0 ] && echo "publish tool: all checks passed"
[ "$failures" -eq 0 ]
