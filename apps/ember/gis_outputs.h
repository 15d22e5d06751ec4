#pragma once
// The GIS files of a run or an ensemble beside the world-unit ones: a GeoTIFF of every grid
// and, for a georeferenced landscape, the ESRI ASCII grid in map coordinates with its .prj.
#include <filesystem>
#include <string>

#include "analysis/georeferenced.h"

namespace ember {

/// Writes DIR/STEM.tif; when georeferenced also DIR/STEM.asc (map coordinates, values with at
/// most `decimals` decimals) and, when the grid has a coordinate system, DIR/STEM.prj.
bool WriteGridFiles(const std::filesystem::path& dir, const std::string& stem, const analysis::Raster& raster,
                    int decimals, bool georeferenced, std::string& error);

/// The name GeoJSON's "crs" member gives a coordinate system ("urn:ogc:def:crs:EPSG::32633"),
/// or empty when it has no EPSG code.
std::string GeoJsonCrsName(const std::string& wkt);

}  // namespace ember
