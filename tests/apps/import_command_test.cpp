// `ember import` on the small landscapes of scripts/make_test_rasters.py (GeoTIFF and ASCII grids;
// one with no-data cells, one not square, away from the origin and in a projected coordinate
// system), then runs and ensembles of the imported scenes: the GIS files read back with GDAL at
// the right place, perimeters around the burnt cells, and every fault of the import's inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "analysis/gdal/gdal_raster.h"
#include "ember_run.h"

namespace import_command_test {
namespace {

namespace fs = std::filesystem;
using ember_run::ReadText;

// Drives `ember import` as a separate process and follows its scene through the later commands.
// The fixture fills a temporary folder with sample rasters before a test body starts; Import turns
// an elevation and a fuel raster into land/scene.json, and validate, run and ensemble then read
// that file, so a test checks the import's status before going on. Results come back through Read
// as rasters or through Dump as JSON, and are compared with the corner, cell size and coordinate
// system of the input. Refused inputs take the opposite path: status, message, and no land folder
// left behind.
class ImportCommandTest : public ember_run::EmberRunTest {
protected:
    // A constructor cannot hold gtest's ASSERT macros, which return from the function, so a
    // failing script is recorded here and the test body still runs. The raster names and fuels.csv
    // used below come from this script, which gets "." as its target folder.
    ImportCommandTest() {
        const auto made = ember_run::Shell(dir, "python3 '" + ember_run::SourcePath("scripts/make_test_rasters.py") + "' .");
        EXPECT_EQ(made.status, 0) << made.err;
    }
    // The scene goes to land/scene.json whatever the inputs, which is why the fault tests can look
    // for the land folder alone. The status is left to the caller. Since extra stands before
    // table, a caller with its own table has to pass extra too, if only as an empty string.
    ember_run::Result Import(const std::string& dem, const std::string& fuels, const std::string& extra = "",
                             const std::string& table = "fuels.csv") const {
        return Ember("import --dem " + dem + " --fuels " + fuels + " --fuel-table " + table + " --out land/scene.json " +
                     extra);
    }
    // A failed read is a non-fatal failure, because a function that returns a value cannot use
    // ASSERT. The caller still gets a raster back, so tests that index cells assert its size
    // first.
    analysis::Raster Read(const std::string& file) const {
        analysis::Raster r;
        std::string error;
        EXPECT_TRUE(analysis::ReadRaster((dir / file).string(), r, error)) << error;
        return r;
    }
};

TEST_F(ImportCommandTest, ProjectedStripRunsAndItsArrivalMapLiesOnTheInputGrid) {
    const auto imported = Import("strip-dem.tif", "strip-fuels.tif");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.err.find("wrote land/scene.json"), std::string::npos) << imported.err;
    // The hint is due here because 48 x 24 cells padded to a square do not stay the same when rows
    // and columns are swapped.
    EXPECT_NE(imported.err.find("hint: the fire reads a cell's fuel transposed"), std::string::npos) << imported.err;
    ASSERT_EQ(Ember("validate land/scene.json").status, 0);

    // 48 x 24 cells pad to a 48-unit square; heights keep the true slope (3 m per 30 m cell
    // northwards plus 1 m per cell eastwards over a relief of 116 m: 116 / 30 units).
    const auto scene = Dump("land/scene.json");
    // Components are picked by position: terrain first, then georeference, then the fuel layers. A
    // change in the order in which the import writes them breaks these lookups.
    const auto& terrain = scene["objects"][0]["components"][0];
    EXPECT_EQ(terrain["size"][0], 48);
    // The relief follows from the slope: 23 steps north at 3 m give 69 m, 47 steps east at 1 m
    // give 47 m, together 116 m. One cell is one unit here, so dividing by the 30 m cell turns
    // metres into units.
    EXPECT_NEAR(terrain["size"][1].get<double>(), 116.0 / 30.0, 1e-5);
    const auto& geo = scene["objects"][0]["components"][1];
    EXPECT_EQ(geo["type"], "Georeference");
    // The origin is the south-west corner, while a raster's transform starts at the north-west
    // one: 4650000 - 24 * 30 = 4649280.
    EXPECT_EQ(geo["originX"], 500000);
    EXPECT_EQ(geo["originY"], 4649280);
    // Columns and rows keep the input's 48 x 24, not the padded square, so that outputs can be cut
    // back to the input grid.
    EXPECT_EQ(geo["columns"], 48);
    EXPECT_EQ(geo["rows"], 24);
    EXPECT_EQ(scene["objects"][0]["components"][2]["names"],
              nlohmann::json::parse(R"(["grass", "shrub", "burnt ground", "no data"])"));

    // Two perimeter times are asked for; the run adds one at its end, which makes the three
    // features checked below.
    const auto run = Ember("run land/scene.json --seconds 30 --perimeters-at 1,2 --out out --prefs prefs.sqlite");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "out/arrival.prj"));
    const std::string asc = ReadText(dir / "out/arrival.asc");
    // The comparison stops before the NODATA line, so it pins the grid's size, corner and cell
    // size but not the no-data value.
    EXPECT_EQ(asc.substr(0, asc.find("NODATA")),
              "ncols         48\nnrows         24\nxllcorner     500000\nyllcorner     4649280\ncellsize      30\n");

    const analysis::Raster arrival = Read("out/arrival.tif");
    ASSERT_EQ(arrival.width, 48);
    ASSERT_EQ(arrival.height, 24);
    // GDAL's order: west edge, cell width, row rotation, north edge, column rotation, cell height.
    // The height is negative because rows run from north to south.
    EXPECT_EQ(arrival.transform, (std::array<double, 6>{500000, 30, 0, 4650000, 0, -30}));
    EXPECT_EQ(analysis::DescribeCrs(arrival.crs).epsg, 32633);
    // The fire starts at the texel nearest the middle: world (23.5, 11.5), raster column 23 and
    // row 24 - 1 - 11 = 12 (north first); it is alight within the first second.
    ASSERT_TRUE(arrival.HasData(12, 23));
    // A small arrival time shows that this cell is the ignition itself and not one the fire
    // reached later.
    EXPECT_LT(arrival.At(12, 23), 1.0);
    size_t burnt = 0;
    for (int r = 0; r < arrival.height; ++r)
        for (int c = 0; c < arrival.width; ++c) burnt += arrival.HasData(r, c);
    // Without a fire of some size the perimeter comparison below would hold for nearly empty data
    // and prove little.
    EXPECT_GT(burnt, 100u);

    // The perimeters in map coordinates: every burnt cell's centre inside the last one.
    const auto perimeters = Dump("out/perimeters.geojson");
    EXPECT_EQ(perimeters["crs"]["properties"]["name"], "urn:ogc:def:crs:EPSG::32633");
    ASSERT_EQ(perimeters["features"].size(), 3u);
    EXPECT_EQ(perimeters["features"][0]["properties"]["time"], 1);
    EXPECT_EQ(perimeters["features"][2]["properties"]["time"].get<double>(), 30);
    const auto& last = perimeters["features"][2]["geometry"]["coordinates"];
    // Even-odd test: a ray towards larger x flips the answer at each edge it crosses, so a hole's
    // ring flips a point back to outside. For a square from 0 to 30 and the point (15, 15), the
    // left edge fails 15 < 0, the right edge passes 15 < 30, and the single flip means inside. The
    // loop stops one short of the ring's size because a GeoJSON ring repeats its first point at
    // the end.
    auto inside = [&](double x, double y) {
        bool in = false;
        for (const auto& polygon : last)
            for (const auto& ring : polygon)
                for (size_t i = 0; i + 1 < ring.size(); ++i) {
                    // An edge counts if its ends lie on different sides of y, with an end exactly
                    // at y taken as not above. A shared corner is therefore not counted twice, and
                    // a horizontal edge is skipped before the division by y1 - y0 could be by
                    // zero.
                    const double x0 = ring[i][0], y0 = ring[i][1], x1 = ring[i + 1][0], y1 = ring[i + 1][1];
                    if ((y0 > y) != (y1 > y) && x < x0 + (y - y0) * (x1 - x0) / (y1 - y0)) in = !in;
                }
        return in;
    };
    // Equality checks both directions: burnt centres lie inside and unburnt ones outside. Row 12,
    // column 23 has its centre at x = 500000 + 23.5 * 30 = 500705 and y = 4650000 - 12.5 * 30 =
    // 4649625.
    for (int r = 0; r < arrival.height; ++r)
        for (int c = 0; c < arrival.width; ++c)
            EXPECT_EQ(inside(500000 + (c + 0.5) * 30, 4650000 - (r + 0.5) * 30), arrival.HasData(r, c))
                << "row " << r << ", column " << c;
}

TEST_F(ImportCommandTest, EnsembleOfAnImportedSceneWritesItsBurnProbabilityOnTheMap) {
    ASSERT_EQ(Import("strip-dem.tif", "strip-fuels.tif").status, 0);
    const auto ran = Ember("ensemble land/scene.json --runs 4 --ignitions random:2 --seconds 10 --out ens --quiet");
    ASSERT_EQ(ran.status, 0) << ran.err;
    const analysis::Raster p = Read("ens/burn-probability.tif");
    EXPECT_EQ(p.width, 48);
    EXPECT_EQ(p.height, 24);
    EXPECT_EQ(p.transform, (std::array<double, 6>{500000, 30, 0, 4650000, 0, -30}));
    EXPECT_EQ(analysis::DescribeCrs(p.crs).epsg, 32633);
    // Starting from 0 keeps a negative no-data mark from becoming the maximum; a result above 0
    // then means that some cell burnt in at least one run.
    double highest = 0;
    for (double v : p.values) highest = std::max(highest, v);
    EXPECT_GT(highest, 0);
    EXPECT_LE(highest, 1);
    EXPECT_TRUE(fs::exists(dir / "ens/burn-probability.prj"));
    // The 70 characters are two lines of 17, one of 21 and the first 15 of the fourth, so the text
    // ends after the first digit of yllcorner. A change in the header's spacing moves this cut.
    EXPECT_EQ(ReadText(dir / "ens/burn-probability.asc").substr(0, 70),
              "ncols         48\nnrows         24\nxllcorner     500000\nyllcorner     4");

    // Shards carry the georeference to the merge.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Ember("ensemble land/scene.json --runs 4 --ignitions random:2 --seconds 10 --quiet --shard " +
                        std::to_string(i) + "/2 --out shard" + std::to_string(i))
                      .status,
                  0);
    // The merge is given the shard folders and no scene, so the corner, cell size and coordinate
    // system have to come out of the shards themselves.
    ASSERT_EQ(Ember("merge shard0 shard1 --out merged").status, 0);
    // Byte equality with the undivided ensemble also needs the same draws in both: no --seed is
    // passed, so the default seed must not vary between commands.
    EXPECT_EQ(ReadText(dir / "merged/burn-probability.asc"), ReadText(dir / "ens/burn-probability.asc"));
    EXPECT_EQ(ReadText(dir / "merged/burn-probability.prj"), ReadText(dir / "ens/burn-probability.prj"));
}

TEST_F(ImportCommandTest, NoDataCellsBecomeTheNonBurnableLayer) {
    const auto imported = Import("lake-dem.asc", "lake-fuels.asc");
    ASSERT_EQ(imported.status, 0) << imported.err;
    const auto run = Ember("run land/scene.json --seconds 30 --out out --prefs prefs.sqlite");
    ASSERT_EQ(run.status, 0) << run.err;
    const analysis::Raster arrival = Read("out/arrival.tif");
    // The width is asserted because the loops below index columns up to 16.
    ASSERT_EQ(arrival.width, 30);
    EXPECT_EQ(arrival.transform, (std::array<double, 6>{400000, 20, 0, 4500600, 0, -20}));
    // The lake covers rows and columns 12 to 17; the fuel lookup samples a cell's neighbourhood,
    // so its rim may burn from the shore, its inside never.
    for (int r = 13; r < 17; ++r)
        for (int c = 13; c < 17; ++c) EXPECT_FALSE(arrival.HasData(r, c)) << r << ", " << c;
    // The lake check would also pass if no fire had started, so some cells elsewhere must have
    // burnt.
    size_t burnt = 0;
    for (int r = 0; r < arrival.height; ++r)
        for (int c = 0; c < arrival.width; ++c) burnt += arrival.HasData(r, c);
    EXPECT_GT(burnt, 0u);
}

TEST_F(ImportCommandTest, SceneWithoutACoordinateSystemStillCarriesItsCornerAndCellSize) {
    // With 2 units to a cell, a unit of 5 m means a 10 m cell. The arrival raster follows the
    // units, not the cells: 64 texels of 5 m, and so a north edge at 64 * 5 = 320.
    ASSERT_EQ(Import("flat-dem.asc", "flat-fuels.asc", "--cell-units 2").status, 0);
    const auto scene = Dump("land/scene.json");
    EXPECT_EQ(scene["objects"][0]["components"][0]["size"][0], 64);
    EXPECT_EQ(scene["objects"][0]["components"][1]["unitSize"], 5);
    ASSERT_EQ(Ember("run land/scene.json --seconds 5 --out out --prefs prefs.sqlite").status, 0);
    const analysis::Raster arrival = Read("out/arrival.tif");
    EXPECT_EQ(arrival.width, 64);
    EXPECT_EQ(arrival.transform, (std::array<double, 6>{0, 5, 0, 320, 0, -5}));
    // A scene without a coordinate system must leave the .prj out, not write an empty one.
    EXPECT_FALSE(fs::exists(dir / "out/arrival.prj"));
}

const std::string kHeader =
    "code,name,m_flammable,m_isGroundBurnTexture,m_fuelLowerValue,m_fuelHigherValue,m_HPLowerValue,m_HPHigherValue,"
    "m_moisture,m_firePropagationSpeed,color\n";

struct FaultCase {
    // Becomes part of the gtest name, so it may hold letters, digits and underscores but no spaces
    // or hyphens.
    const char* name;
    std::string table;  ///< the fuel table's text; empty: the script's table
    const char* dem;
    const char* fuels;
    const char* extra;
    // 3 for a fault in an input file, 2 for a flag value that is refused.
    int status;
    // A part of the error text, not the whole of it.
    const char* message;
};

class ImportFaultTest : public ImportCommandTest, public testing::WithParamInterface<FaultCase> {};

// A case runs one import. Even the output folder must be absent afterwards, so the import has to
// finish its checks before it creates anything.
TEST_P(ImportFaultTest, ReportsTheFaultAndWritesNothing) {
    const FaultCase& c = GetParam();
    std::string table = "fuels.csv";
    if (!c.table.empty()) table = Write("bad.csv", c.table);
    const auto r = Import(c.dem, c.fuels, c.extra, table);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "land"));
}

// The order of the import's checks matters to some cases. The NothingBurnable table lists both
// codes of the flat landscape, 1 and 3, to get past the check for unlisted codes;
// CodesMissingFromTheTable lists just 2 and so stops there.
INSTANTIATE_TEST_SUITE_P(
    Faults, ImportFaultTest,
    testing::Values(
        FaultCase{"MissingColumn", "code,name,m_flammable\n1,grass,true\n", "flat-dem.asc", "flat-fuels.asc", "", 3,
                  "bad.csv: line 1: the header has no column m_isGroundBurnTexture"},
        FaultCase{"BadNumber", kHeader +
                               "1,grass,true,false,3,6,five,10,0.2,60,#7ab648\n",
                  "flat-dem.asc", "flat-fuels.asc", "", 3, "bad.csv: line 2, column 7 (m_HPLowerValue): expected a number, got \"five\""},
        FaultCase{"BadBoolean", kHeader + "1,grass,yes,false,3,6,5,10,0.2,60,#7ab648\n",
                  "flat-dem.asc", "flat-fuels.asc", "", 3, "bad.csv: line 2, column 3 (m_flammable): expected true or false"},
        FaultCase{"BadColour", kHeader + "1,grass,true,false,3,6,5,10,0.2,60,green\n",
                  "flat-dem.asc", "flat-fuels.asc", "", 3, "bad.csv: line 2, column 11 (color): expected a colour #rrggbb"},
        FaultCase{"RepeatedCode", kHeader + "1,grass,true,false,3,6,5,10,0.2,60,#7ab648\n1,again,true,false,3,6,5,10,0.2,60,#7ab648\n",
                  "flat-dem.asc", "flat-fuels.asc", "", 3, "bad.csv: line 3, column 1 (code): expected a code not listed before"},
        FaultCase{"ShortRow", kHeader + "1,grass,true\n",
                  "flat-dem.asc", "flat-fuels.asc", "", 3, "bad.csv: line 2: expected 11 fields, got 3"},
        FaultCase{"CodesMissingFromTheTable", kHeader + "2,shrub,true,false,3,6,5,10,0.2,60,#7ab648\n",
                  "flat-dem.asc", "flat-fuels.asc", "", 3, "uses codes the table does not list: 1, 3"},
        FaultCase{"NothingBurnable", kHeader + "1,grass,false,false,3,6,5,10,0.2,60,#7ab648\n3,rock,false,false,0,0,0,0,0,0,#808078\n",
                  "flat-dem.asc", "flat-fuels.asc", "", 3, "no cell of the landscape can burn"},
        FaultCase{"GridsDiffer", "", "flat-dem.asc", "lake-fuels.asc", "", 3, "does not lie on the elevation raster's grid"},
        FaultCase{"NotARaster", "", "fuels.csv", "flat-fuels.asc", "", 3, "fuels.csv: cannot read the raster"},
        FaultCase{"MissingRaster", "", "nope.tif", "flat-fuels.asc", "", 3, "nope.tif: cannot read the raster"},
        FaultCase{"CellUnitsZero", "", "flat-dem.asc", "flat-fuels.asc", "--cell-units 0", 2,
                  "--cell-units: expected a whole number from 1 to 16"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

/// An ESRI ASCII grid of one value (10 m cells from the origin), with optional header lines.
std::string AsciiGrid(int columns, int rows, const std::string& value, const std::string& extraHeader = "") {
    std::string t = "ncols " + std::to_string(columns) + "\nnrows " + std::to_string(rows) +
                    "\nxllcorner 0\nyllcorner 0\ncellsize 10\n" + extraHeader;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The space goes between values and not before the first: two columns of 5 give the
            // line "5 5".
            if (c) t += ' ';
            t += value;
        }
        t += '\n';
    }
    return t;
}

// Both grids hold a single fuel, so any asymmetry can come from the padding alone. The second
// import writes over the scene of the first.
TEST_F(ImportCommandTest, HintsAtTheTransposedFuelLookupOnlyWhenItMatters) {
    Write("even-dem.asc", AsciiGrid(8, 8, "5"));
    Write("even-fuels.asc", AsciiGrid(8, 8, "1"));
    const auto even = Import("even-dem.asc", "even-fuels.asc");
    ASSERT_EQ(even.status, 0) << even.err;
    EXPECT_EQ(even.err.find("hint:"), std::string::npos) << even.err;
    // 8 x 4 cells pad to 8 x 8: the padding lies north only, so the fuels are not symmetric.
    Write("wide-dem.asc", AsciiGrid(8, 4, "5"));
    Write("wide-fuels.asc", AsciiGrid(8, 4, "1"));
    const auto wide = Import("wide-dem.asc", "wide-fuels.asc");
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_NE(wide.err.find("hint: the fire reads a cell's fuel transposed"), std::string::npos) << wide.err;
}

TEST_F(ImportCommandTest, RefusesRastersItCannotPlaceOrHold) {
    struct Case {
        // Also the prefix of the case's file names, which keeps the cases apart in their shared
        // folder.
        const char* name;
        std::string dem, fuels, prj, extra;
        int status;
        const char* message;
    };
    // The size limit applies to units, not cells: 300 cells * 16 units = 4800, above 4096.
    const Case cases[] = {
        {"degrees", AsciiGrid(8, 8, "5"), AsciiGrid(8, 8, "1"),
         R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])",
         "", 3, "geographic coordinate system"},
        {"fraction", AsciiGrid(8, 8, "5"), AsciiGrid(8, 8, "1.5"), "", "", 3, "is not a whole number"},
        {"too-large", AsciiGrid(300, 300, "5"), AsciiGrid(300, 300, "1"), "", "--cell-units 16", 3,
         "at most 4096 are supported"},
    };
    for (const Case& c : cases) {
        const std::string dem = std::string(c.name) + "-dem.asc", fuels = std::string(c.name) + "-fuels.asc";
        Write(dem, c.dem);
        Write(fuels, c.fuels);
        // GDAL takes the coordinate system of an ASCII grid from a .prj file with the same base
        // name, so the name has to match the elevation file's.
        if (!c.prj.empty()) Write(std::string(c.name) + "-dem.prj", c.prj);
        const auto r = Import(dem, fuels, c.extra);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // The folder is shared by the cases, so a land folder left by one would fail the later
        // ones as well.
        EXPECT_FALSE(fs::exists(dir / "land")) << c.name;
    }
}

}  // namespace
}  // namespace import_command_test

