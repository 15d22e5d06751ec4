#!/usr/bin/env python3
"""Writes the terrain layer textures that the renderer tiles over the ground: 128 x 128 RGB
PNGs that repeat seamlessly, each varying around the flat colour of its layer, so that a
layer reads the same from afar with or without its texture.

    scripts/make_terrain_textures.py data/textures/terrain

Only the standard library: value noise on a wrapping lattice, written with zlib.
"""
import os
import random
import struct
import sys
import zlib

SIZE = 128


def write_png(path, pixels):
    rows = b"".join(b"\0" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Noise:
    """Smooth value noise in [0, 1] that wraps at SIZE pixels, summed over octaves."""

    def __init__(self, seed, cells, octaves=4):
        rnd = random.Random(seed)
        self.layers = []
        for o in range(octaves):
            n = cells << o
            self.layers.append((n, [[rnd.random() for _ in range(n)] for _ in range(n)], 0.5 ** o))
        self.total = sum(w for _, _, w in self.layers)

    def __call__(self, x, y):
        s = 0.0
        for n, grid, w in self.layers:
            fx, fy = x * n / SIZE, y * n / SIZE
            x0, y0 = int(fx), int(fy)
            tx, ty = fx - x0, fy - y0
            tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
            a, b = grid[y0 % n][x0 % n], grid[y0 % n][(x0 + 1) % n]
            c, d = grid[(y0 + 1) % n][x0 % n], grid[(y0 + 1) % n][(x0 + 1) % n]
            s += w * ((a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty)
        return s / self.total


def texture(seed, base, shade, tint, speck=None):
    """base: flat colour (0..1); shade: brightness swing; tint: per-channel swing; speck:
    (colour, fraction) of scattered single-pixel specks."""
    light, hue = Noise(seed, 4), Noise(seed + 1, 8, 3)
    rnd = random.Random(seed + 2)
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            k = 1 + shade * (2 * light(x, y) - 1)
            h = 2 * hue(x, y) - 1
            c = [base[i] * k * (1 + tint[i] * h) for i in range(3)]
            if speck and rnd.random() < speck[1]:
                c = list(speck[0])
            row.append(tuple(max(0, min(255, round(v * 255))) for v in c))
        pixels.append(row)
    return pixels


LAYERS = {
    # name: (seed, flat colour of the layer, brightness swing, channel swing, specks)
    "grass": (11, (0.33, 0.52, 0.20), 0.16, (0.10, 0.04, 0.12), ((0.42, 0.62, 0.22), 0.03)),
    "dry-ground": (23, (0.66, 0.58, 0.33), 0.12, (0.03, 0.04, 0.10), ((0.55, 0.47, 0.28), 0.04)),
    "rock": (37, (0.50, 0.50, 0.50), 0.22, (0.02, 0.02, 0.03), ((0.36, 0.36, 0.37), 0.05)),
    "burnt-ground": (41, (0.09, 0.08, 0.07), 0.30, (0.05, 0.05, 0.05), ((0.30, 0.29, 0.27), 0.02)),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "data/textures/terrain"
    os.makedirs(out, exist_ok=True)
    for name, (seed, base, shade, tint, speck) in LAYERS.items():
        write_png(os.path.join(out, name + ".png"), texture(seed, base, shade, tint, speck))


if __name__ == "__main__":
    main()
