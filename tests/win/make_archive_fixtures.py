#!/usr/bin/env python3
"""Makes the archives the extraction tests open, below the folder given as the argument.

src/<tree>/ holds each source tree, <name>.7z the archives. Ordinary archives come from the
7z command line; damaged ones are cut or altered copies; hostile and oversized names, which
the command line refuses to store, are written by seven_zip() below (Copy method, plain header).
"""
import os
import lzma
import random
import shutil
import subprocess
import sys
import zlib


def number(value):
    """The 7z header's variable-length integer."""
    for extra in range(8):
        if value < (1 << (7 * (extra + 1))):
            first = ((0xFF00 >> extra) & 0xFF) | (value >> (8 * extra))
            return bytes([first]) + (value & ((1 << (8 * extra)) - 1)).to_bytes(extra, "little")
    return b"\xff" + value.to_bytes(8, "little")


def bits(flags):
    out = bytearray((len(flags) + 7) // 8)
    for i, flag in enumerate(flags):
        if flag:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def seven_zip(items, with_names=True, coder=b"\x01\x00", packed=None):
    """A 7z archive of (name, bytes or None for a folder) in this order; each file its own block.

    Files are stored (Copy) unless `coder` (a coder record) and `packed` (a list of (packed
    bytes, unpacked size, CRC) per file) say otherwise.
    """
    files = [data for _, data in items if data]
    if packed is None:
        packed = [(d, len(d), zlib.crc32(d)) for d in files]
    header = bytearray(b"\x01")
    if files:
        header += b"\x04\x06" + number(0) + number(len(files)) + b"\x09"
        header += b"".join(number(len(p)) for p, _, _ in packed) + b"\x00"
        header += b"\x07\x0b" + number(len(files)) + b"\x00" + (b"\x01" + coder) * len(files)
        header += b"\x0c" + b"".join(number(size) for _, size, _ in packed) + b"\x00"
        header += b"\x08\x0a\x01" + b"".join(crc.to_bytes(4, "little") for _, _, crc in packed) + b"\x00"
        header += b"\x00"
    header += b"\x05" + number(len(items))
    empty = [not data for _, data in items]
    if any(empty):
        stream_bits = bits(empty)
        header += b"\x0e" + number(len(stream_bits)) + stream_bits
        file_bits = bits([data is not None for _, data in items if not data])
        header += b"\x0f" + number(len(file_bits)) + file_bits
    names = b"".join(name.encode("utf-16-le") + b"\x00\x00" for name, _ in items)
    if with_names:
        header += b"\x11" + number(len(names) + 1) + b"\x00" + names
    header += b"\x00\x00"
    data = b"".join(p for p, _, _ in packed)
    start = len(data).to_bytes(8, "little") + len(header).to_bytes(8, "little")
    start += zlib.crc32(header).to_bytes(4, "little")
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + zlib.crc32(start).to_bytes(4, "little") + start + data + bytes(header)


LZMA2_DICTIONARY_PROP = 16  # 1 MiB
LZMA2_CODER = b"\x21\x21\x01" + bytes([LZMA2_DICTIONARY_PROP])
LZMA2_ZEROS = {"id": lzma.FILTER_LZMA2, "preset": 0, "dict_size": 1 << 20}


def lzma2_chunks(stream):
    """The chunks of a raw LZMA2 stream, the end marker last."""
    chunks, i = [], 0
    while i < len(stream):
        control = stream[i]
        if control == 0:
            length = 1
        elif control & 0x80:
            length = (6 if (control & 0x60) >= 0x40 else 5) + (stream[i + 3] << 8) + stream[i + 4] + 1
        else:
            length = 3 + (stream[i + 1] << 8) + stream[i + 2] + 1
        chunks.append(stream[i : i + length])
        i += length
    return chunks


def lzma2_zeros(size):
    """An LZMA2 stream of `size` zero bytes, made in a moment whatever the size.

    Once the encoder's probabilities settle, every full chunk of zeros is encoded alike: a
    short stream's middle chunk is repeated as often as needed, and the tail comes from a
    short stream with the same remainder.
    """
    def compress(n):
        c = lzma.LZMACompressor(format=lzma.FORMAT_RAW, filters=[LZMA2_ZEROS])
        out, block = bytearray(), bytes(1 << 20)
        while n:
            out += c.compress(block[: min(n, len(block))])
            n -= min(n, len(block))
        return lzma2_chunks(bytes(out + c.flush()))

    def unpacked(chunk):
        return ((chunk[0] & 0x1F) << 16) + (chunk[1] << 8) + chunk[2] + 1

    probe = compress(8 << 20)
    first, middle = unpacked(probe[0]), unpacked(probe[1])
    if size <= first + 2 * middle:
        return b"".join(compress(size))
    repeats, tail = divmod(size - first, middle)
    short = compress(first + 2 * middle + tail)
    assert short[1] == short[2] == probe[1] and len(short) == (5 if tail else 4)
    return short[0] + short[1] * repeats + b"".join(short[3:])


def zeros_crc(size):
    crc, block = 0, bytes(16 << 20)
    while size >= len(block):
        crc = zlib.crc32(block, crc)
        size -= len(block)
    return zlib.crc32(bytes(size), crc)


def zeros_archive(name, size):
    """One file of `size` zeros, LZMA2 with a 1 MiB dictionary: a few kilobytes per gigabyte."""
    return seven_zip([(name, b"\x00")], coder=LZMA2_CODER, packed=[(lzma2_zeros(size), size, zeros_crc(size))])


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def text(rng, size):
    words = ["zorvath", "tarn", "map", "wave", "sprite", "level", "gold", "npc", "quest", "\r\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words).encode() + b" "
    return bytes(out[:size])


def x86_code(rng, size):
    # Calls and jumps (E8/E9 rel32) among other bytes, what the branch filters rewrite.
    out = bytearray()
    while len(out) < size:
        out += bytes([0xE8 if rng.random() < 0.3 else 0x55]) + rng.randrange(1 << 16).to_bytes(4, "little")
    return bytes(out[:size])


def make_trees(src, rng):
    mixed = os.path.join(src, "mixed")
    write(os.path.join(mixed, "a.txt"), text(rng, 3000))
    write(os.path.join(mixed, "data/ui/a.bmp"), rng.randbytes(70000))
    write(os.path.join(mixed, "data/Client.exe"), x86_code(rng, 200000))
    write(os.path.join(mixed, "empty.bin"), b"")
    write(os.path.join(mixed, "中文.txt"), "版本 2.6\r\n".encode())
    # Larger than one 4 MiB write.
    write(os.path.join(mixed, "data/big.dat"), text(rng, 5 * 1024 * 1024 + 123))
    os.makedirs(os.path.join(mixed, "data/empty"), exist_ok=True)

    small = os.path.join(src, "small")
    for i in range(240):
        write(os.path.join(small, "d%d/f%03d.ini" % (i % 8, i)), text(rng, rng.randrange(1, 900)))

    for d in ("a/b/c", "d", "e/f"):
        os.makedirs(os.path.join(src, "dirs", d), exist_ok=True)

    write(os.path.join(src, "zero/z1"), b"")
    write(os.path.join(src, "zero/sub/z2"), b"")

    write(os.path.join(src, "outside/ok.txt"), b"ok")
    write(os.path.join(src, "outside/한국어.txt"), b"outside code page 936")
    write(os.path.join(src, "outside/data/😀.txt"), b"an emoji, two UTF-16 units")


def pack(out, name, tree, *switches):
    archive = os.path.join(out, name)
    # Fast settings: the tests need the methods, not the best ratio.
    subprocess.run(["7zz", "a", "-bd", "-bso0", "-bsp0", "-y", "-mx=1", *switches, archive, "."],
                   cwd=os.path.join(out, "src", tree), check=True)
    return archive


def many_words(rng, size):
    """Words in random order, made fast: about as packed and as slow to unpack as game text."""
    words = ["zorvath", "tarn", "map", "wave", "sprite", "level", "gold", "npc", "quest", "\r\n", "10", "25"]
    return " ".join(rng.choices(words, k=size // 4 + 16)).encode()[:size]


def make_block_trees(src, rng):
    """Trees for LZMA2 streams cut into independent blocks: a few megabytes in files of a
    few hundred kilobytes, and tens of megabytes that take a while to unpack."""
    for i in range(20):
        size = 300000 + 37 * i
        data = rng.randbytes(size) if i == 5 else many_words(rng, size)
        write(os.path.join(src, "blocks/part%02d.dat" % i), data)
    for i in range(6):
        write(os.path.join(src, "long/file%d.dat" % i), many_words(rng, 4 << 20))


def lzma2_blocks(archive):
    """A one-folder LZMA2 archive's bytes, and where each block of its packed stream (a
    chunk that resets the dictionary) begins."""
    with open(archive, "rb") as f:
        data = f.read()
    starts, at = [], 32
    while data[at] != 0:
        control = data[at]
        if control == 1 or control >= 0xE0:
            starts.append(at)
        if control & 0x80:
            at += (6 if control >= 0xC0 else 5) + (data[at + 3] << 8) + data[at + 4] + 1
        else:
            at += 3 + (data[at + 1] << 8) + data[at + 2] + 1
    return data, starts


def blocks_of(archive):
    listing = subprocess.run(["7zz", "l", "-slt", archive], capture_output=True, text=True, check=True).stdout
    return int(next(line.split("=")[1] for line in listing.splitlines() if line.startswith("Blocks = ")))


def large(out):
    """The archives whose content is larger than the tests may keep: one block of 1 GiB, and
    a single file over 4 GiB."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    write(os.path.join(out, "zeros_1g.7z"), zeros_archive("block.bin", 1 << 30))
    write(os.path.join(out, "zeros_4g.7z"), zeros_archive("huge.bin", (4 << 30) + (1 << 20) + 7))


def main():
    out = sys.argv[1]
    if sys.argv[2:] == ["--large"]:
        return large(out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    os.environ["LC_ALL"] = "C.UTF-8"
    make_trees(os.path.join(out, "src"), random.Random(7))
    make_block_trees(os.path.join(out, "src"), random.Random(8))

    pack(out, "copy.7z", "mixed", "-m0=Copy")
    pack(out, "lzma.7z", "mixed", "-m0=LZMA:d22")
    pack(out, "lzma2.7z", "mixed", "-m0=LZMA2:d22")
    pack(out, "bcj.7z", "mixed", "-m0=BCJ", "-m1=LZMA:d22")
    pack(out, "bcj2.7z", "mixed", "-m0=BCJ2", "-m1=LZMA:d22", "-m2=LZMA:d19", "-m3=LZMA:d19",
         "-mb0:1", "-mb0s1:2", "-mb0s2:3")
    # Wirings the SDK's one-call folder decoder refuses: BCJ2 with two coders, and four
    # coders chained through their main streams (no bonds given).
    pack(out, "bcj2_lzma.7z", "mixed", "-m0=BCJ2", "-m1=LZMA:d22")
    pack(out, "bcj2_lzma2.7z", "mixed", "-m0=BCJ2", "-m1=LZMA2:d22")
    pack(out, "bcj2_chain.7z", "mixed", "-m0=BCJ2", "-m1=LZMA:d22", "-m2=LZMA:d20", "-m3=LZMA:d20")
    pack(out, "delta_bcj.7z", "mixed", "-m0=Delta:4", "-m1=BCJ", "-m2=LZMA2:d22")
    for branch in ("ARM", "ARMT", "ARM64", "PPC", "SPARC", "IA64", "RISCV"):
        pack(out, "branch_%s.7z" % branch.lower(), "mixed", "-m0=" + branch, "-m1=LZMA2:d22")
    assert blocks_of(pack(out, "solid.7z", "small", "-m0=LZMA", "-ms=on")) == 1
    assert blocks_of(pack(out, "blocks.7z", "small", "-m0=LZMA", "-ms=40f", "-mhc=off")) == 6
    # A 256 KiB dictionary: an encoder on two threads cuts the stream into blocks of 1 MiB.
    for name, tree in (("lzma2_blocks.7z", "blocks"), ("lzma2_long.7z", "long")):
        data, starts = lzma2_blocks(pack(out, name, tree, "-m0=LZMA2:d=256k", "-mmt=2", "-ms=on"))
        assert len(starts) >= 6 and blocks_of(os.path.join(out, name)) == 1, (name, len(starts))
    # The fourth block's range coder begins with a byte that must be 0.
    data, starts = lzma2_blocks(os.path.join(out, "lzma2_blocks.7z"))
    damaged = bytearray(data)
    assert damaged[starts[3]] >= 0xE0
    damaged[starts[3] + 6] = 0xFF
    write(os.path.join(out, "lzma2_damaged_block.7z"), bytes(damaged))
    pack(out, "dirs.7z", "dirs")
    pack(out, "zero.7z", "zero")
    pack(out, "outside936.7z", "outside", "-m0=Copy")
    pack(out, "unsupported.7z", "small", "-m0=PPMd")

    # An archive left empty by deleting its only item.
    empty = pack(out, "empty.7z", "zero", "-m0=Copy")
    subprocess.run(["7zz", "d", "-bd", "-bso0", "-bsp0", empty, "*", "-r"], check=True)
    assert os.path.getsize(empty) == 32

    with open(os.path.join(out, "blocks.7z"), "rb") as f:
        data = bytearray(f.read())
    header_start = 32 + int.from_bytes(data[12:20], "little")
    data[header_start - 16] ^= 0x40  # inside the last block: the plain header follows it
    write(os.path.join(out, "flipped.7z"), bytes(data))
    with open(os.path.join(out, "lzma.7z"), "rb") as f:
        whole = f.read()
    write(os.path.join(out, "truncated.7z"), whole[: len(whole) - 40])
    write(os.path.join(out, "notarchive.7z"), b"This is a text file, not an archive.\r\n" * 20)

    hostile = ["../x", "a/../../x", "C:x", "//srv/share/x", "CON", "a:b", "..\\x", "a/nul.txt", "a/./b", "q?.txt",
               "~ltunpack/x", "\\\\?\\C:\\x"]
    for i, name in enumerate(hostile):
        write(os.path.join(out, "hostile%d.7z" % i), seven_zip([(name, b"escaped")]))
    write(os.path.join(out, "leading_slash.7z"), seven_zip([("/x", b"below the target")]))
    write(os.path.join(out, "hostile_after_good.7z"), seven_zip([("good.txt", b"good"), ("a/../../x", b"bad")]))
    write(os.path.join(out, "name_too_long.7z"), seven_zip([("n" * 300, b"long")]))
    # 200 UTF-16 units make one part; their 400 bytes in code page 936 would not have fit.
    write(os.path.join(out, "ansi_too_long.7z"), seven_zip([("中" * 200, b"long")]))
    write(os.path.join(out, "nameless.7z"), seven_zip([("unnamed", b"data")], with_names=False))
    write(os.path.join(out, "three.7z"), seven_zip([("a.txt", b"first"), ("b.txt", b"second"), ("c.txt", b"third")]))
    # 1 MiB then 20 MiB of zeros: more than the 12 MiB disk the disk-full test unpacks to.
    sizes = [1 << 20, 20 << 20]
    write(os.path.join(out, "two_zeros.7z"),
          seven_zip([("first.bin", b"\x00"), ("second.bin", b"\x00")], coder=LZMA2_CODER,
                    packed=[(lzma2_zeros(n), n, zeros_crc(n)) for n in sizes]))
    write(os.path.join(out, "written.7z"), seven_zip([("d/", None), ("d/e.txt", b"e"), ("d/zero", b"")]))
    # Files whose folder the run creates: a name met twice, a checksum that does not match,
    # a file where the run made a folder.
    write(os.path.join(out, "same_name.7z"), seven_zip([("d/x.txt", b"first"), ("d/x.txt", b"second")]))
    write(os.path.join(out, "bad_crc.7z"),
          seven_zip([("d/a.txt", b"first"), ("d/b.txt", b"second")],
                    packed=[(b"first", 5, zlib.crc32(b"first")), (b"second", 6, zlib.crc32(b"other!"))]))
    write(os.path.join(out, "file_on_folder.7z"), seven_zip([("d/e", None), ("d/e", b"file")]))
    # A file that will not be replaced, then files in a folder of their own.
    write(os.path.join(out, "then_a_folder.7z"),
          seven_zip([("a.txt", b"first"), ("later/b.txt", b"second"), ("later/c.txt", b"third")]))


if __name__ == "__main__":
    main()
