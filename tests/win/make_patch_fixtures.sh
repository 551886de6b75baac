#!/usr/bin/env bash
# Patch packages for the Windows tests, made at test time by the host build's publishing tool:
# two client folders, the full packages of both tags and the patch package between them, cut
# into 1 MiB segments with 2 MiB windows so that windows start anywhere in the old file;
# then copies of the patch package with one byte changed at a few places.
set -euo pipefail
tool=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
python3 - <<'PY'
import os, random
r = random.Random(28)
def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
# A pack of random and repetitive stretches, as game data looks.
pieces = []
for k in range(48):
    pieces.append(r.randbytes(65536) if k % 3 else bytes(r.choice(b"abcd") for _ in range(65536)))
old = b"".join(pieces) * 2                      # 6 MiB
new = bytearray(old)
for at in (123457, 2000003, 5000011):           # changed blocks
    new[at:at + 4096] = r.randbytes(4096)
new[300001:300001] = r.randbytes(90001)         # an insertion: all that follows moves
write("v1/Data/pack.dat", old)
write("v2/Data/pack.dat", bytes(new))
write("v1/Client.exe", b"MZ" + r.randbytes(30000))
write("v2/Client.exe", b"MZ" + r.randbytes(30000))
write("v1/Data/Sub Folder/text.txt", b"line\r\n" * 4000)
write("v2/Data/Sub Folder/text.txt", b"line\r\n" * 2000 + b"changed\r\n" + b"line\r\n" * 2000)
write("v1/Data/same.txt", b"same")
write("v2/Data/same.txt", b"same")
write("v1/Data/old.txt", b"gone in 1.0.2")
write("v2/Data/new.txt", b"new in 1.0.2")
write("v2/Data/empty.txt", b"")
PY
base=http://127.0.0.1:1/p
"$tool" package --site site --new v1 --tag 1.0.1 --base-url $base >/dev/null
"$tool" package --site site --old v1 --new v2 --tag 1.0.2 --base-url $base --entry 0 --patch-segment-mib 1 \
  --patch-window-mib 2 >/dev/null
cp site/client-1.0.2-from-1.0.1.7z patch.7z
size=$(stat -c %s patch.7z)
for percent in 5 30 60 95; do
  cp patch.7z "damaged-$percent.7z"
  python3 - "damaged-$percent.7z" $((size * percent / 100)) <<'PY'
import sys
path, at = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    f.seek(at)
    byte = f.read(1)[0]
    f.seek(at)
    f.write(bytes([byte ^ 0x20]))
PY
done
