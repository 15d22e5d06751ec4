#!/usr/bin/env python3
"""Writes the small glTF 2.0 models that the tests load: a square pyramid (5 vertices, 6
triangles, 16-bit indices, no normals) in a .gltf file with its buffer embedded as a data URI,
placed by a node that lifts it by 0.5.

    scripts/make_test_model.py tests/data/models
"""
import base64
import json
import os
import struct
import sys


def pyramid():
    # Base corners at y = -0.5, apex at y = 0.5, one unit across (before the node's lift).
    positions = [(-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, -0.5, 0.5), (-0.5, -0.5, 0.5), (0.0, 0.5, 0.0)]
    # Counter-clockwise seen from outside (glTF's front faces).
    indices = [0, 1, 2, 0, 2, 3, 0, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0]
    pos_bytes = b"".join(struct.pack("<3f", *p) for p in positions)
    idx_bytes = struct.pack("<%dH" % len(indices), *indices)
    idx_bytes += b"\0" * ((4 - len(idx_bytes) % 4) % 4)
    data = pos_bytes + idx_bytes
    return {
        "asset": {"version": "2.0", "generator": "ember make_test_model.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "translation": [0, 0.5, 0]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "mode": 4}]}],
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(pos_bytes), "target": 34962},
            {"buffer": 0, "byteOffset": len(pos_bytes), "byteLength": len(indices) * 2, "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
             "min": [-0.5, -0.5, -0.5], "max": [0.5, 0.5, 0.5]},
            {"bufferView": 1, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
        ],
    }


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "tests/data/models"
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "pyramid.gltf"), "w") as f:
        json.dump(pyramid(), f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
