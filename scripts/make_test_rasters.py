#!/usr/bin/env python3
"""Writes the small landscapes that the import tests run on, into the folder given.

Each landscape is an elevation raster and a fuel-code raster on one grid, and there is one fuel
table for all of them. ESRI ASCII grids are written here; the GeoTIFF and the projected ASCII
copies are made from them with gdal_translate (gdal-bin), so only the standard library is needed
on this side.

  flat       32 x 32 cells of 10 m at (0, 0), no coordinate system, ASCII grids; a slope to the
             east, grass with a rock band in the north
  lake       30 x 30 cells of 20 m, ASCII grids with a .prj (EPSG:32633); a lake of no data in
             the middle of both rasters
  strip      48 x 24 cells of 30 m at (500000, 4649280) in EPSG:32633, GeoTIFF; grass in the west,
             shrub in the east
"""
import os
import subprocess
import sys

TABLE = """code,name,m_flammable,m_isGroundBurnTexture,m_fuelLowerValue,m_fuelHigherValue,m_HPLowerValue,m_HPHigherValue,m_moisture,m_firePropagationSpeed,color
1,grass,true,false,3,6,5,10,0.2,60,#7ab648
2,shrub,true,false,2,4,8,15,0.1,35,#b09660
3,rock,false,false,0,0,0,0,0,0,#808078
9,burnt ground,false,true,0,0,0,0,0,0,#28241f
"""


def write_asc(path, rows, xll, yll, cell, nodata=None):
    with open(path, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner %s\nyllcorner %s\ncellsize %s\n" % (len(rows[0]), len(rows), xll, yll, cell))
        if nodata is not None:
            f.write("NODATA_value %s\n" % nodata)
        for row in rows:  # northmost first
            f.write(" ".join(str(v) for v in row) + "\n")


def translate(args):
    subprocess.run(["gdal_translate", "-q"] + args, check=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "test-rasters"
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "fuels.csv"), "w") as f:
        f.write(TABLE)

    n = 32
    dem = [[100 + 2 * c for c in range(n)] for r in range(n)]
    fuels = [[3 if r < 4 else 1 for c in range(n)] for r in range(n)]
    write_asc(os.path.join(out, "flat-dem.asc"), dem, 0, 0, 10)
    write_asc(os.path.join(out, "flat-fuels.asc"), fuels, 0, 0, 10)

    n = 30
    def in_lake(r, c):
        return 12 <= r < 18 and 12 <= c < 18
    dem = [[-9999 if in_lake(r, c) else 50 + r for c in range(n)] for r in range(n)]
    fuels = [[-9999 if in_lake(r, c) else (2 if c >= 20 else 1) for c in range(n)] for r in range(n)]
    for name, rows in (("lake-dem", dem), ("lake-fuels", fuels)):
        plain = os.path.join(out, name + "-plain.asc")
        write_asc(plain, rows, 400000, 4500000, 20, -9999)
        translate(["-of", "AAIGrid", "-a_srs", "EPSG:32633", plain, os.path.join(out, name + ".asc")])
        os.remove(plain)

    w, h = 48, 24
    dem = [[300 + (h - r) * 3 + c for c in range(w)] for r in range(h)]
    fuels = [[2 if c >= 30 else 1 for c in range(w)] for r in range(h)]
    for name, rows in (("strip-dem", dem), ("strip-fuels", fuels)):
        plain = os.path.join(out, name + ".asc")
        write_asc(plain, rows, 500000, 4649280, 30)
        translate(["-of", "GTiff", "-a_srs", "EPSG:32633", plain, os.path.join(out, name + ".tif")])
        os.remove(plain)
    for f in os.listdir(out):
        if f.endswith(".aux.xml"):
            os.remove(os.path.join(out, f))


if __name__ == "__main__":
    main()
