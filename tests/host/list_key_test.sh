#!/bin/sh
# The release preset needs a choice of LOGINTARN_LIST_KEY, says what NONE means, and refuses
# a key a launcher could not use, each with a message naming the setting and the problem.
# Usage: list_key_test.sh SOURCE_DIR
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

for case in "rsa:an RSA key" "p256-compressed:a P-256 key with a compressed point" \
    "secp256k1:an EC key on the curve secp256k1" "p256-off-curve:its point is not on the P-256 curve"; do
  key=${case%%:*} why=${case#*:}
  configure "$key" -DLOGINTARN_LIST_KEY="$src/tests/fixtures/keys/$key.pub.pem"
  [ $status -ne 0 ] || fail "$key: configured"
  echo "$out" | grep -q "LOGINTARN_LIST_KEY: .*$key.pub.pem: .*$why" || fail "$key: no message saying \"$why\": $out"
done

configure good -DLOGINTARN_LIST_KEY="$src/tests/fixtures/signing/test_site_key.pub.pem"
[ $status -eq 0 ] || fail "the tests' key did not configure: $out"
grep -q 'BEGIN PUBLIC KEY-----\\nMFkw' "$work/good/generated/ListKey.h" || fail "the tests' key was not built in"

finish "list key configure"
