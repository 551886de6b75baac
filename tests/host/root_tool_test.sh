#!/usr/bin/env bash
# The publishing tool's roots on the host: a root of three keys, lists signed by two, a
# rotation after losing one, the journal bound to the chain, and every way a root or a list
# must be refused, from the folder and over HTTP.
# Usage: root_tool_test.sh TARNPUBLISH
# "check && check || fail": fail runs when either check fails, as meant.
# shellcheck disable=SC2015
set -u
tool=$1
# shellcheck source=tests/host/tool_test_common.sh
source "$(dirname "$0")/tool_test_common.sh"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
base=http://127.0.0.1:$port
for k in A B C D X; do "$tool" keygen --private $k.pem --public $k.pub >/dev/null || fail "keygen $k"; done
cp B.pem B-copy.pem
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -pubout -out rsa.pub 2>/dev/null ||
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 2>/dev/null | openssl pkey -pubout -out rsa.pub

# --- root init ---
mkdir -p client/Data && printf 'one' >client/Data/a.txt
"$tool" package --site site --new client --tag 1.0.1 --base-url "$base" >/dev/null || fail "package"
expect_exit 2 "a key twice" "given already" "$tool" root init --site site --key A.pub --key A.pub --threshold 1
expect_exit 2 "threshold above the keys" "from 1 to the number of keys (2)" \
  "$tool" root init --site site --key A.pub --key B.pub --threshold 3
expect_exit 2 "threshold 0" "from 1" "$tool" root init --site site --key A.pub --threshold 0
expect_exit 2 "an RSA key" "no P-256 public key" "$tool" root init --site site --key rsa.pub --threshold 1
[ -e site/root ] && fail "a refused root init left a root folder"
expect_ok "root init" "LOGINTARN_LIST_ROOT=$work/site/root/1" \
  "$tool" root init --site site --key A.pub --key B.pub --key C.pub --threshold 2 --days 365
head -4 site/root/1 | tr '\n' '|' | grep -qx "LoginTarn root|version 1|expires $(date -u -d '+365 days' +%F)|threshold 2|" ||
  fail "root 1 reads: $(head -4 site/root/1)"
[ "$(grep -c '^key [0-9a-f]\{128\}$' site/root/1)" = 3 ] && ! grep -q signature site/root/1 || fail "root 1: $(cat site/root/1)"
expect_fault "root init over a root" "root rotate" "$tool" root init --site site --key A.pub --threshold 1

# --- Lists signed by a threshold of the root's keys ---
expect_fault "a missing journal" "--new-journal" "$tool" sign --site site --key A.pem --key B.pem
expect_fault "one key of a 2-of-3 root" "signed by 2 of its 3 keys; 1 given" \
  "$tool" sign --site site --key A.pem --new-journal --journal j
expect_fault "one key twice, under two file names" "given already" \
  "$tool" sign --site site --key B.pem --key B-copy.pem --new-journal --journal j
expect_fault "a key of no root" "is not a key of root 1" \
  "$tool" sign --site site --key A.pem --key X.pem --new-journal --journal j
expect_ok "two keys of three" "2 of its keys signed (threshold 2)" \
  "$tool" sign --site site --key A.pem --key B.pem --new-journal --journal j
[ -e site/list.txt.sig ] && fail "a site of roots got list.txt.sig without --one-key-sig"
head -1 site/list.txt.sigs | grep -qx 'LoginTarn list signatures' && [ "$(grep -c '^signature ' site/list.txt.sigs)" = 2 ] ||
  fail "list.txt.sigs: $(cat site/list.txt.sigs)"
# Each line is an ordinary signature of the list's bytes, as openssl checks it.
while read -r word point der; do
  [ "$word" = signature ] || continue
  for k in A B; do
    [ "$(openssl pkey -pubin -in $k.pub -outform DER | tail -c 64 | od -An -tx1 | tr -d ' \n')" = "$point" ] || continue
    xxd -r -p <<<"$der" >line.sig
    openssl dgst -sha256 -verify $k.pub -signature line.sig site/list.txt >/dev/null || fail "openssl refuses $k's line"
  done
done <site/list.txt.sigs
grep -q '^root 1 ' j || fail "the journal does not record root 1: $(cat j)"
expect_ok "verify --root" "2 of its keys signed the list, 2 needed" "$tool" verify --site site --root site/root/1 --journal j

# The advisories, as the operator would meet them in a list.
cp -r site bad
head -2 site/list.txt.sigs >bad/list.txt.sigs
expect_fault "a list signed by one key of three" "too few keys" "$tool" verify --site bad --root site/root/1
{ head -2 site/list.txt.sigs; sed -n 2p site/list.txt.sigs; } >bad/list.txt.sigs
expect_fault "one signature listed twice" "too few keys" "$tool" verify --site bad --root site/root/1
head -1 site/list.txt.sigs >bad/list.txt.sigs
openssl dgst -sha256 -sign A.pem -out a2.sig site/list.txt
{ head -2 site/list.txt.sigs; echo "signature $(sed -n 2p site/list.txt.sigs | cut -d' ' -f2) $(xxd -p a2.sig | tr -d '\n')"; } \
  >bad/list.txt.sigs
expect_fault "one key, two signatures" "too few keys" "$tool" verify --site bad --root site/root/1
sed 's/^signature \([0-9a-f]*\)/signature \U\1/' site/list.txt.sigs >bad/list.txt.sigs
expect_fault "a key in uppercase hex" "128 lowercase hex digits" "$tool" verify --site bad --root site/root/1
rm -rf bad

# --- The journal belongs to its keys ---
expect_fault "a copy of a key elsewhere, no journal" "--new-journal" "$tool" sign --site site --key B-copy.pem --key C.pem
"$tool" root init --site other --key X.pub --threshold 1 >/dev/null
cp site/list.txt other/ && cp site/*.7z other/
"$tool" sign --site other --key X.pem --journal x.journal --new-journal >/dev/null || fail "sign the other site"
expect_fault "the journal of another chain" "made for other keys.*--new-journal" \
  "$tool" sign --site site --key B.pem --key C.pem --journal x.journal
expect_fault "--new-journal over a journal" "exists already" \
  "$tool" sign --site site --key B.pem --key C.pem --journal j --new-journal

# --- Rotation after losing key A ---
expect_fault "a new root signed only by the old keys" "by 3 of its own 3 (0 given)" \
  "$tool" root rotate --site site --key A.pem --key C.pem --new-key D.pub --new-key X.pub --new-key B.pub \
  --threshold 3 --journal j
expect_fault "a new root signed only by the new keys" "keys of root 1 (0 given)" \
  "$tool" root rotate --site site --key D.pem --key X.pem --new-key D.pub --new-key X.pub --threshold 2 --journal j
expect_fault "a thief with key A alone" "keys of root 1 (1 given)" \
  "$tool" root rotate --site site --key A.pem --key X.pem --new-key A.pub --new-key X.pub --threshold 1 --journal j
[ -e site/root/2 ] && fail "a refused rotation wrote root 2"
expect_ok "root rotate dropping A" "signed by 2 key(s) of root 1 and 3 of its own" \
  "$tool" root rotate --site site --key B.pem --key C.pem --key D.pem --new-key B.pub --new-key C.pub --new-key D.pub \
  --threshold 2 --days 365 --journal j
grep -q '^root 2 ' j || fail "the journal does not record the rotation: $(cat j)"
expect_fault "sign with the lost key" "is not a key of root 2" "$tool" sign --site site --key A.pem --key B.pem --journal j
expect_ok "sign under root 2" "root 2, 2 of its keys" "$tool" sign --site site --key C.pem --key D.pem --journal j
expect_ok "verify from root 1" "root 2 (after 1 step(s) from root 1)" "$tool" verify --site site --root site/root/1 --journal j

# Roots that break the chain: launchers built with root 1 take no list past them.
cp -r site bad
cp site/root/2 bad/root/3
expect_fault "a root that names another version" "root/3: not the next version" \
  "$tool" verify --site bad --root site/root/1
rm bad/root/3 && printf 'LoginTarn root\nversion 3\n' >bad/root/3
expect_fault "a root that is no root" "root/3: not a root file" "$tool" verify --site bad --root site/root/1
rm -rf bad

# --- A site of one key moving to a root: list.txt.sig for the launchers in the field ---
"$tool" package --site solo --new client --tag 1.0.1 --base-url "$base" >/dev/null
"$tool" sign --site solo --key X.pem --journal solo.journal --new-journal >/dev/null || fail "sign the one-key site"
cp X.pem X-copy.pem
expect_fault "one key: a copy of the key elsewhere, no journal" "--new-journal" "$tool" sign --site solo --key X-copy.pem
expect_fault "one key: the journal of another key" "made for other keys.*--new-journal" \
  "$tool" sign --site solo --key A.pem --journal solo.journal
expect_fault "several keys without a root" "make a root first" "$tool" sign --site solo --key X.pem --key A.pem \
  --journal solo.journal
"$tool" root init --site solo --key A.pub --key B.pub --key C.pub --threshold 2 >/dev/null
expect_fault "the one-key journal, the old key not signing" "sign once with that key too" \
  "$tool" sign --site solo --key A.pem --key B.pem --journal solo.journal
expect_ok "both kinds of launcher" "and list.txt.sig for one-key launchers" \
  "$tool" sign --site solo --key A.pem --key B.pem --one-key-sig X.pem --journal solo.journal
openssl dgst -sha256 -verify X.pub -signature solo/list.txt.sig solo/list.txt >/dev/null ||
  fail "list.txt.sig is not the one key's signature of the list"
expect_ok "the one-key launchers' view" "OK, serial 2" "$tool" verify --site solo --key X.pub --journal solo.journal
expect_ok "the root-aware launchers' view" "OK, serial 2" "$tool" verify --site solo --root solo/root/1
expect_ok "no more one-key launchers" "removed" "$tool" sign --site solo --key A.pem --key B.pem --journal solo.journal
[ -e solo/list.txt.sig ] && fail "list.txt.sig stayed beside a list it does not sign"

# --- Over HTTP, as launchers fetch: root N+1 until the server has none ---
python3 -m http.server "$port" --bind 127.0.0.1 --directory site >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/list.txt" && break
  sleep 0.1
done
expect_ok "verify over http" "root 2 (after 1 step(s) from root 1)" \
  "$tool" verify --url "http://127.0.0.1:$port/list.txt" --root site/root/1
expect_ok "verify over http, built with root 2" "root 2 (after 0 step(s) from root 2)" \
  "$tool" verify --url "http://127.0.0.1:$port/list.txt" --root site/root/2

[ "$failures" -eq 0 ] && echo "root tool: all checks passed"
[ "$failures" -eq 0 ]
