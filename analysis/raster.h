#pragma once
// A single-band raster in memory, as GIS files hold it: rows north first, and an affine
// georeference from pixel to map coordinates. No library behind it: the GDAL adapter
// (analysis/gdal/gdal_raster.h) reads and writes it, everything else only looks at it.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

struct Raster {
    int width = 0;   ///< columns
    int height = 0;  ///< rows
    /// GDAL's geotransform: map X = t[0] + column * t[1] + row * t[2], map Y = t[3] + column *
    /// t[4] + row * t[5], for the pixel's top-left corner (column and row may be fractions).
    std::array<double, 6> transform{0, 1, 0, 0, 0, -1};
    std::string crs;                ///< the coordinate system as WKT; empty when none
    std::optional<double> nodata;   ///< the value that marks cells without data
    std::vector<double> values;     ///< [row * width + column], row 0 northmost

    double At(int row, int column) const { return values[size_t(row) * size_t(width) + size_t(column)]; }
    bool HasData(int row, int column) const;
    double CellWidth() const { return transform[1]; }
    double CellHeight() const { return -transform[5]; }  ///< positive for north-up rasters
    double West() const { return transform[0]; }
    double South() const { return transform[3] + height * transform[5]; }
};

inline bool Raster::HasData(int row, int column) const {
    const double v = At(row, column);
    return v == v && (!nodata || v != *nodata);
}

}  // namespace analysis
