#!/usr/bin/env bash
# Packages of three tags of a client folder for the patch road tests, made at test time by
# the host build's publishing tool: the full package of each tag and the patch package from
# 1.0.2 to 1.0.3 (none from 1.0.1), in site/; the folders in v1, v2, v3. The tests serve them
# from the operator site.
set -euo pipefail
tool=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
python3 - <<'PY'
import os, random
r = random.Random(2803)
def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
pack = bytearray(r.randbytes(3 << 20))
for tag in ("v1", "v2", "v3"):
    for at in range(4):                          # a few blocks rewritten in each tag
        where = r.randrange(len(pack) - 4096)
        pack[where:where + 4096] = r.randbytes(4096)
    write(tag + "/Data/pack.dat", bytes(pack))
    write(tag + "/Data/notes.txt", ("notes of " + tag + "\r\n").encode() * 500)
write("v1/Data/only-v1.txt", b"gone later")
write("v3/Data/new-in-v3.txt", b"new in 1.0.3")
PY
base=http://127.0.0.1:1/patchroad/
"$tool" package --site site --new v1 --tag 1.0.1 --base-url $base >/dev/null
"$tool" package --site site --old v1 --new v2 --tag 1.0.2 --base-url $base --entry 0 >/dev/null
"$tool" package --site site --old v2 --new v3 --tag 1.0.3 --base-url $base --entry 0 >/dev/null

