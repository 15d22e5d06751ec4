/*
 * Turns an elevation raster, a fuel raster and a fuel table into a scene file with a folder of
 * maps. AddImportCommand binds the flags to a shared ImportCommand, which must outlive parsing
 * because CLI11 writes into its fields; RunImportCommand then checks the flags, reads the inputs,
 * converts them in memory and writes the results. Nothing is written until the conversion has
 * succeeded.
 */
#include "apps/ember/import_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "analysis/gdal/gdal_raster.h"
#include "analysis/landscape_import.h"
#include "analysis/text_format.h"
#include "apps/ember/runner.h"
#include "engine/core/file_write.h"
#include "engine//core/value.h"

namespace ember {

namespace fs = std::filesystem;

struct ImportCommand {
    CLI::App* command = nullptr;
    std::string dem, fuels, table, out;
    // Kept as text so that RunImportCommand can check the number itself and answer with its own
    // message and exit status.
    std::string cellUnits = "1";
};

std::shared_ptr<ImportCommand> AddImportCommand(CLI::App& app) {
    auto c = std::make_shared<ImportCommand>();
    c->command = app.add_subcommand("import", "Make a fire scene from an elevation raster and a fuel raster");
    c->command->add_option("--dem", c->dem, "Elevation raster in metres (any file GDAL reads)")->required();
    c->command->add_option("--fuels", c->fuels, "Fuel-code raster on the same grid")->required();
    c->command->add_option("--fuel-table", c->table, "CSV table of the fuel codes (docs/import.md)")->required();
    c->command->add_option("--out", c->out, "Scene file to write; its maps go into a folder of the same name")->required();
    c->command->add_option("--cell-units", c->cellUnits,
                           "World units (map texels, fire cells) along one raster cell, 1 to " +
                               std::to_string(analysis::kMaxCellUnits) + " (default 1)")
        ->type_name("UINT");
    return c;
}

std::optional<int> RunImportCommand(const ImportCommand& c) {
    if (!c.command || !*c.command) return std::nullopt;
    analysis::ImportInput in;
    {
        int n = 0;
        // from_chars stops at the first character that does not fit, so the end must be checked
        // too: "4x" yields 4 and "1.5" yields 1, but both leave text over and are refused. A
        // number too large for int sets ec.
        auto [end, ec] = std::from_chars(c.cellUnits.data(), c.cellUnits.data() + c.cellUnits.size(), n);
        if (c.cellUnits.empty() || ec != std::errc() || end != c.cellUnits.data() + c.cellUnits.size() || n < 1 ||
            n > analysis::kMaxCellUnits) {
            std::cerr << "ember import: --cell-units: expected a whole number from 1 to " << analysis::kMaxCellUnits
                      << ", got \"" << c.cellUnits << "\"\n";
            return kExitUsage;
        }
        in.cellUnits = n;
    }
    const fs::path scenePath(c.out);
    if (scenePath.filename().empty() || scenePath.extension() != ".json") {
        std::cerr << "ember import: --out: expected a scene file name ending in .json, got \"" << c.out << "\"\n";
        return kExitUsage;
    }
    std::string error, tableText;
    // Reports a bad input file and yields the matching exit status, so that each read below can
    // fail in one line.
    auto fault = [&](const std::string& message) {
        std::cerr << message << "\n";
        return kExitBadFile;
    };
    if (!engine::ReadFile(c.table, tableText, error)) return fault(c.table + ": " + error);
    if (!analysis::ParseFuelTable(c.table, tableText, in.table, error)) return fault(error);
    if (!analysis::ReadRaster(c.dem, in.dem, error)) return fault(error);
    if (!analysis::ReadRaster(c.fuels, in.fuels, error)) return fault(error);
    const analysis::CrsInfo crs = analysis::DescribeCrs(in.dem.crs);
    // An elevation raster with no coordinate system at all is accepted; only one that names a
    // system GDAL cannot interpret is refused.
    if (!in.dem.crs.empty() && !crs.valid) return fault(c.dem + ": GDAL cannot read the raster's coordinate system");
    in.geographic = crs.geographic;
    in.metresPerMapUnit = crs.metresPerUnit;
    in.demFile = c.dem;
    in.fuelsFile = c.fuels;
    in.tableFile = c.table;
    // For --out maps/hill.json the scene is called "hill" and its maps folder is maps/hill, next
    // to the scene file.
    in.sceneName = scenePath.stem().string();
    in.mapFolder = scenePath.stem().string();
    analysis::ImportedLandscape land;
    if (!analysis::ImportLandscape(in, land, error)) return fault(error);

    const fs::path folder = scenePath.parent_path() / in.mapFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // An existing folder is no error for create_directories; the second test makes sure that the
    // path really is a folder and not a file of that name.
    if (ec || !fs::is_directory(folder)) {
        std::cerr << "ember import: cannot create output folder " << folder.string() << "\n";
        return kExitFailure;
    }
    // map.file is taken relative to the scene's folder, not to the maps folder created above.
    for (const analysis::GreyMap& map : land.maps)
        if (!analysis::WriteGreyPng((scenePath.parent_path() / map.file).string(), map.width, map.height, map.pixels,
                                    map.maxValue, error)) {
            std::cerr << "ember import: " << error << "\n";
            return kExitFailure;
        }
    // The scene goes last, so a failed map ends the command before a scene that refers to it is
    // written.
    if (!engine::WriteFileWhole(scenePath.string(), land.scene, error)) {
        std::cerr << "ember import: " << error << "\n";
        return kExitFailure;
    }
    std::cerr << "ember import: wrote " << scenePath.string() << " and its maps in " << folder.string() << " ("
              << land.side << " x " << land.side << " terrain, " << land.layerNames.size()
              << " layers, the fire at x " << analysis::FormatDecimal(land.ignitionX, 1) << ", z "
              << analysis::FormatDecimal(land.ignitionZ, 1) << ")\n";
    // Only a hint: the files are already written and the exit status stays kExitOk.
    if (!land.symmetric)
        std::cerr << "ember import: hint: the fire reads a cell's fuel transposed (the ground at z, x for the cell at x, z; "
                     "docs/fire-scene-guide.md), and this landscape's fuels are not symmetric about its diagonal, so "
                     "cells burn with the fuel of the mirrored place\n";
    return kExitOk;
}

}  // namespace ember
