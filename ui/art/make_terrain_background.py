#!/usr/bin/env python3
"""Draws the terrain editor's background pictures as PNG files, with the standard library only:
the brightness picture (a soft light in the middle fading to the edges) and the 256 x 256
texture it modulates (a fine, even grain). Run by hand; the build reads the PNG files."""
import math
import random
import struct
import zlib


def write_png(path, w, h, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def grey_rows(w, h, value):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            v = max(0, min(255, int(value(x, y))))
            row += bytes((v, v, v))
        rows.append(row)
    return rows


def light(x, y):
    dx, dy = (x - 100) / 100.0, (y - 60) / 90.0
    return 70 + 150 * math.exp(-1.6 * (dx * dx + dy * dy))


def main():
    random.seed(7)
    grain = [[random.randint(190, 255) for _ in range(256)] for _ in range(256)]
    write_png("terrain-bk-light.png", 200, 150, grey_rows(200, 150, light))
    write_png("terrain-bk-grain.png", 256, 256, grey_rows(256, 256, lambda x, y: grain[y][x]))


if __name__ == "__main__":
    main()
