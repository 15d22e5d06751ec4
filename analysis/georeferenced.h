#pragma once
// Outputs placed on the map: the frame of a grid of texels in a landscape's coordinates, ESRI
// ASCII grids in it, and fire perimeters traced from arrival times as GeoJSON. Library-free;
// the GeoTIFF and .prj files go through the GDAL adapter.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "analysis/raster.h"

namespace engine {
class World;
}

namespace analysis {

/// A scene's Georeference, as plain values (engine/terrain/georeference.h).
struct GeoFrame {
    std::string crs;
    double originX = 0, originY = 0, unitSize = 1;
    int columns = 0, rows = 0;
    friend bool operator==(const GeoFrame&, const GeoFrame&) = default;
};
/// The world's first Georeference, or nothing.
std::optional<GeoFrame> FindGeoFrame(const engine::World& world);
/// GeoFrame as a small JSON text and back (the shards of an ensemble carry it to the merge).
std::string FormatGeoFrame(const GeoFrame& frame);
bool ParseGeoFrame(const std::string& text, GeoFrame& out, std::string& error);

/// A grid of texels on the map: `columns` x `rows` square cells from the south-west corner
/// (west, south), rows south first as the fire's maps are.
struct MapGrid {
    int firstColumn = 0, firstRow = 0;  ///< the texel map's texel at the grid's south-west cell
    int columns = 0, rows = 0;
    double west = 0, south = 0, cellSize = 1;
    std::string crs;  ///< WKT; empty in world units
};

/// The output grid of a texel map of `columns` x `rows` texels whose texel [0, 0] starts at world
/// (originX, originZ), `texelSize` world units each: in world units without a frame; with one,
/// cut to the landscape's data and in its map coordinates.
MapGrid OutputGrid(const std::optional<GeoFrame>& frame, int columns, int rows, double originX, double originZ,
                   double texelSize);

/// The values of a texel map ([row * mapColumns + column], row 0 southmost) on the output grid,
/// as a raster (rows north first), with nodata where `missing` is true.
Raster GridRaster(const MapGrid& grid, const std::vector<double>& values, int mapColumns, double nodata,
                  const std::vector<bool>& missing);

/// An ESRI ASCII grid of the raster; values with at most `decimals` decimals.
std::string FormatAsciiGrid(const Raster& raster, int decimals);

/// A polygon traced around a set of cells: its outer ring, counter-clockwise, then its holes,
/// clockwise; points in cell corners (column, row), row 0 southmost, rings closed (the first point
/// repeated last).
struct CellPolygon {
    std::vector<std::vector<std::array<int, 2>>> rings;
};
/// Traces the edges between cells inside and outside; cells that touch only at a corner belong to
/// separate polygons. inside is [row * columns + column].
std::vector<CellPolygon> TraceCells(const std::vector<bool>& inside, int columns, int rows);

/// One feature per time: the cells with an arrival time at or before it, on the grid.
struct Perimeter {
    double time = 0;
    std::vector<CellPolygon> polygons;
};
/// A GeoJSON FeatureCollection of MultiPolygons with a "time" property (seconds); crsName, if
/// not empty, becomes the "crs" member ("urn:ogc:def:crs:EPSG::32633").
std::string FormatPerimeters(const MapGrid& grid, const std::vector<Perimeter>& perimeters, const std::string& crsName);

}  // namespace analysis
