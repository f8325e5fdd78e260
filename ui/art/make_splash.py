#!/usr/bin/env python3
"""Draws the splash pictures (a landscape by day and at dusk) as PNG files, with the standard
library only. Run by hand when the pictures should change; the build reads the PNG files."""
import math
import struct
import sys
import zlib

W, H = 480, 300


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def ridge(x, seed, base, amp):
    return base - amp * (0.55 * math.sin(x * 0.013 + seed) + 0.3 * math.sin(x * 0.031 + seed * 2.1)
                         + 0.15 * math.sin(x * 0.077 + seed * 3.7))


def picture(sky_top, sky_low, sun, sun_at, far, near, water):
    rows = []
    for y in range(H):
        row = bytearray()
        for x in range(W):
            c = lerp(sky_top, sky_low, min(1.0, y / 190))
            d = math.hypot(x - sun_at[0], y - sun_at[1])
            if d < 22:
                c = sun
            elif d < 60:
                c = lerp(sun, c, (d - 22) / 38) if d < 30 else lerp(lerp(c, sun, 0.25), c, (d - 30) / 30)
            if y > ridge(x, 1.3, 175, 38):
                c = far
            if y > ridge(x, 4.1, 210, 30):
                c = lerp(near, far, max(0.0, (230 - y) / 60))
            if y > 238:
                c = lerp(water, lerp(sky_low, water, 0.6), 0.3 + 0.2 * math.sin(y * 0.9 + x * 0.02))
            row += bytes(c[:3])
        rows.append(b"\0" + bytes(row))
    return b"".join(rows)


def write_png(path, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


folder = sys.argv[1] if len(sys.argv) > 1 else "."
write_png(folder + "/splash-day.png",
          picture((38, 84, 160), (170, 200, 230), (255, 248, 220), (360, 90), (70, 92, 120), (34, 56, 44), (40, 70, 110)))
write_png(folder + "/splash-dusk.png",
          picture((24, 22, 58), (236, 140, 90), (255, 210, 140), (120, 160), (60, 44, 70), (26, 22, 34), (48, 40, 70)))
