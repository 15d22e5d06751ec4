#!/usr/bin/env python3
"""Makes the sound clips of scenes/uboat.json: short synthesised tones, written with Python's
wave module (16-bit mono WAV) and, for the win jingle, encoded to OGG Vorbis with oggenc
(Debian's vorbis-tools). The same script gives the same WAV bytes every time; oggenc is given a
fixed stream serial number so that its output is reproducible too.

    scripts/make_uboat_sounds.py [OUTPUT_FOLDER]   (default scenes/uboat/sounds)
"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 22050


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples))


def envelope(i, n, attack=0.01):
    a = int(RATE * attack)
    up = min(1.0, i / a) if a else 1.0
    return up * (1.0 - i / n) ** 2


def tone(freqs, seconds, volume=0.5):
    n = int(RATE * seconds)
    return [volume * envelope(i, n) * sum(math.sin(2 * math.pi * f * i / RATE) for f in freqs) / len(freqs)
            for i in range(n)]


def click():
    return tone([2400, 3600], 0.04, 0.6)


def shoot():
    rnd = random.Random(7)
    n = int(RATE * 0.3)
    return [0.7 * envelope(i, n, 0.002) * (0.6 * rnd.uniform(-1, 1) + 0.4 * math.sin(2 * math.pi * 90 * i / RATE))
            for i in range(n)]


def impact(k):
    rnd = random.Random(100 + k)
    n = int(RATE * (0.2 + 0.05 * k))
    base = 60 + 25 * k
    return [0.6 * envelope(i, n, 0.001) * (0.5 * rnd.uniform(-1, 1) + 0.5 * math.sin(2 * math.pi * base * i / RATE))
            for i in range(n)]


def steady(freqs, seconds, volume):
    """A tone without decay, for sounds that loop (the tower's motor, a unit's engine)."""
    n = int(RATE * seconds)
    return [volume * sum(math.sin(2 * math.pi * f * i / RATE) for f in freqs) / len(freqs) for i in range(n)]


def tower_start():
    return tone([180, 270], 0.25, 0.5)


def tower_move():
    return steady([120, 240], 0.5, 0.25)


def engine():
    return steady([50, 75, 100], 0.4, 0.3)


def win():
    out = []
    for f in (523.25, 659.25, 783.99, 1046.5):
        out += tone([f, 2 * f], 0.15, 0.45)
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "scenes", "uboat", "sounds")
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, "click.wav"), click())
    write_wav(os.path.join(folder, "shoot.wav"), shoot())
    for k in range(4):
        write_wav(os.path.join(folder, "impact%d.wav" % k), impact(k))
    write_wav(os.path.join(folder, "tower_start.wav"), tower_start())
    write_wav(os.path.join(folder, "tower_move.wav"), tower_move())
    write_wav(os.path.join(folder, "engine.wav"), engine())
    if not shutil.which("oggenc"):
        sys.exit("oggenc not found: install vorbis-tools (scripts/install-deps.sh)")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "win.wav")
        write_wav(src, win())
        subprocess.run(["oggenc", "-Q", "-q", "2", "--serial", "1", "-o", os.path.join(folder, "win.ogg"), src],
                       check=True)


if __name__ == "__main__":
    main()
