#!/usr/bin/env bash
# Roots end to end, with sites made by the publishing tool and the launchers as built: a
# launcher built with the tests' 2-of-3 root installs a list two keys signed; after `root
# rotate` drops key A (signed by B and C, and by the new keys) the same launcher, never
# rebuilt, takes the next list signed by the new root's keys and records the root's version;
# and a launcher of a one-key build (the signed player) takes a self-update published by the
# root-aware tool, through the list.txt.sig it still writes, to a root-aware build.
# Usage: root_updates.sh BUILD_DIR SOURCE_DIR PUBLISH_TOOL
# "check && check || fail": fail runs when either check fails, as meant.
# shellcheck disable=SC2015
set -u
build=$1 src=$2 tool=$3
# shellcheck source=tests/process/site_roads.sh
source "$src/tests/process/site_roads.sh"
rm -rf "$build/root-updates"
road_setup root-updates rooted
keys="$src/tests/fixtures/signing"

clients="$work/clients"
mkdir -p "$clients/v1/Data" "$clients/v1/Map" "$clients/v1/Wav"
cp "$build/demo-client/Client.exe" "$clients/v1/Client.exe"
printf 'keep 1' >"$clients/v1/Data/keep.txt"
cp -r "$clients/v1" "$clients/v2"
printf 'keep 2' >"$clients/v2/Data/keep.txt"
"$tool" keygen --private "$work/dana.pem" --public "$work/dana.pub.pem" >/dev/null || fail "keygen"
journal="$work/site.journal"

publish() { # SITE_DIR: what the server serves from now on
  rm -rf "$served/rooted" "$list_dir/root" && mkdir -p "$served/rooted"
  cp "$1"/*.7z "$served/rooted/" 2>/dev/null
  cp -r "$1/root" "$list_dir/root"
  cp "$1/list.txt" "$1/list.txt.sigs" "$list_dir/"
  rm -f "$list_dir/list.txt.sig"
  [ -f "$1/list.txt.sig" ] && cp "$1/list.txt.sig" "$list_dir/list.txt.sig"
  true
}
record() { tr -d '\r' <"$work/d/$1/ExpData/Updata.ini" 2>/dev/null; }

requested() { [ "$(times_requested "$1")" -ge 1 ]; }

# --- A launcher built with root 1: two of its keys sign, then a rotation drops key A ---
rooted="$work/rooted-site"
mkdir -p "$rooted/root"
cp "$keys/root/1" "$rooted/root/1"
"$tool" package --site "$rooted" --new "$clients/v1" --tag 1.0.1 --base-url "$base_url" >/dev/null &&
  "$tool" sign --site "$rooted" --key "$keys/root_key_a.pem" --key "$keys/root_key_b.pem" --journal "$journal" \
    --new-journal >/dev/null || fail "publish v1 under root 1"
publish "$rooted"
make_game rooted "$build/root-player/LoginTarn.exe"
run_until rooted "two keys of root 1" client_started
[ "$(cat "$work/d/rooted/Data/keep.txt" 2>/dev/null)" = "keep 1" ] || fail "two keys of root 1: not installed"
grep -q "GET /UpdataAll/Updata_Brannock/list.txt.sigs 200" <<<"$requests" &&
  grep -q "GET /UpdataAll/Updata_Brannock/root/2 404" <<<"$requests" ||
  fail "two keys of root 1: the launcher did not ask for the signatures and root 2: $requests"
grep -qx "RootVersion=1" <<<"$(record rooted)" || fail "two keys of root 1: the record holds $(record rooted)"

"$tool" root rotate --site "$rooted" --key "$keys/root_key_b.pem" --key "$keys/root_key_c.pem" --key "$work/dana.pem" \
  --new-key "$keys/root_key_b.pub.pem" --new-key "$keys/root_key_c.pub.pem" --new-key "$work/dana.pub.pem" \
  --threshold 2 --journal "$journal" >/dev/null || fail "root rotate"
"$tool" package --site "$rooted" --old "$clients/v1" --new "$clients/v2" --tag 1.0.2 --base-url "$base_url" >/dev/null &&
  "$tool" sign --site "$rooted" --key "$keys/root_key_c.pem" --key "$work/dana.pem" --journal "$journal" >/dev/null ||
  fail "publish v2 under root 2"
publish "$rooted"
cmp -s "$work/d/rooted/LoginTarn.exe" "$build/root-player/LoginTarn.exe" || fail "the launcher is not the one built"
run_until rooted "root 2 without a new launcher" client_started
[ "$(cat "$work/d/rooted/Data/keep.txt" 2>/dev/null)" = "keep 2" ] || fail "root 2: the update was not installed"
grep -qx "RootVersion=2" <<<"$(record rooted)" || fail "root 2: the record holds $(record rooted)"
grep -q "GET /UpdataAll/Updata_Brannock/root/3 404" <<<"$requests" || fail "root 2: root 3 not asked for: $requests"

# --- A launcher of a one-key build moves to a root-aware build by a self-update ---
# The package holds the root player, marked, its product version made 2.7 as a new release's.
marked="$work/launcher-build/RidaVadoz.new"
mkdir -p "$work/launcher-build"
cp "$build/root-player/LoginTarn.exe" "$marked"
python3 - "$marked" <<'EOF' || fail "cannot set the package's product version"
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.find(struct.pack("<I", 0xFEEF04BD))
assert at > 0
# VS_FIXEDFILEINFO: signature, struct version, file version (MS, LS), product version (MS, LS).
struct.pack_into("<I", data, at + 16, (2 << 16) | 7)
data += b"\r\nZORVATH-TEST-MARKED-ROOT-BUILD\r\n"
open(path, "wb").write(data)
EOF
onekey="$work/onekey-site"
mkdir -p "$onekey/root"
cp "$keys/root/1" "$onekey/root/1"
(cd "$work/launcher-build" && 7zz a -t7z -bd -bso0 "$onekey/launcher-2.7.7z" RidaVadoz.new) || fail "launcher package"
"$tool" package --site "$onekey" --new "$clients/v1" --tag 1.0.1 --base-url "$base_url" >/dev/null
printf '[LoginUp]\r\nVer=2.7\r\nUrl=%s/launcher-2.7.7z\r\n' "$base_url" >>"$onekey/list.txt"
cp -r "$onekey" "$work/after-site"
# The one-key launchers' journal goes on under the root: the old key signs too.
"$tool" sign --site "$onekey" --key "$keys/root_key_a.pem" --key "$keys/root_key_b.pem" \
  --one-key-sig "$keys/test_site_key.pem" --journal "$work/onekey.journal" --new-journal >/dev/null ||
  fail "sign for both kinds of launcher"
openssl dgst -sha256 -verify "$keys/test_site_key.pub.pem" -signature "$onekey/list.txt.sig" "$onekey/list.txt" \
  >/dev/null || fail "list.txt.sig is not the one key's signature"
# Once the new build is in place, the list names it no more (it calls itself 2.6 inside).
after="$work/after-site"
sed -i '/^Ver=/d; /^Url=/d' "$after/list.txt"
"$tool" sign --site "$after" --key "$keys/root_key_b.pem" --key "$keys/root_key_c.pem" \
  --one-key-sig "$keys/test_site_key.pem" --journal "$work/onekey.journal" >/dev/null || fail "sign the site after"
publish "$onekey"
make_game onekey "$build/signed-player/LoginTarn.exe"
cp "$build/demo-client/Client.exe" "$work/d/onekey/Client.exe"
switch_once() {
  if [ -z "$switched" ] && requested /rooted/launcher-2.7.7z; then
    publish "$after"
    switched=1
  fi
  cmp -s "$work/d/onekey/LoginTarn.exe" "$marked" && client_started
}
switched=
delay=10000 run_until onekey "one-key launcher to a root-aware build" switch_once
cmp -s "$work/d/onekey/LoginTarn.exe" "$marked" || fail "the one-key launcher did not replace itself"
grep -q "GET /UpdataAll/Updata_Brannock/list.txt.sigs 200" <<<"$requests" ||
  fail "the new build did not judge the list by its root: $requests"
[ "$(cat "$work/d/onekey/Data/keep.txt" 2>/dev/null)" = "keep 1" ] || fail "the new build did not install the client"

[ "$failures" -eq 0 ] && echo "root updates: all checks passed"
[ "$failures" -eq 0 ]
