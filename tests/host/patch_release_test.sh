#!/usr/bin/env bash
# Patch releases with the publishing tool on the host: `package --entry N` moves an entry to a
# new tag with a package of the whole new folder and a patch package from the entry's tag,
# records the package published at that tag, replaces or drops the patch lines of an earlier
# tag, and leaves a patch out where it would not pay; sign and verify apply each patch to the
# package published at its from tag, and refuse a patch package whose manifest names a place
# outside the game folder or the launcher's own files, writing nothing anywhere.
# "check && check || fail": fail runs when either check fails, as meant.
# shellcheck disable=SC2015
set -u
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/script_test.sh
. "$here/../support/script_test.sh"
# shellcheck source=tests/support/site_server.sh
. "$here/../support/site_server.sh"
cd "$work" || exit 1
# value SECTION KEY: the list's value, without the line end.
value() { sed -n "/^\[$1\]/,/^\[/{s/^$2=//p}" site/list.txt | tr -d '\r'; }
items() { 7zz l -slt -ba "$1" | sed -n 's/^Path = //p'; }

mkdir -p v1/Data
head -c 2000000 /dev/urandom >v1/Data/pack.dat
printf 'MZ program 1' >v1/Client.exe
printf 'gone' >v1/Data/old.txt
printf 'same, as published' >v1/Data/same.txt
cp -r v1 v2
rm v2/Data/old.txt
printf 'MZ program 2' >v2/Client.exe
printf 'same, as changed' >v2/Data/same.txt
printf 'fresh' >v2/Data/new.txt
printf 'changed' | dd of=v2/Data/pack.dat bs=1 seek=700000 conv=notrunc status=none
base=http://127.0.0.1:1/pkg

"$tool" package --site site --new v1 --tag 1.0.1 --base-url $base >/dev/null || fail "first package"
out=$("$tool" package --site site --old v1 --new v2 --tag 1.0.2 --base-url $base --entry 0) || fail "entry release: $out"

[ "$(value Stage0_All 0)" = "1.0.2|$base/client-1.0.2.7z|$(stat -c %s site/client-1.0.2.7z)" ] ||
  fail "entry 0 not moved to 1.0.2: $(value Stage0_All 0)"
[ -z "$(value Stage0_All 1)" ] || fail "an entry was added"
[ "$(items site/client-1.0.2.7z | sort | tr '\n' ' ')" = "Client.exe Data/new.txt Data/pack.dat Data/same.txt " ] ||
  fail "the package does not hold the whole new folder: $(items site/client-1.0.2.7z)"
patch=site/client-1.0.2-from-1.0.1.7z
[ "$(value Patch_All 0)" = "1.0.1|$base/client-1.0.2-from-1.0.1.7z|$(stat -c %s $patch)" ] ||
  fail "no patch line: $(value Patch_All 0)"
[ "$(value Sha256_Patch_All 0)" = "$(sha256sum $patch | cut -d' ' -f1)" ] || fail "the patch line's hash"
[ "$(items $patch | head -n1)" = "~ltpatch.manifest" ] || fail "the manifest is not first: $(items $patch)"
items $patch | grep -qx 'Data/pack.dat.ltpatch' || fail "the pack is not patched: $(items $patch)"
[ "$(stat -c %s $patch)" -lt 20000 ] || fail "the patch package weighs $(stat -c %s $patch) bytes"
grep -q '^0=1.0.2|Data\\old.txt' site/list.txt || fail "no deletion of Data\\old.txt"
# What the players at 1.0.1 hold: the package published for entry 0 at that tag.
[ "$(value PatchBase_All 0)" = "1.0.1|$base/client-1.0.1.7z|$(stat -c %s site/client-1.0.1.7z)" ] ||
  fail "no line records the package published at 1.0.1: $(value PatchBase_All 0)"
[ "$(value Sha256_PatchBase_All 0)" = "$(sha256sum site/client-1.0.1.7z | cut -d' ' -f1)" ] ||
  fail "the published package's hash: $(value Sha256_PatchBase_All 0)"

# sign hashes the patch package with the others; verify holds it to the entry's package and,
# given the from tag's folder, applies it there.
# The key is encrypted and its passphrase comes from the environment: the 7zz that sign starts
# to open the patch package (a stand-in in front of the real one that notes its environment)
# must not find it there.
export PATCH_PASSPHRASE='patch horse'
"$tool" keygen --private key.pem --public pub.pem --encrypt --passphrase-env PATCH_PASSPHRASE >/dev/null ||
  fail "keygen"
mkdir -p wrapped
printf '#!/bin/sh\nenv >>"%s/7zz.env"\nexec %s "$@"\n' "$PWD" "$(command -v 7zz)" >wrapped/7zz
chmod +x wrapped/7zz
out=$(PATH="$PWD/wrapped:$PATH" "$tool" sign --site site --key key.pem --passphrase-env PATCH_PASSPHRASE --new-journal 2>&1) ||
  fail "sign: $out"
grep -q "2 package(s) hashed" <<<"$out" || fail "sign did not hash the patch package: $out"
[ -s 7zz.env ] || fail "sign started no 7zz to open the patch package"
grep -q 'PATCH_PASSPHRASE\|patch horse' 7zz.env && fail "the 7zz sign started saw the passphrase in its environment"
unset PATCH_PASSPHRASE
openssl pkey -in key.pem -passin pass:'patch horse' -out key.pem.plain 2>/dev/null && mv key.pem.plain key.pem ||
  fail "openssl cannot open the scrypt-encrypted key"
"$tool" verify --site site --key pub.pem --old v1 >/dev/null || fail "verify --old v1 of a good patch release"
out=$("$tool" verify --site site --key pub.pem 2>&1) || fail "verify of a good patch release: $out"
grep -q "WARNING" <<<"$out" && fail "verify applied the patch to nothing: $out"
cp -r site released
expect_fault() {
  local name=$1 pattern=$2
  shift 2
  local output
  output=$("$@" 2>&1)
  [ $? -eq 1 ] || fail "$name: not refused ($output)"
  grep -q -- "$pattern" <<<"$output" || fail "$name: no \"$pattern\" in: $output"
}
expect_fault "the wrong old folder" "not the one the patch was made from" "$tool" verify --site site --key pub.pem --old v2
tampered() { rm -rf bad && cp -r site bad; }
resign() { openssl dgst -sha256 -sign key.pem -out bad/list.txt.sig bad/list.txt; }
tampered
printf 'X' | dd of=bad/client-1.0.2-from-1.0.1.7z bs=1 seek=100 conv=notrunc status=none
expect_fault "a patch package changed in one byte" "Patch_All entry 0: SHA-256 differs" "$tool" verify --site bad --key pub.pem
tampered
sed -i '/^\[Sha256_Patch_All\]/,/^\[/{/^0=/d}' bad/list.txt
resign
expect_fault "a patch line without hash" "Patch_All entry 0: no SHA-256" "$tool" verify --site bad --key pub.pem
tampered
sed -i 's/^0=1.0.1|\(.*from-1.0.1.7z\)/0=1.0.2|\1/' bad/list.txt
resign
expect_fault "a patch from the entry's own tag" "is the entry's own tag" "$tool" verify --site bad --key pub.pem
tampered
sed -i 's/^\[Patch_All\]/[Patch_Old]/; s/^\[Sha256_Patch_All\]/[Sha256_Patch_Old]/' bad/list.txt
resign
expect_fault "a patch for an entry that does not exist" "Stage0_Old has no entry 0" "$tool" verify --site bad --key pub.pem
# A patch package made for other files than the entry's package holds.
tampered
cp -r v2 v2x && printf 'other' >v2x/Data/new.txt
rm -rf other && "$tool" package --site other --new v1 --tag 1.0.1 --base-url $base >/dev/null &&
  "$tool" package --site other --old v1 --new v2x --tag 1.0.2 --base-url $base --entry 0 >/dev/null || fail "other release"
cp other/client-1.0.2-from-1.0.1.7z bad/
"$tool" sign --site bad --key key.pem >/dev/null 2>&1 && fail "sign took a patch package that does not match its entry"
sed -i "s/^\(0=1.0.1|.*from-1.0.1.7z|\)[0-9]*/\1$(stat -c %s bad/client-1.0.2-from-1.0.1.7z)/" bad/list.txt
sed -i "/^\[Sha256_Patch_All\]/,/^\[/{s/^0=.*/0=$(sha256sum bad/client-1.0.2-from-1.0.1.7z | cut -d' ' -f1)\r/}" bad/list.txt
resign
expect_fault "a patch package for other files" "Data/new.txt differs from the entry's package" \
  "$tool" verify --site bad --key pub.pem

# A patch of the second entry alone: its lines are keyed by the entry's number.
mkdir -p maps && printf 'map' >maps/m.dat
rm -rf two && "$tool" package --site two --new maps --tag 5.0 --base-url $base --name maps-5.0.7z >/dev/null &&
  "$tool" package --site two --new v1 --tag 1.0.1 --base-url $base >/dev/null &&
  "$tool" package --site two --old v1 --new v2 --tag 1.0.2 --base-url $base --entry 1 >/dev/null ||
  fail "release of entry 1"
grep -q '^1=1.0.1|.*from-1.0.1.7z' two/list.txt || fail "no patch line for entry 1: $(cat two/list.txt)"
"$tool" sign --site two --key key.pem >/dev/null 2>&1 || fail "sign a patch of entry 1"
"$tool" verify --site two --key pub.pem --old v1 >/dev/null || fail "verify --old v1 of a patch of entry 1"
sed -i 's/^1=1.0.1|\(.*from-1.0.1.7z\)/7=1.0.1|\1/' two/list.txt
openssl dgst -sha256 -sign key.pem -out two/list.txt.sig two/list.txt
expect_fault "a patch line of no entry" "Patch_All key 7 is never read" "$tool" verify --site two --key pub.pem

# The next release from 1.0.2: the patch line now starts there.
cp -r v2 v3
printf 'changed again' | dd of=v3/Data/pack.dat bs=1 seek=1500000 conv=notrunc status=none
"$tool" package --site site --old v2 --new v3 --tag 1.0.3 --base-url $base --entry 0 >/dev/null || fail "second release"
[ "$(value Patch_All 0)" = "1.0.2|$base/client-1.0.3-from-1.0.2.7z|$(stat -c %s site/client-1.0.3-from-1.0.2.7z)" ] ||
  fail "the patch line was not moved on: $(value Patch_All 0)"

# Everything rewritten: a patch would weigh as much as the package, so there is none, and the
# line of the earlier tag goes (a player at 1.0.2 must not get a patch to 1.0.3).
mkdir -p v4/Data
head -c 2000000 /dev/urandom >v4/Data/pack.dat
out=$("$tool" package --site site --old v3 --new v4 --tag 1.0.4 --base-url $base --entry 0) || fail "release 1.0.4"
grep -q "no patch package" <<<"$out" || fail "no word about the patch left out: $out"
[ -z "$(value Patch_All 0)$(value Sha256_Patch_All 0)" ] || fail "patch lines of 1.0.2 kept"
[ ! -e site/client-1.0.4-from-1.0.3.7z ] || fail "an unused patch package stays in the site"

# What --entry refuses.
expect_usage() {
  local name=$1
  shift
  "$tool" "$@" >/dev/null 2>&1
  [ $? -eq 2 ] || fail "$name is not refused as a wrong command line"
}
expect_usage "an entry the list does not have" package --site site --old v3 --new v4 --tag 1.0.5 --base-url $base --entry 1
expect_usage "an entry that is no number" package --site site --old v3 --new v4 --tag 1.0.5 --base-url $base --entry x
expect_usage "--entry without --old" package --site site --new v4 --tag 1.0.5 --base-url $base --entry 0
expect_usage "the entry's own tag" package --site site --old v3 --new v1 --tag 1.0.4 --base-url $base --entry 0
expect_usage "a patch name that is no plain name" package --site site --old v3 --new v1 --tag 1.0.5 --base-url $base \
  --entry 0 --patch-name 'a b.7z'
expect_usage "segments of 0 MiB" package --site site --old v3 --new v1 --tag 1.0.5 --base-url $base --entry 0 \
  --patch-segment-mib 0
expect_usage "a window over what launchers take" package --site site --old v3 --new v1 --tag 1.0.5 --base-url $base \
  --entry 0 --patch-window-mib 161

# A patch made from another folder than the one published at its from tag: here one where
# Data/same.txt already had its new bytes, so the patch does not bring it, and players at
# 1.0.1 would record 1.0.2 with the file's old bytes. sign finds it without being told of any
# folder; verify --old with that same wrong folder cannot.
cp -r v1 v1x && cp v2/Data/same.txt v1x/Data/same.txt
rm -rf wrong && "$tool" package --site wrong --new v1 --tag 1.0.1 --base-url $base >/dev/null &&
  "$tool" package --site wrong --old v1x --new v2 --tag 1.0.2 --base-url $base --entry 0 >/dev/null ||
  fail "release from the wrong folder"
cp wrong/list.txt wrong.before
expect_fault "sign of a patch made from the wrong folder" \
  "Data/same.txt: the package published at the from tag's copy differs from the entry's package" \
  "$tool" sign --site wrong --key key.pem --journal wrong.journal --new-journal
cmp -s wrong/list.txt wrong.before && [ ! -e wrong/list.txt.sig ] || fail "a refused sign wrote the site"
openssl dgst -sha256 -sign key.pem -out wrong/list.txt.sig wrong/list.txt
expect_fault "verify of a patch made from the wrong folder" "Data/same.txt: the package published" \
  "$tool" verify --site wrong --key pub.pem
# Without the line that records what was published, sign has nothing to check the patch with.
sed -i '/^\[PatchBase_All\]/,/^\[/{/^0=/d}' wrong/list.txt
expect_fault "sign of a patch without its published package" "no PatchBase_All line says which package" \
  "$tool" sign --site wrong --key key.pem --journal wrong.journal --new-journal
openssl dgst -sha256 -sign key.pem -out wrong/list.txt.sig wrong/list.txt
out=$("$tool" verify --site wrong --key pub.pem 2>&1)
grep -q "WARNING: Patch_All entry 0: no PatchBase_All line" <<<"$out" || fail "verify does not say it applied nothing: $out"

# Patch packages whose manifest names a place outside the game folder, the way out of it or
# the launcher's own files: refused, the entry named, and nothing written anywhere but the
# tool's scratch folder, which is gone afterwards.
mkdir -p outside scratch
# evil_patch FILE PATH: a patch package whose manifest brings PATH whole, with its item where
# 7zz can store one.
evil_patch() {
  rm -rf evil && mkdir -p evil
  local sum
  sum=$(printf 'evil\n' | sha256sum | cut -d' ' -f1)
  printf 'ltpatch 1\nwhole 5 %s %s\nend\n' "$sum" "$2" >evil/~ltpatch.manifest
  (cd evil && 7zz a -t7z -bd -bso0 -bsp0 "$work/$1" '~ltpatch.manifest') || return 1
  case $2 in
    /* | *..*) ;;
    *) mkdir -p "evil/$(dirname "$2")" && printf 'evil\n' >"evil/$2" && (cd evil && 7zz a -t7z -bd -bso0 -bsp0 "$work/$1" "$2") ;;
  esac
}
port=$(site_server . evil-requests.log) || exit 1
for path in "$work/outside/authorized_keys" '../../outside/authorized_keys' 'LoginTarn.exe' 'ExpData/Updata.ini' \
  'LOGINT~1.EXE'; do
  rm -rf evilsite && cp -r released evilsite && rm -f evil.7z
  evil_patch evil.7z "$path" || fail "cannot make a patch package naming $path"
  cp evil.7z evilsite/client-1.0.2-from-1.0.1.7z
  # The reason, not only the entry: a patch naming a path it lacks would fail anyway.
  case $path in
    /* | *..*) reason="is no plain path below the game folder" ;;
    *) reason="is the launcher's own" ;;
  esac
  size=$(stat -c %s evil.7z)
  sed -i "/^\[Patch_All\]/,/^\[/{s/^\(0=1.0.1|.*|\)[0-9]*/\1$size/}" evilsite/list.txt
  sed -i "/^\[Sha256_Patch_All\]/,/^\[/{s/^0=.*/0=$(sha256sum evil.7z | cut -d' ' -f1)\r/}" evilsite/list.txt
  expect_fault "sign of a patch naming $path" "Patch_All entry 0.*$reason" \
    env TMPDIR="$work/scratch" "$tool" sign --site evilsite --key key.pem --journal evil.journal --new-journal
  openssl dgst -sha256 -sign key.pem -out evilsite/list.txt.sig evilsite/list.txt
  expect_fault "verify --old of a patch naming $path" "Patch_All entry 0.*$reason" \
    env TMPDIR="$work/scratch" "$tool" verify --site evilsite --key pub.pem --old v1
  sed "s|http://127.0.0.1:1/pkg/|http://127.0.0.1:$port/evilsite/|" evilsite/list.txt >evilsite/served.txt
  openssl dgst -sha256 -sign key.pem -out evilsite/served.txt.sig evilsite/served.txt
  expect_fault "verify --url --old of a patch naming $path" "Patch_All entry 0.*$reason" \
    env TMPDIR="$work/scratch" "$tool" verify --url "http://127.0.0.1:$port/evilsite/served.txt" --key pub.pem --old v1
  [ -z "$(find outside scratch -mindepth 1)" ] || fail "a patch naming $path left files: $(find outside scratch)"
done

finish "patch releases"
