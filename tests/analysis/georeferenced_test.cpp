// Perimeters traced around known shapes of cells, and output grids cut to a landscape's data and
// placed in its map coordinates.
#include "analysis/georeferenced.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace georeferenced_test {
namespace {

using analysis::CellPolygon;
using Ring = std::vector<std::array<int, 2>>;

/// Cells from a picture, top line northmost: '#' inside.
struct Mask {
    int columns = 0, rows = 0;
    std::vector<bool> inside;
    // The picture needs at least one line, and all lines must be as long as the first. Rows are
    // flipped on reading: for "#." above ".#", row 0 is ".#", so the inside cells are indices 1
    // and 2.
    explicit Mask(const std::vector<std::string>& lines) {
        rows = int(lines.size());
        columns = int(lines[0].size());
        inside.resize(size_t(columns * rows));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) inside[size_t(r * columns + c)] = lines[size_t(rows - 1 - r)][size_t(c)] == '#';
    }
};

// The shoelace sum gives a positive result for a counter-clockwise ring and a negative one for a
// clockwise ring. It does not join the last point to the first, so the ring must be closed. A unit
// square gives 2, and doubling keeps the sum in whole numbers.
long long TwiceArea(const Ring& ring) {
    long long a = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) a += (long long)ring[i][0] * ring[i + 1][1] - (long long)ring[i + 1][0] * ring[i][1];
    return a;
}

/// Even-odd point-in-ring test for a point that lies on no edge.
bool InRing(const Ring& ring, double x, double y) {
    bool in = false;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const double x0 = ring[i][0], y0 = ring[i][1], x1 = ring[i + 1][0], y1 = ring[i + 1][1];
        // Counts the edges crossed by a line running from the point to the right. The first test
        // also drops horizontal edges, so y1 - y0 is never zero in the division.
        if ((y0 > y) != (y1 > y) && x < x0 + (y - y0) * (x1 - x0) / (y1 - y0)) in = !in;
    }
    return in;
}

bool InPolygons(const std::vector<CellPolygon>& polygons, double x, double y) {
    for (const CellPolygon& p : polygons) {
        if (!InRing(p.rings[0], x, y)) continue;
        bool inHole = false;
        for (size_t h = 1; h < p.rings.size(); ++h) inHole = inHole || InRing(p.rings[h], x, y);
        // A point in a hole is not refused at once, because another polygon, such as an island in
        // that hole, may still contain it.
        if (!inHole) return true;
    }
    return false;
}

struct ShapeCase {
    const char* name;
    std::vector<std::string> picture;
    size_t polygons;
    std::vector<size_t> ringsPerPolygon;
};

class TraceCellsTest : public testing::TestWithParam<ShapeCase> {};

// The rings are checked in two ways that do not depend on each other: by their signed area and by
// testing the centre of every cell.
TEST_P(TraceCellsTest, EnclosesExactlyTheInsideCells) {
    const ShapeCase& c = GetParam();
    const Mask m(c.picture);
    const auto polygons = analysis::TraceCells(m.inside, m.columns, m.rows);
    // This must stop the test on a mismatch, since the loop below uses the polygon index to read
    // ringsPerPolygon.
    ASSERT_EQ(polygons.size(), c.polygons);
    long long area2 = 0;
    for (size_t i = 0; i < polygons.size(); ++i) {
        ASSERT_EQ(polygons[i].rings.size(), c.ringsPerPolygon[i]) << "polygon " << i;
        for (size_t j = 0; j < polygons[i].rings.size(); ++j) {
            const Ring& ring = polygons[i].rings[j];
            // The smallest ring is a rectangle: four corners and the first one repeated.
            ASSERT_GE(ring.size(), 5u);
            EXPECT_EQ(ring.front(), ring.back());
            // Outer rings counter-clockwise, holes clockwise.
            EXPECT_EQ(TwiceArea(ring) > 0, j == 0) << "polygon " << i << " ring " << j;
            // Holes count negative, so the sum is the net area. For RingWithHole it is 50 - 2 =
            // 48, twice its 24 cells.
            area2 += TwiceArea(ring);
        }
    }
    long long cells = 0;
    for (bool b : m.inside) cells += b;
    EXPECT_EQ(area2, 2 * cells);
    // Ring corners lie on whole numbers, so a centre at .5 is never on an edge, as InRing
    // requires.
    for (int r = 0; r < m.rows; ++r)
        for (int col = 0; col < m.columns; ++col)
            EXPECT_EQ(InPolygons(polygons, col + 0.5, r + 0.5), bool(m.inside[size_t(r * m.columns + col)]))
                << "cell " << col << ", " << r;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TraceCellsTest,
    testing::Values(ShapeCase{"Square", {"....", ".##.", ".##.", "...."}, 1, {1}},
                    ShapeCase{"FullGrid", {"###", "###"}, 1, {1}},
                    ShapeCase{"RingWithHole", {"#####", "#####", "##.##", "#####", "#####"}, 1, {2}},
                    ShapeCase{"DiagonalCellsStayApart", {"#.", ".#"}, 2, {1, 1}},
                    ShapeCase{"HoleTouchingTheOutsideAtACorner", {"###.", "#.##", "####"}, 1, {2}},
                    ShapeCase{"LShapeAndIsland", {"#...#", "#....", "###.."}, 2, {1, 1}},
                    ShapeCase{"Nothing", {"...", "..."}, 0, {}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Points along a straight side, such as (1, 0), must be left out. The exact comparison also fixes
// the starting corner and the direction.
TEST(TraceCellsTest, KeepsOnlyTheCornersWhereTheRingTurns) {
    const Mask m({"###", "###"});
    const auto polygons = analysis::TraceCells(m.inside, m.columns, m.rows);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].rings[0], (Ring{{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}));
}

TEST(OutputGridTest, CutsToTheDataAndPlacesItOnTheMap) {
    const analysis::GeoFrame frame{"", 500000, 4649280, 30, 48, 24};
    // The map has 48 rows but the frame's data only 24, so the northern half is cut. The cell size
    // is the frame's 30 units.
    const analysis::MapGrid g = analysis::OutputGrid(frame, 48, 48, 0, 0, 1);
    EXPECT_EQ(g.columns, 48);
    EXPECT_EQ(g.rows, 24);
    EXPECT_DOUBLE_EQ(g.west, 500000);
    EXPECT_DOUBLE_EQ(g.south, 4649280);
    EXPECT_DOUBLE_EQ(g.cellSize, 30);

    // Values [row south first] of a 4 x 4 map cut to 4 x 2, written north first.
    std::vector<double> values(16);
    // Every value is its own index, so the output shows where each number came from.
    for (int i = 0; i < 16; ++i) values[size_t(i)] = i;
    std::vector<bool> missing(16);
    missing[1] = true;
    const analysis::MapGrid small = analysis::OutputGrid(analysis::GeoFrame{"", 10, 20, 5, 4, 2}, 4, 4, 0, 0, 1);
    const analysis::Raster r = analysis::GridRaster(small, values, 4, -9999, missing);
    ASSERT_EQ(r.height, 2);
    // Row 1, with 4 to 7, comes first and row 0 last. Rows 2 and 3 are cut, and the missing index
    // 1 becomes -9999.
    EXPECT_EQ(r.values, (std::vector<double>{4, 5, 6, 7, 0, -9999, 2, 3}));
    // The raster is anchored at its north edge: 20 + 2 rows of 5 = 30. The text below goes back to
    // the south edge, 20.
    EXPECT_DOUBLE_EQ(r.transform[3], 30);
    EXPECT_EQ(analysis::FormatAsciiGrid(r, 4),
              "ncols         4\nnrows         2\nxllcorner     10\nyllcorner     20\ncellsize      5\n"
              "NODATA_value  -9999\n4 5 6 7\n0 -9999 2 3\n");
}

TEST(OutputGridTest, WithoutAFrameStaysInWorldUnits) {
    const analysis::MapGrid g = analysis::OutputGrid(std::nullopt, 64, 32, 0, 0, 2);
    EXPECT_EQ(g.columns, 64);
    EXPECT_EQ(g.rows, 32);
    EXPECT_DOUBLE_EQ(g.cellSize, 2);
    EXPECT_TRUE(g.crs.empty());
}

// The quotes in the crs text must survive the trip through JSON, and the fractions .25 and .5 are
// exact in binary, so plain equality holds.
TEST(GeoFrameTest, ReadsBackWhatItWrites) {
    const analysis::GeoFrame f{"PROJCRS[\"x\"]", 500000.25, 4649280.5, 30, 48, 24};
    analysis::GeoFrame back;
    std::string error;
    ASSERT_TRUE(analysis::ParseGeoFrame(analysis::FormatGeoFrame(f), back, error)) << error;
    EXPECT_EQ(back, f);
    EXPECT_FALSE(analysis::ParseGeoFrame("{\"crs\": 3}", back, error));
}

}  // namespace
}  // namespace georeferenced_test
