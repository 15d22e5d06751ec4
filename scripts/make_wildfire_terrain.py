#!/usr/bin/env python3
"""Generates the demo terrain's map files in scenes/wildfire/.

heights.png   16-bit grey, 257 x 257 samples, 0..65535 -> 0..1 of the terrain's height
alpha-N.png   8-bit grey, 256 x 256, weight of texture layer N (0 grass, 1 dirt, 2 rock, 3 burnt)
grass-N.png   8-bit grey, 256 x 256, density of grass prototype N (0 grass, 1 burnt grass)

The bottom row of every image is row 0 (z = 0), so the pictures show the terrain north up.
Deterministic: the same script gives the same bytes. Standard library only.
"""
import math
import os
import random
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "scenes", "wildfire")
N = 256


def write_png(path, width, height, rows, bits):
    """rows: list of rows (bottom row first) of integers."""
    raw = bytearray()
    for row in reversed(rows):  # PNG stores the top row first
        raw.append(0)
        for v in row:
            if bits == 16:
                raw += struct.pack(">H", v)
            else:
                raw.append(v)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, bits, 0, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def height(x, z):
    """0..1; rolling hills with a ridge of rock in the north-east."""
    h = 0.25
    h += 0.12 * math.sin(x / 23.0) * math.cos(z / 31.0)
    h += 0.08 * math.sin((x + z) / 17.0)
    h += 0.05 * math.cos((x - 2 * z) / 11.0)
    ridge = math.exp(-(((x - 200) ** 2) + ((z - 190) ** 2)) / (2 * 28.0 ** 2))
    h += 0.35 * ridge
    return max(0.0, min(1.0, h))


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(7)
    heights = [[int(round(height(x, z) * 65535)) for x in range(N + 1)] for z in range(N + 1)]
    write_png(os.path.join(OUT, "heights.png"), N + 1, N + 1, heights, 16)

    layers = [[[0] * N for _ in range(N)] for _ in range(4)]
    grass = [[[0] * N for _ in range(N)] for _ in range(2)]
    for z in range(N):
        for x in range(N):
            h = height(x + 0.5, z + 0.5)
            ridge = math.exp(-(((x - 200) ** 2) + ((z - 190) ** 2)) / (2 * 28.0 ** 2))
            # a dry riverbed of dirt winding north-south, rock on the ridge and a rock outcrop
            river = abs(x - (60 + 25 * math.sin(z / 30.0))) < 6
            outcrop = (x - 70) ** 2 + (z - 200) ** 2 < 14 ** 2
            if ridge > 0.55 or outcrop:
                layers[2][z][x] = 255
            elif river or (rng.random() < 0.08):
                layers[1][z][x] = 255
            else:
                # mostly grass, with patches that mix in some dirt
                mix = 0.5 + 0.5 * math.sin(x / 9.0) * math.sin(z / 13.0)
                if mix > 0.85:
                    layers[0][z][x] = 153
                    layers[1][z][x] = 102
                else:
                    layers[0][z][x] = 255
                grass[0][z][x] = 2 + int(6 * (1 - h))
    for i in range(4):
        write_png(os.path.join(OUT, "alpha-%d.png" % i), N, N, layers[i], 8)
    for i in range(2):
        write_png(os.path.join(OUT, "grass-%d.png" % i), N, N, grass[i], 8)


if __name__ == "__main__":
    main()
