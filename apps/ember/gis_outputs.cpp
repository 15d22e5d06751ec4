/*
 * Writes one grid as up to three sibling files sharing a stem, stopping at the first that fails,
 * and names coordinate systems for GeoJSON. Both functions get their facts about a coordinate
 * system from DescribeCrs.
 */
#include "apps/ember/gis_outputs.h"

#include "analysis/gdal/gdal_raster.h"
#include "analysis/text_format.h"
#include "engine/core/file_write.h"

namespace ember {

bool WriteGridFiles(const std::filesystem::path& dir, const std::string& stem, const analysis::Raster& raster,
                    int decimals, bool georeferenced, std::string& error) {
    // An empty grid counts as success and leaves no file behind.
    if (raster.width <= 0 || raster.height <= 0) return true;  // the landscape's data lies off the map
    if (!analysis::WriteGeoTiff(raster, (dir / (stem + ".tif")).string(), error)) return false;
    if (!georeferenced) return true;
    if (!engine::WriteFileWhole((dir / (stem + ".asc")).string(), analysis::FormatAsciiGrid(raster, decimals), error))
        return false;
    const analysis::CrsInfo crs = analysis::DescribeCrs(raster.crs);
    // Without ESRI text for the coordinate system the .asc stands alone, which is still a success.
    if (crs.esriWkt.empty()) return true;
    return engine::WriteFileWhole((dir / (stem + ".prj")).string(), crs.esriWkt + "\n", error);
}

std::string GeoJsonCrsName(const std::string& wkt) {
    const analysis::CrsInfo crs = analysis::DescribeCrs(wkt);
    return crs.epsg ? "urn:ogc:def:crs:EPSG::" + std::to_string(*crs.epsg) : std::string();
}

}  // namespace ember
