#!/usr/bin/env bash
# A 512 MiB pack and its next version, and the patch package between them made at test
# time by the host build's publishing tool with the largest segments and windows the
# launcher accepts: what a patch may take of the 32-bit launcher's address space at most.
# Each MiB of the pack is one 4 KiB block of its own repeated, so that both packages are
# made in seconds while every segment still finds its content at one place of the old file.
set -euo pipefail
tool=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
python3 - <<'PY'
import os, random
def mib(k):
    return random.Random(k).randbytes(4096) * 256
r = random.Random(512)
os.makedirs("v1/Data")
os.makedirs("v2/Data")
with open("v1/Data/pack.dat", "wb") as old, open("v2/Data/pack.dat", "wb") as new:
    for k in range(512):
        block = mib(k)
        old.write(block)
        if k in (100, 300, 450):                # insertions: all that follows moves
            new.write(mib(100000 + k))
        if k % 16 == 5:                         # a changed block in every 16 MiB
            at = r.randrange(256) * 4096
            block = block[:at] + r.randbytes(4096) + block[at + 4096:]
        new.write(block)
PY
"$tool" package --site site --new v1 --tag 1.0.1 --base-url http://127.0.0.1:1/p >/dev/null
"$tool" package --site site --old v1 --new v2 --tag 1.0.2 --base-url http://127.0.0.1:1/p --entry 0 \
  --patch-segment-mib 32 --patch-window-mib 160 >/dev/null
mv site/client-1.0.2-from-1.0.1.7z patch.7z
rm -rf site
