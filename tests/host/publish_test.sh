#!/usr/bin/env bash
# The publishing tool end to end on the host: keys, a first publication and an update from
# two client folders, signing with its journal, a launcher package, and verify refusing each
# kind of site a launcher would trip over, from the folder and over HTTP.
# "check && check || fail": fail runs when either check fails, as meant.
# shellcheck disable=SC2015
set -u
tool=$1
# shellcheck source=tests/host/tool_test_common.sh
source "$(dirname "$0")/tool_test_common.sh"
# shellcheck source=tests/support/site_server.sh
. "$(dirname "$0")/../support/site_server.sh"

# sign_with KEY LIST: a signature made by openssl alone, for lists the tool would not write.
sign_with() { openssl dgst -sha256 -sign "$1" -out "$2.sig" "$2"; }
# set_line FILE SECTION KEY VALUE: the key's line in the section replaced (CR LF kept), or
# added as the section's first line.
set_line() {
  S=$2 K=$3 V=$4 awk '
    BEGIN { RS = "\r\n"; ORS = "\r\n"; header = "[" ENVIRON["S"] "]"; line = ENVIRON["K"] "=" ENVIRON["V"] }
    { lines[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) {
        if (substr(lines[i], 1, 1) == "[") {
          current = lines[i]
          if (current == header && !at) at = i
        } else if (!done && current == header && index(lines[i], ENVIRON["K"] "=") == 1) {
          lines[i] = line
          done = 1
        }
      }
      for (i = 1; i <= NR; i++) {
        print lines[i]
        if (!done && i == at) { print line; done = 1 }
      }
      if (!done) { print header; print line }
    }' "$1" >"$1.new" && mv "$1.new" "$1"
}
sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

# --- Keys ---
"$tool" keygen --private key.pem --public pub.pem >/dev/null || fail "keygen"
[ "$(stat -c %a key.pem)" = 600 ] || fail "the private key is readable by others"
expect_fault "keygen over an existing key" "never overwritten" "$tool" keygen --private key.pem --public x.pem
[ -e x.pem ] && fail "keygen refused a private key but wrote the public one"
cp pub.pem taken.pub
expect_fault "keygen over an existing public key" "never overwritten" "$tool" keygen --private fresh.pem --public taken.pub
cmp -s pub.pem taken.pub || fail "keygen overwrote an existing public key"
[ -e fresh.pem ] && fail "keygen left a private key without its public key"
ln -s "$work/elsewhere.pem" dangling.pem
expect_fault "keygen through a dangling symlink" "never overwritten" "$tool" keygen --private dangling.pem --public d.pub
[ -e elsewhere.pem ] && fail "keygen wrote a key through a dangling symlink"
"$tool" keygen --private other.pem --public other_pub.pem >/dev/null || fail "second keygen"

# Only P-256 signs: launchers verify nothing else.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:secp256k1 -out k1.pem 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:brainpoolP256r1 -out bp.pem 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem 2>/dev/null

# Encrypted keys: the passphrase from the environment or a file, never from a terminal.
export TP_PASSPHRASE='correct horse'
"$tool" keygen --private enc.pem --public enc_pub.pem --encrypt --passphrase-env TP_PASSPHRASE >/dev/null ||
  fail "keygen --encrypt"
head -1 enc.pem | grep -q 'BEGIN ENCRYPTED PRIVATE KEY' || fail "the encrypted key is not PKCS#8 encrypted"
# A key derivation that costs whoever took the file: scrypt, not 2,048 rounds of PBKDF2.
openssl asn1parse -in enc.pem | grep -q ':scrypt$' || fail "the key is not encrypted under scrypt"
printf 'correct horse\n' >pass.txt
printf 'wrong horse\n' >wrong.txt
chmod 600 pass.txt wrong.txt
cp pass.txt shared.txt && chmod 640 shared.txt
expect_exit 2 "keygen with a passphrase file others can read" "chmod 600" \
  "$tool" keygen --private e3.pem --public e3.pub --encrypt --passphrase-file shared.txt
[ -e e3.pem ] && fail "keygen used a passphrase file others can read"
# A key encrypted the way openssl and the tool did before: signed with, and the operator told.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out weak.plain 2>/dev/null
openssl pkcs8 -topk8 -v2 aes-256-cbc -iter 2048 -in weak.plain -out weak.pem -passout env:TP_PASSPHRASE
expect_exit 2 "keygen --encrypt without a passphrase" "needs --passphrase-file" \
  "$tool" keygen --private e2.pem --public e2.pub --encrypt

# --- Packages and the first publication ---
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
expect_exit 2 "a missing --old folder is not taken for a first publication" "not a folder" \
  "$tool" package --site site --old v0 --new v2 --tag 1.0.9 --base-url $base
expect_fault "nothing changed" "nothing changed" "$tool" package --site site --old v2 --new v2 --tag 1.0.3 --base-url $base
expect_fault "package name taken" "exists already" "$tool" package --site site --old v1 --new v2 --tag 1.0.2 --base-url $base
expect_exit 2 "a mistyped option" "no --jornal" \
  "$tool" package --site site --old v2 --new v2 --tag 1.0.3 --base-url $base --jornal x
listed=$(sha256_of site/list.txt)
expect_exit 2 "a tag with a bar" "cannot be a version tag" \
  "$tool" package --site site --old v1 --new v2 --tag '1|2' --base-url $base
expect_exit 2 "a package name with a folder" "plain names" \
  "$tool" package --site site --old v1 --new v2 --tag 1.0.3 --base-url $base --name ../up.7z
expect_exit 2 "a group with a blank" "plain names" \
  "$tool" package --site site --old v1 --new v2 --tag 1.0.3 --base-url $base --group 'A B'
expect_exit 2 "an address no launcher fetches" "must begin with http://" \
  "$tool" package --site site --old v1 --new v2 --tag 1.0.3 --base-url file:///srv/pkg
[ "$(sha256_of site/list.txt)" = "$listed" ] || fail "a refused package command changed the list"

contents=$(7zz l -slt site/client-1.0.2.7z)
paths=$(sed -n 's/^Path = //p' <<<"$contents" | sed 1d | sort | tr '\n' ' ')
[ "$paths" = "Client.exe Data/c.txt " ] || fail "update package holds: $paths"
grep '^Method = ' <<<"$contents" | grep -qvE '^Method = ((LZMA2?(:[0-9a-z]+)?|BCJ) ?)+$' &&
  fail "a coder the launcher cannot read: $(grep '^Method' <<<"$contents" | sort -u)"
grep -q '^1=1.0.2|http://127.0.0.1:1/pkg/client-1.0.2.7z|' site/list.txt || fail "no Stage0 entry 1"
grep -q '^0=1.0.2|Data\\b.txt' site/list.txt || fail "no deletion of Data\\b.txt"

# What the launcher keeps in the game folder never goes into a client package.
mkdir -p owned/ExpData owned/Data
printf 'launcher' >owned/LoginTarn.exe
printf '[App]' >owned/LoginTarn.ini
printf '[Stage0]' >owned/ExpData/Updata.ini
printf 'd' >owned/Data/d.txt
out=$("$tool" package --site owned-site --new owned --tag 1.0.1 --base-url $base 2>&1) || fail "package with launcher files: $out"
for f in LoginTarn.exe LoginTarn.ini 'ExpData\\Updata.ini'; do
  grep -q "left out file $f" <<<"$out" || fail "package does not say it left out $f: $out"
done
paths=$(7zz l -slt owned-site/client-1.0.1.7z | sed -n 's/^Path = //p' | sed 1d | sort | tr '\n' ' ')
[ "$paths" = "Data/d.txt " ] || fail "a client package holds launcher files: $paths"

ten_days=$(date -u -d '+10 days' +%Y-%m-%d)
"$tool" sign --site site --key key.pem --days 10 --new-journal >/dev/null || fail "sign"
openssl dgst -sha256 -verify pub.pem -signature site/list.txt.sig site/list.txt >/dev/null || fail "openssl refuses the signature"
grep -q '^Serial=1' site/list.txt || fail "first serial is not 1"
# (Either day, should midnight pass during the sign.)
grep -qE "^Expires=($ten_days|$(date -u -d '+10 days' +%Y-%m-%d))" site/list.txt || fail "--days 10 is not ten days on"
[ "$(grep -c . key.pem.journal)" = 3 ] && grep -q "^1 .* $(sha256_of site/list.txt) $work/site/list.txt\$" key.pem.journal &&
  grep -q "^key $(openssl pkey -in key.pem -pubout -outform DER | tail -c 64 | od -An -tx1 | tr -d ' \n')\$" key.pem.journal ||
  fail "the journal does not record serial 1 with the list's hash: $(cat key.pem.journal)"
"$tool" verify --site site --key pub.pem >/dev/null || fail "verify of a good site"
cp -r site backup
"$tool" sign --site site --key key.pem >/dev/null && grep -q '^Serial=2' site/list.txt || fail "second sign does not bump the serial"
expires=$(sed -n 's/^Expires=//p' site/list.txt | tr -d '\r')
"$tool" verify --site site --key pub.pem --serial 2 --today "$expires" >/dev/null || fail "the same serial on the last day"

# --- Keys that launchers cannot check, and passphrases ---
for curve in k1:secp256k1 bp:brainpoolP256r1 rsa:RSA; do
  cp -r site curve-site
  expect_fault "sign with a ${curve#*:} key" "${curve#*:}" "$tool" sign --site curve-site --key "${curve%%:*}.pem" \
    --journal curve.journal --new-journal
  cmp -s site/list.txt curve-site/list.txt || fail "sign with a ${curve#*:} key changed the list"
  rm -rf curve-site
done
cp -r site enc-site
expect_ok "sign with an encrypted key from the environment" "serial 3" \
  "$tool" sign --site enc-site --key enc.pem --passphrase-env TP_PASSPHRASE --new-journal
expect_ok "sign with an encrypted key from a file" "serial 4" \
  "$tool" sign --site enc-site --key enc.pem --passphrase-file pass.txt
"$tool" verify --site enc-site --key enc_pub.pem >/dev/null || fail "verify of a site signed with an encrypted key"
# Standard input closed and no terminal asked: libcrypto's own prompt would read one.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -aes-256-cbc -pass env:TP_PASSPHRASE \
  -out openssl_enc.pem 2>/dev/null
for encrypted in enc.pem openssl_enc.pem; do
  started=$(date +%s)
  out=$(timeout 20 setsid "$tool" sign --site enc-site --key $encrypted 2>&1 <&-)
  rc=$?
  [ $rc -eq 1 ] && grep -q "is encrypted: give its passphrase with --passphrase-file FILE or --passphrase-env" <<<"$out" ||
    fail "sign with $encrypted and no passphrase: exit $rc: $out"
  grep -qi "pass phrase:" <<<"$out" && fail "sign asked for a passphrase: $out"
  [ $(($(date +%s) - started)) -lt 5 ] || fail "sign with $encrypted and no passphrase did not fail at once"
done
expect_fault "sign with the wrong passphrase" "does not open" \
  "$tool" sign --site enc-site --key enc.pem --passphrase-file wrong.txt
expect_fault "sign with a passphrase file others can read" "chmod 600" \
  "$tool" sign --site enc-site --key enc.pem --passphrase-file shared.txt
expect_ok "sign with a cheaply encrypted key" "2048 rounds of PBKDF2" \
  "$tool" sign --site enc-site --key weak.pem --passphrase-env TP_PASSPHRASE --journal weak.journal --new-journal

# --- Serials: never issued twice, never past what launchers read ---
cp -r backup restored
expect_ok "a restored backup signs above every serial issued" "serial 3" "$tool" sign --site restored --key key.pem
cp key.pem.journal pub.pem.journal
expect_fault "an old list put back, the journal beside the public key" "serial 1 is older than serial 3" \
  "$tool" verify --site backup --key pub.pem
rm pub.pem.journal
expect_fault "an old list put back, --journal" "serial 1 is older than serial 3" \
  "$tool" verify --site backup --key pub.pem --journal key.pem.journal
expect_ok "the newest list with the journal" "newest in the journal 3" \
  "$tool" verify --site restored --key pub.pem --journal key.pem.journal
# A serial issued again with other bytes, as signing without the journal could: the journal knows the first.
rm -rf reissued && cp -r backup reissued
set_line reissued/list.txt ListInfo Serial 3 && sign_with key.pem reissued/list.txt
expect_fault "one serial with other content" "serial 3 was published with other content" \
  "$tool" verify --site reissued --key pub.pem --journal key.pem.journal
rm -rf highest && cp -r site highest
set_line highest/list.txt ListInfo Serial 999999999999999999
expect_fault "a serial past the highest" "above 999999999999999999" \
  "$tool" sign --site highest --key key.pem --journal highest.journal --new-journal
for days in 0 3661 ten; do
  expect_exit 2 "sign --days $days" "--days must be a number of days from 1 to 3660" \
    "$tool" sign --site highest --key key.pem --journal highest.journal --days $days
done
cp -r highest lettered && set_line lettered/list.txt ListInfo Serial 12a
expect_fault "a serial that is no number" 'Serial "12a" is not a decimal number' \
  "$tool" sign --site lettered --key key.pem --journal lettered.journal --new-journal
printf 'garbage\n' >damaged.journal
expect_fault "a damaged journal" "damaged" "$tool" sign --site highest --key key.pem --journal damaged.journal

# --- The list as launchers read it ---
rm -rf bom plain && cp -r backup plain && cp -r backup bom
{ printf '\357\273\277'; cat backup/list.txt; } >bom/list.txt
head -c 16 bom/list.txt | grep -q 'Stage0_All' || fail "the BOM list does not start with its Stage0 section"
plain_out=$("$tool" sign --site plain --key key.pem --journal bom.journal --new-journal 2>&1 | grep -o '[0-9]* package(s) hashed')
bom_out=$("$tool" sign --site bom --key key.pem --journal bom.journal 2>&1 | grep -o '[0-9]* package(s) hashed')
[ "$plain_out" = "2 package(s) hashed" ] && [ "$bom_out" = "$plain_out" ] ||
  fail "a BOM list hashes other packages: \"$plain_out\" without, \"$bom_out\" with the mark"
sed -n '/Sha256_All/,/^\r$/p' plain/list.txt >plain.hashes
sed -n '/Sha256_All/,/^\r$/p' bom/list.txt >bom.hashes
[ -s plain.hashes ] && cmp -s plain.hashes bom.hashes || fail "a BOM list gets other hashes"
[ "$(head -c 3 bom/list.txt | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "sign dropped the list's byte-order mark"
expect_ok "verify of a BOM list" "2 package(s) match" "$tool" verify --site bom --key pub.pem
# Keyed launchers refuse a list in UTF-16; the tool must neither sign nor pass one.
rm -rf utf16 && cp -r backup utf16
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE backup/list.txt; } >utf16/list.txt
cp utf16/list.txt utf16.before
expect_fault "sign of a UTF-16 list" "byte-order mark of UTF-16 (little-endian)" \
  "$tool" sign --site utf16 --key key.pem --journal utf16.journal --new-journal
cmp -s utf16/list.txt utf16.before || fail "sign changed a UTF-16 list it refused"
[ -s utf16.journal ] && fail "sign recorded a serial for a UTF-16 list"
sign_with key.pem utf16/list.txt
expect_fault "verify of a UTF-16 list" "byte-order mark of UTF-16 (little-endian)" "$tool" verify --site utf16 --key pub.pem
iconv -f UTF-8 -t UTF-16LE backup/list.txt >utf16/list.txt && sign_with key.pem utf16/list.txt
expect_fault "verify of a UTF-16 list without its mark" "launchers would see none" \
  "$tool" verify --site utf16 --key pub.pem

# --- Each tampered copy of the good site: what verify must say ---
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
expect_fault "sign without a package" "no file" "$tool" sign --site bad --key key.pem --journal bad.journal --new-journal
# No entry 0: launchers see none of the packages the list names.
tampered
sed -i '/^\[Stage0_All\]/,/^\[/{s/^0=/7=/; s/^1=/8=/}' bad/list.txt
sign_with key.pem bad/list.txt
expect_fault "no package checked" "launchers would see none" "$tool" verify --site bad --key pub.pem
# Deletions that leave the game folder, name a drive or touch the launcher's own files.
for path in '..\..\Windows\win.ini' 'C:\x.ini' '\Windows\win.ini' 'ExpData\Updata.ini' 'expdata/Logo.jpg' \
  'LoginTarn.exe' 'LoginTarn.ini' 'LOGINT~1.EXE'; do
  tampered
  set_line bad/list.txt Delete_All 0 "1.0.2|$path"
  sign_with key.pem bad/list.txt
  expect_fault "deletion of $path" "Delete_All entry 0" "$tool" verify --site bad --key pub.pem
done
expect_fault "sign refuses a deletion of the record" "Delete_All entry 0" \
  "$tool" sign --site bad --key key.pem --journal bad.journal --new-journal
tampered
set_line bad/list.txt Versions s12 Old
sign_with key.pem bad/list.txt
expect_fault "a version group without packages" "no \[Stage0_Old\] section" "$tool" verify --site bad --key pub.pem
tampered
set_line bad/list.txt Stage0_All 2 "1.0.3|$base/client-1.0.1.7z|$(stat -c %s site/client-1.0.1.7z)"
set_line bad/list.txt Sha256_All 2 "$(sha256_of site/client-1.0.1.7z)"
sign_with key.pem bad/list.txt
expect_ok "two entries with one file name" "WARNING: Stage0_All entry 2 has the file name client-1.0.1.7z" \
  "$tool" verify --site bad --key pub.pem

# --- The launcher package: exactly RidaVadoz.new, of the version Ver names ---
# program VERSION OUT: a Windows program whose product version is VERSION (commas).
program() {
  printf '1 VERSIONINFO\nFILEVERSION %s\nPRODUCTVERSION %s\nBEGIN\nEND\n' "$1" "$1" >"$work/v.rc"
  echo 'int main(void) { return 0; }' >"$work/m.c"
  i686-w64-mingw32-windres "$work/v.rc" -O coff -o "$work/v.o" && i686-w64-mingw32-gcc -s -o "$2" "$work/m.c" "$work/v.o"
}
# launcher_package OUT.7z NAME VERSION: a package holding one program under NAME.
launcher_package() {
  rm -rf lp && mkdir lp && program "$3" "lp/$2" && (cd lp && 7zz a -t7z -bd -bso0 -bsp0 "$work/$1" "$2")
}
launcher_package launcher-2.7.7z RidaVadoz.new 2,7,0,0 || fail "cannot build a launcher package (mingw-w64, 7zz)"
launcher_package launcher-old.7z RidaVadoz.new 2,6,0,0
launcher_package launcher-other.7z LoginTarn.exe 2,7,0,0
cp launcher-2.7.7z lp/extra.7z && printf 'x' >lp/readme.txt && (cd lp && 7zz a -t7z -bd -bso0 -bsp0 extra.7z readme.txt)
rm -rf lsite && cp -r site lsite && cp launcher-2.7.7z lsite/
set_line lsite/list.txt LoginUp Url "$base/launcher-2.7.7z"
set_line lsite/list.txt LoginUp Ver 2.7
expect_ok "sign with a launcher package" "3 package(s) hashed" "$tool" sign --site lsite --key key.pem --journal l.journal --new-journal
grep -q "^Size=$(stat -c %s launcher-2.7.7z)" lsite/list.txt || fail "sign wrote no Size for the launcher package"
grep -q "^Sha256=$(sha256_of launcher-2.7.7z)" lsite/list.txt || fail "sign wrote no hash for the launcher package"
expect_ok "verify with a launcher package" "3 package(s) match" "$tool" verify --site lsite --key pub.pem
# launcher_variant FILE: the launcher site with another package of the same name, listed
# with its own size and hash and signed by openssl.
launcher_variant() {
  rm -rf bad && cp -r lsite bad && cp "$1" bad/launcher-2.7.7z
  set_line bad/list.txt LoginUp Size "$(stat -c %s "$1")"
  set_line bad/list.txt LoginUp Sha256 "$(sha256_of "$1")"
  sign_with key.pem bad/list.txt
}
launcher_variant launcher-old.7z
expect_fault "a launcher of another version" "is version 2.6, Ver says 2.7" "$tool" verify --site bad --key pub.pem
expect_fault "sign refuses a launcher of another version" "is version 2.6" \
  "$tool" sign --site bad --key key.pem --journal bad.journal --new-journal
launcher_variant launcher-other.7z
expect_fault "a launcher package without RidaVadoz.new" "exactly one file, RidaVadoz.new" \
  "$tool" verify --site bad --key pub.pem
launcher_variant lp/extra.7z
expect_fault "a launcher package with more" "2 items" "$tool" verify --site bad --key pub.pem
rm -rf bad && cp -r lsite bad && set_line bad/list.txt LoginUp Size 1 && sign_with key.pem bad/list.txt
expect_fault "a launcher package of another size" "the list says 1" "$tool" verify --site bad --key pub.pem

# --- The same sites over HTTP, as launchers fetch them: redirects followed, bodies bounded ---
mkdir -p served/pkg served/big
port=$(site_server served requests.log) || exit 1
cp lsite/client-*.7z lsite/launcher-2.7.7z served/pkg/
sed "s|http://127.0.0.1:1/|http://127.0.0.1:$port/|" lsite/list.txt >served/list.txt
sign_with key.pem served/list.txt
truncate -s 17M served/big/list.txt
url=http://127.0.0.1:$port
expect_ok "verify over http" "3 package(s) match" "$tool" verify --url "$url/list.txt" --key pub.pem
expect_ok "verify over http after five redirects" "3 package(s) match" \
  "$tool" verify --url "$url/r/5/list.txt" --key pub.pem
expect_fault "six redirects" "more than 5 redirects" "$tool" verify --url "$url/r/6/list.txt" --key pub.pem
expect_fault "a list over 16 MiB" "more than the 16777216" "$tool" verify --url "$url/big/list.txt" --key pub.pem
cp launcher-old.7z served/pkg/launcher-2.7.7z
expect_fault "another launcher package on the server" "the launcher package: " \
  "$tool" verify --url "$url/list.txt" --key pub.pem
cp launcher-2.7.7z served/pkg/launcher-2.7.7z
rm served/pkg/client-1.0.2.7z
expect_fault "package missing on the server" "client-1.0.2.7z: the server answered" \
  "$tool" verify --url "$url/list.txt" --key pub.pem

# A list that does not verify is not the operator's: nothing it names is fetched.
cp served/list.txt served/forged.txt && printf '; changed\r\n' >>served/forged.txt
cp served/list.txt.sig served/forged.txt.sig
: >requests.log
expect_fault "a list that does not verify" "nothing it names was fetched" \
  "$tool" verify --url "$url/forged.txt" --key pub.pem
[ "$(tr '\n' ' ' <requests.log)" = "/forged.txt /forged.txt.sig " ] ||
  fail "the server saw more than the list and its signature: $(tr '\n' ' ' <requests.log)"

# --- Over https, as launchers fetch it: the server's certificate checked ---
test_certificate || fail "cannot make a test certificate"
mkdir -p tls-served/pkg
tls_port=$(site_server tls-served tls-requests.log --tls tls.pem tls.key --plain-port "$port") || exit 1
tls_url=https://127.0.0.1:$tls_port
cp lsite/client-*.7z lsite/launcher-2.7.7z tls-served/pkg/
sed "s|http://127.0.0.1:1/|$tls_url/|" lsite/list.txt >tls-served/list.txt
sign_with key.pem tls-served/list.txt
expect_ok "verify over https with the authority's certificate" "3 package(s) match" \
  "$tool" verify --url "$tls_url/list.txt" --key pub.pem --ca ca.pem
expect_fault "a server whose certificate no trusted authority signed" "certificate is refused" \
  "$tool" verify --url "$tls_url/list.txt" --key pub.pem
expect_fault "a redirect from https to http" "a redirect from https to http" \
  "$tool" verify --url "$tls_url/tohttp/list.txt" --key pub.pem --ca ca.pem
expect_ok "redirects that stay on https" "3 package(s) match" \
  "$tool" verify --url "$tls_url/r/2/list.txt" --key pub.pem --ca ca.pem
# The packages over plain http, the list over https: worth a warning.
cp lsite/client-1.0.2.7z served/pkg/
sed "s|http://127.0.0.1:1/|$url/|" lsite/list.txt >tls-served/mixed.txt
sign_with key.pem tls-served/mixed.txt
expect_ok "an https list naming http packages" \
  "WARNING: Stage0_All entry 0: \"$url/pkg/client-1.0.1.7z\" comes over plain http" \
  "$tool" verify --url "$tls_url/mixed.txt" --key pub.pem --ca ca.pem
expect_exit 2 "--ca of no file" "is no such file" "$tool" verify --url "$tls_url/list.txt" --key pub.pem --ca none.pem

finish "publish tool"
