#!/usr/bin/env python3
"""Writes versions of a game-like client folder, each the next one's predecessor, for
bench/delta_bench.sh:
  Data/pack.dat   512 MiB of game data (already-compressed media, tiled assets, text, code);
                  in each next version 1 % of its 4 KiB blocks are rewritten and 2 % of new data
                  is inserted at five places, so everything after each insertion moves;
  Data/small/...  2,000 small settings and script files, 10 % of them edited in each version;
  Client.exe      a program built with the mingw C compiler from generated source; each next
                  version is the same source with five more functions changed, built again.
Deterministic: the same folders every time. Usage: make_delta_data.py FIRST NEXT [NEXT...]"""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_archive_data as shapes  # noqa: E402

PACK_BYTES = 512 << 20
BLOCK = 4096
SMALL_FILES = 2000
FUNCTIONS = 1500
COMPILER = "i686-w64-mingw32-gcc"


def pack(rng):
    kinds = ((shapes.media, 40), (shapes.asset, 35), (shapes.text, 10), (shapes.code, 15))
    makers = [maker for maker, weight in kinds for _ in range(weight)]
    out = bytearray()
    while len(out) < PACK_BYTES:
        size = min(rng.randrange(64 << 10, 4 << 20), PACK_BYTES - len(out))
        out += rng.choice(makers)(rng, size)
    return out


def changed_pack(rng, old):
    new = bytearray(old)
    blocks = len(old) // BLOCK
    for block in rng.sample(range(blocks), blocks // 100):
        new[block * BLOCK:(block + 1) * BLOCK] = rng.randbytes(BLOCK)
    inserted = PACK_BYTES * 2 // 100
    places = sorted(rng.sample(range(len(old)), 5), reverse=True)
    for place in places:
        new[place:place] = shapes.asset(rng, inserted // 5)
    return new


def small_files(rng, roots):
    for index in range(SMALL_FILES):
        relative = os.path.join("Data", "small", "set%02d" % (index % 40), "item%04d.ini" % index)
        body = shapes.text(rng, rng.randrange(500, 16000))
        for step, root in enumerate(roots):
            # A different tenth of the files changes in each version.
            if step > 0 and index % 10 == (3 * step) % 10:
                at = rng.randrange(len(body))
                body = body[:at] + shapes.text(rng, rng.randrange(20, 200)) + body[at + rng.randrange(0, 100):]
            write(os.path.join(root, relative), body)


def program_source(rng, changed):
    lines = ["#include <stdio.h>", "#include <string.h>"]
    for k in range(FUNCTIONS):
        a, b, c = rng.randrange(1, 97), rng.randrange(1, 89), rng.randrange(3, 11)
        if k in changed:
            a, c = a + 7, c + 2
        lines.append("int f%d(int x, const char* s) {" % k)
        lines.append("  int t = x * %d + (int)strlen(s);" % a)
        lines.append("  for (int i = 0; i < %d; ++i) t = (t ^ (t >> 3)) + %d * i;" % (c, b))
        if k > 0:
            lines.append("  if (t %% %d == 1) t += f%d(t - 1, s + 1);" % (c + 13, rng.randrange(k)))
        lines.append('  if (t == %d) printf("f%d %%d\\n", t);' % (rng.randrange(1 << 20), k))
        lines.append("  return t;")
        lines.append("}")
    lines.append("int main(int argc, char** argv) {")
    lines.append("  int t = argc;")
    for k in range(0, FUNCTIONS, 7):
        lines.append('  t += f%d(t, argv[0]);' % k)
    lines.append('  printf("%d\\n", t);')
    lines.append("  return 0;")
    lines.append("}")
    return "\n".join(lines) + "\n"


def program(seed, changed, path):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "client.c")
        with open(source, "w") as f:
            f.write(program_source(random.Random(seed), changed))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run([COMPILER, "-O2", "-s", "-o", path, source], check=True)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    roots = sys.argv[1:]
    rng = random.Random(28)
    pack_data = pack(rng)
    write(os.path.join(roots[0], "Data", "pack.dat"), pack_data)
    for root in roots[1:]:
        pack_data = changed_pack(rng, pack_data)
        write(os.path.join(root, "Data", "pack.dat"), pack_data)
    del pack_data
    small_files(rng, roots)
    changed = set()
    functions = random.Random(29)
    for step, root in enumerate(roots):
        if step > 0:
            changed |= set(functions.sample(range(FUNCTIONS), 5))
        program(30, changed, os.path.join(root, "Client.exe"))


if __name__ == "__main__":
    main()
