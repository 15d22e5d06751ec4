#pragma once
// `ember import`: a landscape given as an elevation raster, a fuel raster and a table of fuel
// codes, turned into a scene the fire runs on (docs/import.md). Works on rasters in memory;
// the command line reads them with the GDAL adapter and writes what this returns.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/image_io.h"
#include "analysis/raster.h"

namespace analysis {

/// One row of the fuel table.
struct FuelRow {
    int code = 0;
    std::string name;
    bool flammable = true;
    bool groundBurn = false;
    float fuelLower = 0, fuelHigher = 0, hpLower = 0, hpHigher = 0, moisture = 0, spreadSpeed = 0;
    Rgb color;
    int line = 0;  ///< line of the table file
};

/// Reads the CSV fuel table: a header naming the columns code, name, m_flammable,
/// m_isGroundBurnTexture, m_fuelLowerValue, m_fuelHigherValue, m_HPLowerValue, m_HPHigherValue,
/// m_moisture, m_firePropagationSpeed and color (in any order), then one row per fuel code.
/// On a fault returns false with error "FILE: line L, column C (NAME): cause".
bool ParseFuelTable(const std::string& file, const std::string& text, std::vector<FuelRow>& out, std::string& error);

/// Largest side of the imported terrain, in world units (texels of its maps).
inline constexpr int kMaxImportSide = 4096;
/// Most alpha-map layers an import makes, and most texel-layers (side x side x layers): the fire
/// keeps three float copies of the alpha map.
inline constexpr int kMaxImportLayers = 64;
inline constexpr long long kMaxImportTexelLayers = 64LL * 1024 * 1024;
/// Largest number of world units per raster cell (--cell-units).
inline constexpr int kMaxCellUnits = 16;

struct ImportInput {
    Raster dem, fuels;
    std::string demFile, fuelsFile, tableFile;  ///< for messages
    std::vector<FuelRow> table;
    int cellUnits = 1;             ///< world units (texels, fire cells) along one raster cell
    double metresPerMapUnit = 1;   ///< length of the coordinate system's unit
    bool geographic = false;       ///< the coordinate system is in degrees
    std::string sceneName;         ///< the scene's name
    std::string mapFolder;         ///< folder of the map files, relative to the scene file
};

/// A grey image the scene refers to, rows top (north) first.
struct GreyMap {
    std::string file;  ///< relative to the scene file's folder
    int width = 0, height = 0, maxValue = 255;
    std::vector<uint16_t> pixels;
};

struct ImportedLandscape {
    std::string scene;            ///< the scene file's text
    std::vector<GreyMap> maps;    ///< heights first, then one alpha layer after another
    int side = 0;                 ///< the square terrain's side in world units
    std::vector<std::string> layerNames;
    float ignitionX = 0, ignitionZ = 0;  ///< where the scene's FireGrid stands
    /// The layers are symmetric about the terrain's diagonal. The fire's fuel lookup reads a cell
    /// at (x, z) from the texel at row x, column z: only then does every cell get its own fuel.
    bool symmetric = true;
};

/// Builds the scene. On a fault returns false with error naming the file and the cause.
bool ImportLandscape(const ImportInput& input, ImportedLandscape& out, std::string& error);

/// The fire's own location test on an alpha map of layers [row][column] with one weight 1 per
/// texel (layerOf), flammability per layer: true when a grid placed at world (x, z) on a square
/// terrain of `side` texels, one per world unit, would start.
bool PassesLocationTest(const std::vector<int>& layerOf, int side, const std::vector<bool>& flammable, float x, float z);

}  // namespace analysis
