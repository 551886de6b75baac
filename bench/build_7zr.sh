#!/usr/bin/env bash
# Builds the Windows console 7-Zip (7zr.exe: the 7z format with LZMA, LZMA2, PPMd, BCJ, BCJ2,
# Delta) from Debian's 7zip source package, the package the LZMA SDK comes from, with the
# mingw-w64 compiler of each Windows build: the benchmarks' peer on the same platform.
# Usage: bench/build_7zr.sh [i686|x86_64]...   (default: both); prints each 7zr.exe's path.
# About eight minutes per build on one core; made once and kept under build/deps/7zr-<arch>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="${LOGINTARN_DEPS:-$root/build/deps}"
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)

src="$deps/7zip-source"
if [ ! -f "$src/CPP/7zip/Bundles/Alone7z/makefile.gcc" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get source --download-only -qq 7zip >/dev/null)
  rm -rf "$src" && mkdir -p "$src"
  tar -xf "$(ls "$tmp"/7zip_*.orig.tar.* | head -n1)" -C "$src"
  top=$(dirname "$(dirname "$(find "$src" -path '*/CPP/7zip' -type d | head -n1)")")
  if [ "$top" != "$src" ]; then
    mv "$top" "$src.tmp" && rm -rf "$src" && mv "$src.tmp" "$src"
  fi
  rm -rf "$tmp"
fi

for arch in "${arches[@]}"; do
  out="$deps/7zr-$arch/7zr.exe"
  if [ ! -f "$out" ]; then
    work="$deps/7zr-$arch/tree"
    rm -rf "$work" && mkdir -p "$work" && cp -a "$src/." "$work/"
    (cd "$work/CPP/7zip/Bundles/Alone7z" &&
      make -s -f makefile.gcc IS_MINGW=1 MSYSTEM=1 CC="$arch-w64-mingw32-gcc" CXX="$arch-w64-mingw32-g++" \
        RC="$arch-w64-mingw32-windres" >"$deps/7zr-$arch/build.log" 2>&1)
    cp "$work/CPP/7zip/Bundles/Alone7z/_o/7zr.exe" "$out"
    rm -rf "$work"
  fi
  echo "$out"
done
