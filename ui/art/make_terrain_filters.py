#!/usr/bin/env python3
"""Draws the terrain editor's nine tone-curve presets ("filter 0" .. "filter 8") as PNG files,
with the standard library only. Each picture is 128 x 24: the first row holds the curve (pixel i
carries the curve at entry 127 - i in its red byte, highest entry first), the rows below show the
curve as a small graph. Run by hand; the build reads the PNG files."""
import math

from make_terrain_background import write_png


CURVES = [
    lambda t: t,                                        # unchanged
    lambda t: 1.0 - t,                                  # inverted
    lambda t: math.sqrt(t),                             # lifted lows
    lambda t: t * t,                                    # deepened valleys
    lambda t: t * t * (3 - 2 * t),                      # steeper slopes
    lambda t: math.floor(t * 4.999) / 4.0,              # terraces
    lambda t: min(t, 0.7) / 0.7 * 0.8,                  # plateaus
    lambda t: abs(2 * t - 1),                           # ridges
    lambda t: 0.5 + 0.5 * math.sin(t * 3 * math.pi),    # waves
]

W, H = 128, 24
for n, f in enumerate(CURVES):
    values = [max(0.0, min(1.0, f(e / 127.0))) for e in range(128)]
    rows = []
    first = bytearray()
    for i in range(W):
        v = int(round(values[127 - i] * 255))
        first += bytes((v, v, v))
    rows.append(first)
    for y in range(1, H):
        row = bytearray()
        for x in range(W):
            level = values[x] * (H - 2)
            on = (H - 1 - y) <= level
            row += bytes((200, 205, 214)) if on else bytes((48, 51, 56))
        rows.append(row)
    write_png("terrain-filter-%d.png" % n, W, H, rows)
