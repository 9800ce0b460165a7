#!/usr/bin/env python3
"""Writes the editor's noise texture: a 150 x 150 RGBA PNG whose pixels are
random grey levels with random alpha, from a fixed seed so that every build
makes the same bytes."""
import random
import struct
import sys
import zlib

SIZE = 150
SEED = 0x4B495651


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rng = random.Random(SEED)
    rows = bytearray()
    for _ in range(SIZE):
        rows.append(0)  # filter: none
        for _ in range(SIZE):
            grey = rng.getrandbits(8)
            rows += bytes((grey, grey, grey, rng.getrandbits(8)))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) \
        + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
