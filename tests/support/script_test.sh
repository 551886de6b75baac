# shellcheck shell=sh
# Sourced by the shell tests: a scratch folder, $work, removed on exit; fail, which says what
# went wrong and counts it; and finish, the test's last command, which ends it with one line
# and the status. The variables are for the sourcing test.
# shellcheck disable=SC2034
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# finish WHAT: "WHAT: all checks passed" and status 0, or status 1 after the FAIL lines.
finish() {
  [ "$failures" -eq 0 ] && echo "$1: all checks passed"
  [ "$failures" -eq 0 ]
}
# test_certificate: in the current folder, ca.pem (a test authority of its own) and tls.pem
# with tls.key, a certificate it signed for 127.0.0.1; false when openssl cannot make them.
test_certificate() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Test authority" 2>/dev/null &&
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout tls.key -out tls.csr \
      -subj "/CN=127.0.0.1" 2>/dev/null &&
    printf 'subjectAltName=IP:127.0.0.1\n' >tls.ext &&
    openssl x509 -req -in tls.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile tls.ext -out tls.pem \
      2>/dev/null
}
