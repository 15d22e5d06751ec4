// Grids whose rows are shared between copies and copied on first write: a copy reads the same
// values, a write through one copy reaches only that copy and copies only the band it lands
// in; terrains hand whole maps over without copying, and worlds loaded through one asset cache
// share the maps decoded once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/grid.h"
#include "engine/engine.h"
#include "engine/image/image.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"

namespace engine_test {
namespace {

using engine::Grid2;
using engine::Grid3;

/// A grid whose every value tells where it lies.
Grid2<int32_t> Numbered(int rows, int columns) {
    // Row r, column c holds r * 100000 + c, so values are distinct for up to 100000 columns. The
    // tallest grid here has 9000 rows and reaches 899900000, which fits an int32.
    Grid2<int32_t> g(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) g.At(r, c) = r * 100000 + c;
    return g;
}

// A shape chosen for how its rows fall into bands. With 4096 values a band, 1000 columns give 4
// rows a band, so 37 rows fill nine bands and leave one row in a tenth; 5000 columns exceed a
// band, so each row gets its own; 9000 rows of one value make bands of 4096, 4096 and 808.
struct ShapeCase {
    const char* what;
    int rows, columns;
};

// Bands hold 16 KiB of whole rows: 4096 int32 values.
const ShapeCase kShapes[] = {
    {"one band", 7, 9},
    {"a row a band", 5, 5000},
    {"several rows a band, the last band short", 37, 1000},
    {"a single column", 9000, 1},
};

TEST(SharedGridTest, AWriteReachesOnlyItsCopyAndCopiesOnlyItsBand) {
    for (const ShapeCase& s : kShapes) {
        SCOPED_TRACE(s.what);
        const Grid2<int32_t> original = Numbered(s.rows, s.columns);
        // First, middle and last row: for 37 rows these are 0, 18 and 36, which lie in bands 0, 4
        // and 9.
        for (const int row : {0, s.rows / 2, s.rows - 1}) {
            SCOPED_TRACE("row " + std::to_string(row));
            Grid2<int32_t> copy = original;
            // Copying alone must not separate any row, or the checks after the write would prove
            // nothing.
            for (int r = 0; r < s.rows; ++r) ASSERT_TRUE(copy.Rows().SameBand(original.Rows(), r));
            copy.At(row, s.columns - 1) = -1;
            EXPECT_EQ(original(row, s.columns - 1), row * 100000 + s.columns - 1) << "the original is unchanged";
            EXPECT_EQ(copy(row, s.columns - 1), -1);
            EXPECT_FALSE(copy == original);
            // With 4 rows a band, a write to row 18 lands in band 4, so rows 16 to 19 get storage
            // of their own and all others stay shared.
            const size_t band = size_t(row) / copy.Rows().RowsPerBand();
            for (int r = 0; r < s.rows; ++r) {
                const bool sameBand = size_t(r) / copy.Rows().RowsPerBand() == band;
                EXPECT_EQ(copy.Rows().SameBand(original.Rows(), r), !sameBand) << "row " << r;
                for (int c = 0; c < s.columns; ++c) {
                    if (r == row && c == s.columns - 1) continue;
                    ASSERT_EQ(copy(r, c), original(r, c)) << r << ", " << c;
                }
            }
            copy.At(row, 0) = -2;  // the band is its own now: written in place
            EXPECT_EQ(original(row, 0), row * 100000);
        }
    }
}

TEST(SharedGridTest, EqualityComparesValuesWhereverTheyLie) {
    const Grid2<int32_t> a = Numbered(37, 1000);
    Grid2<int32_t> b = Numbered(37, 1000);  // equal values in bands of its own
    EXPECT_TRUE(a == b);
    // The very last value, in the short last band, changes from 3600999 to 0, so a comparison that
    // stopped early would miss it.
    b.At(36, 999) = 0;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == Numbered(37, 999));
    EXPECT_FALSE(a == Numbered(36, 1000));
    // Rows without values have a length of zero; such grids must still compare and give an empty
    // Flat.
    EXPECT_TRUE(Grid2<int32_t>(3, 0) == Grid2<int32_t>(3, 0));
    EXPECT_TRUE(Grid2<int32_t>(3, 0).Flat().empty());
}

TEST(SharedGridTest, ThreeIndexGridsKeepTheirLayersInTheRow) {
    Grid3<float> g(3, 2000, 3, 0.f);  // 24 KiB rows: a row a band
    g.At(1, 1999, 2) = 5;
    const Grid3<float> copy = g;
    EXPECT_EQ(copy(1, 1999, 2), 5);
    // The layer varies fastest: column 1999, layer 2 is at 1999 * 3 + 2 = 5999, the last value of
    // a row of 6000. In Flat, row 1 starts 6000 values later, at index 11999 for the same cell.
    EXPECT_EQ(copy.Row(1)[1999 * 3 + 2], 5);
    EXPECT_EQ(copy.Flat()[(size_t(1) * 2000 + 1999) * 3 + 2], 5);
    Grid3<float> other = copy;
    other.At(1, 1999, 2) = 6;
    EXPECT_EQ(copy(1, 1999, 2), 5);
    EXPECT_TRUE(copy == g);
    // 2000 * 3 and 3000 * 2 both make 6000 values a row, so equality has to compare the sizes and
    // not only the rows.
    EXPECT_FALSE(Grid3<float>(3, 2000, 3) == Grid3<float>(3, 3000, 2)) << "same row length, other shape";
}

// Worlds of an ensemble run on threads of their own, each writing its copies of shared maps.
TEST(SharedGridTest, CopiesWrittenOnThreadsOfTheirOwnStayApart) {
    const Grid2<int32_t> original = Numbered(64, 1000);
    // All eight copies start on the original's bands. The vector isn't resized after this, so the
    // references the threads hold stay valid.
    std::vector<Grid2<int32_t>> copies(8, original);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < copies.size(); ++t)
        threads.emplace_back([&copies, t] {
            // Each thread writes only to its own copy; what the threads have in common is the
            // shared bands, which each copy must leave on its first write to them.
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 1000; ++c) copies[t].At(r, c) += int32_t(t);
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(original == Numbered(64, 1000));
    for (size_t t = 0; t < copies.size(); ++t)
        for (int r = 0; r < 64; ++r) ASSERT_EQ(copies[t](r, 999), r * 100000 + 999 + int32_t(t)) << "copy " << t;
}

// The fills give the tests known values: alphamap layer 0 is 1 and layer 1 is 0 everywhere, and
// detail layer 0 is 3.
const char* kTerrainScene = R"({"format": "ember-scene/1", "name": "maps", "objects": [
  {"name": "T", "components": [{"type": "Terrain", "size": [64, 10, 64],
    "heights": {"fill": 0.5, "resolution": 65},
    "alphamap": {"width": 64, "height": 64, "fill": [1, 0]},
    "detail": {"width": 64, "height": 64, "fill": [3, 0]}}]}]})";

// With a null cache the load decodes maps of its own. Failures are recorded without ending the
// test, and the world is returned in either case.
std::unique_ptr<engine::World> LoadMaps(const engine::TypeRegistry& registry, engine::AssetCache* cache) {
    auto world = std::make_unique<engine::World>(registry);
    engine::Value doc;
    std::string error;
    EXPECT_TRUE(engine::ParseJson(kTerrainScene, doc, error)) << error;
    EXPECT_TRUE(world->LoadSceneValue(doc, "maps.json", error, {.startUp = false, .assets = cache})) << error;
    return world;
}

// The registry is a member while the worlds are locals of the tests, so it outlives every world
// made with it. TerrainOf dereferences what it finds and needs a scene with a Terrain in it.
class SharedMapsTest : public testing::Test {
protected:
    SharedMapsTest() { engine::RegisterEngineTypes(registry); }
    static engine::Terrain& TerrainOf(engine::World& w) { return *w.FindObjectOfType<engine::Terrain>(true); }
    engine::TypeRegistry registry;
};

TEST_F(SharedMapsTest, WorldsLoadedThroughOneCacheShareTheMapsUntilOneWrites) {
    // Declared before the worlds, so it is destroyed after them.
    engine::ImageCache cache;
    auto a = LoadMaps(registry, &cache), b = LoadMaps(registry, &cache), alone = LoadMaps(registry, nullptr);
    engine::Terrain &ta = TerrainOf(*a), &tb = TerrainOf(*b), &tAlone = TerrainOf(*alone);
    EXPECT_TRUE(ta.Alphamap().Rows().SameBand(tb.Alphamap().Rows(), 0));
    EXPECT_TRUE(ta.Detail().layers[0].Rows().SameBand(tb.Detail().layers[0].Rows(), 63));
    // Heights are shared as one object, hence the comparison of addresses rather than of bands.
    EXPECT_EQ(&ta.Heights().Values(), &tb.Heights().Values());
    EXPECT_FALSE(ta.Alphamap().Rows().SameBand(tAlone.Alphamap().Rows(), 0)) << "without a cache every load decodes";
    EXPECT_TRUE(ta.Alphamap() == tAlone.Alphamap());

    engine::Grid2<int32_t> grass = ta.GetDetailLayer(0, 0, 64, 64, 0);
    grass.At(10, 20) = 0;
    // Writes the whole layer back at the origin, so only this world's terrain may change. The
    // checks below read 3 both from the other world and from a new load, which shows that the
    // cached map wasn't written either.
    ta.SetDetailLayer(0, 0, 0, grass);
    EXPECT_EQ(ta.Detail().layers[0](10, 20), 0);
    EXPECT_EQ(tb.Detail().layers[0](10, 20), 3) << "the other world keeps the decoded map";
    EXPECT_EQ(LoadMaps(registry, &cache)->FindObjectOfType<engine::Terrain>(true)->Detail().layers[0](10, 20), 3)
        << "and so does the next load";
}

// A fire manager captures whole maps and writes them back whole: those hand the rows over;
// other regions are copied value by value, as before.
TEST_F(SharedMapsTest, WholeMapsAreHandedOverAndRegionsCopied) {
    auto w = LoadMaps(registry, nullptr);
    engine::Terrain& t = TerrainOf(*w);
    const engine::Grid3<float> whole = t.GetAlphamaps(0, 0, 64, 64);
    EXPECT_TRUE(whole.Rows().SameBand(t.Alphamap().Rows(), 0));
    // The arguments are x, y, width and height, while the grid is indexed row first: 4 rows by 8
    // columns starting at row 62, column 60. So part(1, 3) is map cell (63, 63), the last one, and
    // row 2 or column 4 of the part would be 64, outside the map, where it reads 0.
    const engine::Grid3<float> part = t.GetAlphamaps(60, 62, 8, 4);
    ASSERT_EQ(part.Size0(), 4);
    ASSERT_EQ(part.Size1(), 8);
    EXPECT_EQ(part(1, 3, 0), 1) << "inside the map";
    EXPECT_EQ(part(2, 3, 0), 0) << "beyond the map's last row";
    EXPECT_EQ(part(1, 4, 0), 0) << "beyond the map's last column";

    engine::Grid3<float> burnt = whole;
    // burnt still shares its rows with whole at this point, so this first write has to separate
    // them.
    burnt.At(5, 6, 0) = 0;
    burnt.At(5, 6, 1) = 1;
    t.SetAlphamaps(0, 0, burnt);
    EXPECT_EQ(t.Alphamap()(5, 6, 1), 1);
    EXPECT_EQ(whole(5, 6, 1), 0) << "the first copy keeps its values";
    engine::Grid3<float> corner(1, 1, 2, 0.5f);
    // A one-cell region in the last corner. After the whole map was handed over, the terrain may
    // hold burnt's own rows, so this write must separate them first; burnt keeps the 1 it got from
    // the scene's fill.
    t.SetAlphamaps(63, 63, corner);
    EXPECT_EQ(t.Alphamap()(63, 63, 0), 0.5f);
    EXPECT_EQ(burnt(63, 63, 0), 1) << "a region written into the terrain leaves the map it came from";
}

}  // namespace
}  // namespace engine_test
