#pragma once
// The GDAL adapter: the only place that includes GDAL. Reads any raster GDAL reads, writes
// GeoTIFFs and grey PNGs, and answers the few questions about coordinate systems that the
// outputs need. Errors come back as text; GDAL prints nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/raster.h"

namespace analysis {

/// Rasters larger than this many cells are refused before anything is allocated.
inline constexpr long long kMaxRasterCells = 16LL * 1024 * 1024;

/// Reads band 1 of a raster file. On failure returns false and sets error to "PATH: cause".
bool ReadRaster(const std::string& path, Raster& out, std::string& error);

/// Writes the raster as a one-band Float32 GeoTIFF with its georeference, coordinate system and
/// no-data value. On failure returns false and sets error to "cannot write PATH: cause".
bool WriteGeoTiff(const Raster& raster, const std::string& path, std::string& error);

/// Writes a grey PNG, 8 bits per pixel when maxValue <= 255, else 16; rows top first.
bool WriteGreyPng(const std::string& path, int width, int height, const std::vector<uint16_t>& pixels, int maxValue,
                  std::string& error);

/// What the outputs need to know of a coordinate system given as WKT (empty WKT: none).
struct CrsInfo {
    bool valid = false;          ///< GDAL understood the WKT
    bool geographic = false;     ///< degrees of latitude and longitude, not a projection
    double metresPerUnit = 1;    ///< length of one map unit (1 for metres, 0.3048 for feet)
    std::optional<int> epsg;     ///< the EPSG code, when GDAL can tell it
    std::string esriWkt;         ///< the system in the ESRI form that .prj files hold
};
CrsInfo DescribeCrs(const std::string& wkt);

/// The GDAL version the program runs with ("3.6.2").
std::string GdalVersion();

}  // namespace analysis
