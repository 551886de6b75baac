#!/usr/bin/env bash
# Signed updates end to end: sites made by the publishing tool from client folders, served
# by the tests' operator site, applied by a launcher built with the tests' list key; then
# five damaged sites, each of which must leave the game directory as it was and start the
# client without an update; a launcher without a key applying an unsigned list; and the
# launcher package under a key: without its hash or with a wrong one never started, with the
# right one replacing the launcher.
# Usage: signed_updates.sh BUILD_DIR SOURCE_DIR PUBLISH_TOOL
# "check && check || fail": fail runs when either check fails, as meant.
# shellcheck disable=SC2015
set -u
build=$1 src=$2 tool=$3
# shellcheck source=tests/process/site_roads.sh
source "$src/tests/process/site_roads.sh"
road_setup signed-updates signed
key="$src/tests/fixtures/signing/test_site_key.pem"
# The publication journal of this run (the work folder is made anew), not one beside the checked-in key.
journal="$work/test_site_key.journal"

# Three client folders: v2 changes keep.txt, adds new.txt and drops old.txt; v3 adds more.txt.
clients="$work/clients"
mkdir -p "$clients/v1/Data" "$clients/v1/Map" "$clients/v1/Wav"
cp "$build/demo-client/Client.exe" "$clients/v1/Client.exe"
printf 'keep 1' >"$clients/v1/Data/keep.txt"
printf 'old' >"$clients/v1/Data/old.txt"
cp -r "$clients/v1" "$clients/v2"
printf 'keep 2' >"$clients/v2/Data/keep.txt"
printf 'new' >"$clients/v2/Data/new.txt"
rm "$clients/v2/Data/old.txt"
cp -r "$clients/v2" "$clients/v3"
printf 'more' >"$clients/v3/Data/more.txt"
"$tool" keygen --private "$work/other.pem" --public "$work/other.pub.pem" >/dev/null

publish() { # SITE_DIR: what the server serves from now on
  rm -rf "$served/signed" && mkdir -p "$served/signed"
  cp "$1"/*.7z "$served/signed/" 2>/dev/null
  cp "$1/list.txt" "$list_dir/list.txt"
  rm -f "$list_dir/list.txt.sig"
  [ -f "$1/list.txt.sig" ] && cp "$1/list.txt.sig" "$list_dir/list.txt.sig"
  true
}
sign_with() { openssl dgst -sha256 -sign "$1" -out "$2.sig" "$2"; }

# Everything in the game directory by content, but the launcher's settings file and what
# the demo client writes about each start.
snapshot() {
  (cd "$work/d/$1" && find . -type f ! -name LoginTarn.ini ! -name client-report.txt -print0 | sort -z |
    xargs -0 sha256sum)
}

requested() { [ "$(times_requested "/signed/$1")" -ge "$2" ]; } # PACKAGE COUNT
# Until the client's start or, with a package name, until that package was requested twice:
# fetched, found wrong, fetched again.
run_launcher() { # NAME LABEL [PACKAGE]
  if [ -n "${3:-}" ]; then run_until "$1" "$2" requested "$3" 2; else run_until "$1" "$2" client_started; fi
}

# A launcher without a key applies an unsigned list, as before.
plain="$work/plain-site"
"$tool" package --site "$plain" --new "$clients/v1" --tag 1.0.1 --base-url "$base_url" >/dev/null || fail "package v1"
publish "$plain"
make_game plain "$build/player/LoginTarn.exe"
run_launcher plain "no key, unsigned list"
[ "$(cat "$work/d/plain/Data/keep.txt" 2>/dev/null)" = "keep 1" ] || fail "no key: the unsigned list was not applied"

# The launcher with the key: first publication, then an update.
good="$work/good-site"
mkdir -p "$good"
"$tool" package --site "$good" --new "$clients/v1" --tag 1.0.1 --base-url "$base_url" >/dev/null &&
  "$tool" sign --site "$good" --key "$key" --journal "$journal" --new-journal >/dev/null || fail "publish v1"
publish "$good"
make_game signed "$build/signed-player/LoginTarn.exe"
run_launcher signed "first signed publication"
[ "$(cat "$work/d/signed/Data/old.txt" 2>/dev/null)" = "old" ] || fail "first publication not installed"
"$tool" package --site "$good" --old "$clients/v1" --new "$clients/v2" --tag 1.0.2 --base-url "$base_url" >/dev/null &&
  "$tool" sign --site "$good" --key "$key" --journal "$journal" >/dev/null || fail "publish v2"
publish "$good"
run_launcher signed "signed update"
[ "$(cat "$work/d/signed/Data/keep.txt" 2>/dev/null)" = "keep 2" ] || fail "update: changed file not installed"
[ -f "$work/d/signed/Data/new.txt" ] || fail "update: added file not installed"
[ ! -e "$work/d/signed/Data/old.txt" ] || fail "update: removed file not deleted"
record=$(tr -d '\r' <"$work/d/signed/ExpData/Updata.ini" 2>/dev/null)
for line in "0=1.0.1" "1=1.0.2" "HighestSerial=2"; do
  grep -qx "$line" <<<"$record" || fail "update: the record lacks $line"
done

# v3 signed properly (serial 3, not served), then five damaged copies of it.
next="$work/next-site"
cp -r "$good" "$next"
"$tool" package --site "$next" --old "$clients/v2" --new "$clients/v3" --tag 1.0.3 --base-url "$base_url" >/dev/null &&
  "$tool" sign --site "$next" --key "$key" --journal "$journal" >/dev/null || fail "prepare v3"
damaged() { # NAME: a fresh copy of the v3 site to damage
  rm -rf "${work:?}/$1" && cp -r "$next" "$work/$1"
  echo "$work/$1"
}
variant=$(damaged byte-changed)
printf 'X' | dd of="$variant/client-1.0.3.7z" bs=1 seek=40 conv=notrunc status=none
variant=$(damaged other-key) && sign_with "$work/other.pem" "$variant/list.txt"
variant=$(damaged unsigned) && rm "$variant/list.txt.sig"
variant=$(damaged lower-serial) && sed -i 's/^Serial=.*/Serial=1\r/' "$variant/list.txt" && sign_with "$key" "$variant/list.txt"
variant=$(damaged expired) && sed -i 's/^Expires=.*/Expires=2020-01-01\r/' "$variant/list.txt" &&
  sign_with "$key" "$variant/list.txt"

before=$(snapshot signed)
# A list that is refused counts as no list: the client starts without an update.
for refusal in "other-key:bad signature" "unsigned:unsigned" "lower-serial:lower serial" "expired:expired"; do
  name=${refusal%%:*} reason=${refusal#*:}
  publish "$work/$name"
  run_launcher signed "$name"
  [ "$(snapshot signed)" = "$before" ] || fail "$name: the game directory changed"
  grep -q 'type=2' <<<"$stats" && fail "$name: an update was started"
  [ "$(grep -c 'update list refused' "$work/$name.log")" = 1 ] &&
    grep -q "update list refused ($reason)" "$work/$name.log" || fail "$name: no single trace naming \"$reason\""
done
# A package changed in one byte (size kept) fails its hash: it is fetched again and again,
# nothing is unpacked or recorded, and the client waits for a good copy. The list itself
# is good, so its serial is recorded.
publish "$work/byte-changed"
run_launcher signed "byte-changed" client-1.0.3.7z
[ "$(snapshot signed | grep -v Updata.ini)" = "$(grep -v Updata.ini <<<"$before")" ] ||
  fail "byte-changed: the game directory changed"
grep -q '^2=' "$work/d/signed/ExpData/Updata.ini" && fail "byte-changed: the package was recorded"
grep -q 'type=1' <<<"$stats" && fail "byte-changed: the client was started on a half update"

# The launcher package under a key, in a game directory of its own (its own record of
# serials): a signed list naming a newer launcher without the package's hash, or with a
# wrong one, never has the package started and the launcher goes on to start the client;
# with the right hash the launcher replaces itself with the package's build.
marked="$work/launcher-build/RidaVadoz.new"
mkdir -p "$work/launcher-build"
cp "$build/signed-player/LoginTarn.exe" "$marked"
printf '\r\nZORVATH-TEST-MARKED-SIGNED-BUILD\r\n' >>"$marked"
(cd "$work/launcher-build" && 7zz a -t7z -bd -bso0 ../launcher.7z RidaVadoz.new) || fail "launcher package"
expires=$(date -u -d '+30 days' +%F)
launcher_site() { # NAME SERIAL VERSION [SHA256]: a site whose signed list names only a launcher
  mkdir -p "$work/$1"
  cp "$work/launcher.7z" "$work/$1/"
  printf '[ListInfo]\r\nSerial=%s\r\nExpires=%s\r\n[LoginUp]\r\nVer=%s\r\nUrl=%s/launcher.7z\r\n' "$2" "$expires" \
    "$3" "$base_url" >"$work/$1/list.txt"
  [ -n "${4:-}" ] && printf 'Sha256=%s\r\n' "$4" >>"$work/$1/list.txt"
  sign_with "$key" "$work/$1/list.txt"
}
hash=$(sha256sum "$work/launcher.7z" | cut -d' ' -f1)
launcher_site launcher-no-hash 1 2.7
launcher_site launcher-wrong-hash 2 2.7 "$(sha256sum "$marked" | cut -d' ' -f1)"
launcher_site launcher-right-hash 3 2.7 "$hash"
launcher_site launcher-none 4 2.6
make_game selfupdate "$build/signed-player/LoginTarn.exe"
cp "$build/demo-client/Client.exe" "$work/d/selfupdate/Client.exe"
# Nothing of the package reached the game directory, and the launcher is the one it was.
unchanged() {
  cmp -s "$work/d/selfupdate/LoginTarn.exe" "$build/signed-player/LoginTarn.exe" &&
    [ -z "$(cd "$work/d/selfupdate" && ls -d RidaVadoz.new launcher.7z* 2>/dev/null)" ]
}

publish "$work/launcher-no-hash"
run_launcher selfupdate "launcher without hash"
unchanged || fail "launcher without hash: the game directory changed"
grep -q "package refused (no hash in the signed list): $base_url/launcher.7z" "$work/launcher without hash.log" ||
  fail "launcher without hash: no trace of the refusal"
[ "$(grep -c "GET /signed/launcher.7z " <<<"$(tail -c +"$((downloads_from + 1))" "$site/logs/downloads.log")")" = 0 ] ||
  fail "launcher without hash: the package was fetched"

# The player logs in late, so the package is fetched (and found wrong) before the login.
publish "$work/launcher-wrong-hash"
delay=10000 run_until selfupdate "launcher with a wrong hash" eval 'requested launcher.7z 1 && client_started'
unchanged || fail "launcher with a wrong hash: the game directory changed"
grep -q "SHA-256 is not the expected one" "$work/launcher with a wrong hash.log" ||
  fail "launcher with a wrong hash: no trace of the hash check"

# Once the package is out, the list names no newer launcher: the replaced one has the same
# version and would fetch it again.
switch_once() {
  if [ -z "$switched" ] && requested launcher.7z 1; then
    publish "$work/launcher-none"
    switched=1
  fi
  cmp -s "$work/d/selfupdate/LoginTarn.exe" "$marked" && client_started
}
switched=
publish "$work/launcher-right-hash"
delay=10000 run_until selfupdate "launcher with the right hash" switch_once
cmp -s "$work/d/selfupdate/LoginTarn.exe" "$marked" || fail "launcher with the right hash: it did not replace itself"

[ "$failures" -eq 0 ] && echo "signed updates: all checks passed"
[ "$failures" -eq 0 ]
