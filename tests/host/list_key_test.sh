#!/bin/sh
# The release preset needs a choice of LOGINTARN_LIST_KEY, says what NONE means, and refuses
# a key a launcher could not use, each with a message naming the setting and the problem.
# Usage: list_key_test.sh SOURCE_DIR
# "check && check || fail": fail runs when either check fails, as meant.
# shellcheck disable=SC2015
set -u
src=$1
# shellcheck source=tests/support/script_test.sh
. "$src/tests/support/script_test.sh"
configure() { # NAME [CMAKE ARGS...]: the release preset into a scratch folder; output in $out, status in $status
  name=$1
  shift
  out=$(cd "$src" && cmake --preset win32-release -B "$work/$name" "$@" 2>&1)
  status=$?
  # CMake wraps its messages: one line, single blanks.
  out=$(echo "$out" | tr '\n' ' ' | tr -s ' ')
}

configure no-choice
[ $status -ne 0 ] || fail "the release preset configured without a choice of LOGINTARN_LIST_KEY"
echo "$out" | grep -q "LOGINTARN_LIST_KEY: a release launcher needs a choice" ||
  fail "no message naming LOGINTARN_LIST_KEY: $out"

configure none -DLOGINTARN_LIST_KEY=NONE
[ $status -eq 0 ] || fail "NONE did not configure: $out"
echo "$out" | grep -q "LOGINTARN_LIST_KEY=NONE: this launcher acts on any update list" ||
  fail "NONE configured without a warning naming LOGINTARN_LIST_KEY"
grep -q 'kListKeyPem\[\] = "";' "$work/none/generated/ListKey.h" || fail "NONE built a key in"

# refused SETTING FILE WHY: configure stops, naming the setting, the file and what is wrong.
refused() {
  configure "refused-$(basename "$2")" -D"$1=$2"
  [ $status -ne 0 ] || fail "$2: configured"
  echo "$out" | grep -q "$1: $2: .*$3" || fail "$2: no message saying \"$3\": $out"
}
for case in "rsa:an RSA key" "p256-compressed:a P-256 key with a compressed point" \
    "secp256k1:an EC key on the curve secp256k1" "p256-off-curve:its point is not on the P-256 curve"; do
  refused LOGINTARN_LIST_KEY "$src/tests/fixtures/keys/${case%%:*}.pub.pem" "${case#*:}"
done

configure good -DLOGINTARN_LIST_KEY="$src/tests/fixtures/signing/test_site_key.pub.pem"
[ $status -eq 0 ] || fail "the tests' key did not configure: $out"
grep -q 'BEGIN PUBLIC KEY-----\\nMFkw' "$work/good/generated/ListKey.h" || fail "the tests' key was not built in"

# A root in place of the key: read with the launcher's own rules, refused with the reason.
roots="$work/roots"
mkdir -p "$roots"
good_root="$src/tests/fixtures/signing/root/1"
configure root -DLOGINTARN_LIST_ROOT="$good_root"
[ $status -eq 0 ] || fail "the tests' root did not configure: $out"
echo "$out" | grep -q "signed by 2 of the 3 keys of root 1" || fail "no word of the root's threshold: $out"
grep -q "kListRootSize = $(stat -c %s "$good_root");" "$work/root/generated/ListRoot.h" ||
  fail "the root was not built in whole"
grep -q 'kListKeyPem\[\] = "";' "$work/root/generated/ListKey.h" || fail "a root build carries a key too"
configure root-and-key -DLOGINTARN_LIST_ROOT="$good_root" -DLOGINTARN_LIST_KEY="$src/tests/fixtures/signing/test_site_key.pub.pem"
[ $status -ne 0 ] && echo "$out" | grep -q "LOGINTARN_LIST_ROOT and LOGINTARN_LIST_KEY: give one of them" ||
  fail "a root and a key configured together: $out"
# The first key's last hex digit changed: no point of the curve any more.
first_key=$(sed -n 's/^key //p' "$good_root" | head -1)
if [ "$(printf %s "$first_key" | tail -c 1)" = 0 ]; then digit=1; else digit=0; fi
sed "s/$first_key/$(printf %s "$first_key" | sed "s/.\$/$digit/")/" "$good_root" >"$roots/off-curve"
sed 's/^expires .*/expires 2020-01-01/' "$good_root" >"$roots/expired"
# One refusal is enough here: configure reads with the launcher's own parser, whose every refusal
# the host tests of the rules cover (RootChainTest.AnythingButTheLayoutIsNoRoot).
refused LOGINTARN_LIST_ROOT "$roots/off-curve" "a key is no point of the curve P-256"
refused LOGINTARN_LIST_ROOT "$roots/missing" "no such file"
configure root-expired -DLOGINTARN_LIST_ROOT="$roots/expired"
[ $status -eq 0 ] && echo "$out" | grep -q "expired on 2020-01-01: a launcher built with it takes lists only once" ||
  fail "an expired root configured without a warning: $out"

finish "list key configure"
