#!/usr/bin/env bash
# An operator's rebuild with other endpoints: reconfiguring a build folder must rebuild the
# launcher's resources, so resource 224 carries the new addresses and none of the old.
# Builds only the resource object, in a build folder of its own.
# Usage: resource_rebuild.sh <scratch folder> <source dir> <deps folder of the calling build>
set -eu
work=$1 src=$2 deps=$3
rm -rf "$work"
configure() {
  cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DLOGINTARN_BUILD_TESTS=OFF -DLOGINTARN_DEPS="$deps" -DLOGINTARN_PORTAL="$1" -DLOGINTARN_DOWNLOADS="$2" \
    >/dev/null
  cmake --build "$work" --target logintarn_resources >/dev/null
}
object() { find "$work/CMakeFiles/logintarn_resources.dir" -name 'LoginTarn.rc.*' ! -name '*.d' | head -n 1; }
holds() { grep -qaF "$1" "$(object)"; }
fail() { echo "FAIL: $*"; exit 1; }

configure http://first-portal.example:1 http://first-downloads.example:2
holds "LoginUrl=http://first-portal.example:1/client" || fail "first build lacks its portal"
before=$(stat -c %Y "$(object)")

sleep 1
configure http://first-portal.example:1 http://first-downloads.example:2
[ "$(stat -c %Y "$(object)")" = "$before" ] || fail "a reconfigure with the same endpoints rebuilt the resources"

configure http://second-portal.example:3 http://second-downloads.example:4
holds "LoginUrl=http://second-portal.example:3/client" || fail "the rebuilt resources keep the old portal"
holds "UpdateListUrl=http://second-downloads.example:4/" || fail "the rebuilt resources keep the old download server"
! holds "first-portal.example" || fail "an old address is left in the resources"
! holds "first-downloads.example" || fail "an old address is left in the resources"
echo "resource 224 follows the endpoints"
