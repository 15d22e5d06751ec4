/*
 * Places a run's maps on the real-world map and turns them into rasters, text grids and fire
 * perimeters. A GeoFrame, taken from the world or read back from JSON, says where the landscape
 * lies; OutputGrid combines it with the texel map's layout into a MapGrid, the part of the map to
 * output and its position. GridRaster cuts that part out of a full map, and FormatAsciiGrid writes
 * the result as text. For perimeters, TraceCells turns a mask of cells into polygons in cell
 * corners, which FormatPerimeters converts to map coordinates with the same MapGrid. Maps and
 * masks count rows from the south, rasters from the north.
 */
#include "analysis/georeferenced.h"

#include <algorithm>
#include <cmath>

#include "analysis/text_format.h"
#include "engine/core/json_writer.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/terrain/georeference.h"

namespace analysis {

// Empty when the world has no georeference; OutputGrid then stays in world units.
std::optional<GeoFrame> FindGeoFrame(const engine::World& world) {
    const engine::Georeference* g = engine::Georeference::Find(world);
    if (!g) return std::nullopt;
    return GeoFrame{g->Crs(), g->OriginX(), g->OriginY(), g->UnitSize(), g->Columns(), g->Rows()};
}

// The keys must match those ParseGeoFrame looks up, as that function reads this text back.
std::string FormatGeoFrame(const GeoFrame& f) {
    std::string out;
    engine::JsonWriter w(out);
    w.BeginObject();
    w.Key("crs");
    w.String(f.crs);
    w.Key("originX");
    w.Double(f.originX);
    w.Key("originY");
    w.Double(f.originY);
    w.Key("unitSize");
    w.Double(f.unitSize);
    w.Key("columns");
    w.Int(f.columns);
    w.Key("rows");
    w.Int(f.rows);
    w.EndObject();
    return out + "\n";
}

// Fills out only after all the fields have been checked, so a failure leaves it unchanged.
bool ParseGeoFrame(const std::string& text, GeoFrame& out, std::string& error) {
    engine::Value v;
    if (!engine::ParseJson(text, v, error)) return false;
    const engine::Value* crs = v.Find("crs");
    const engine::Value* numbers[] = {v.Find("originX"), v.Find("originY"), v.Find("unitSize"), v.Find("columns"),
                                      v.Find("rows")};
    if (!v.IsObject() || !crs || !crs->IsString()) {
        error = "expected an object with crs, originX, originY, unitSize, columns and rows";
        return false;
    }
    for (const engine::Value* n : numbers)
        if (!n || !n->IsNumber()) {
            error = "expected an object with crs, originX, originY, unitSize, columns and rows";
            return false;
        }
    out.crs = crs->AsString();
    out.originX = numbers[0]->AsDouble();
    out.originY = numbers[1]->AsDouble();
    out.unitSize = numbers[2]->AsDouble();
    // Converting a double outside int's range is undefined, so the value is clamped first; 1e9
    // fits in an int.
    out.columns = int(std::clamp(numbers[3]->AsDouble(), 0.0, 1e9));
    out.rows = int(std::clamp(numbers[4]->AsDouble(), 0.0, 1e9));
    return true;
}

MapGrid OutputGrid(const std::optional<GeoFrame>& frame, int columns, int rows, double originX, double originZ,
                   double texelSize) {
    MapGrid g;
    g.columns = columns;
    g.rows = rows;
    g.west = originX;
    g.south = originZ;
    g.cellSize = texelSize;
    // Without a frame the whole map is kept in world coordinates. The size test also keeps the
    // divisions below from dividing by zero.
    if (!frame || !(texelSize > 0)) return g;
    // Texels from world 0 to the end of the landscape's data.
    g.firstColumn = std::clamp(int(std::lround(-originX / texelSize)), 0, columns);
    // Rounding absorbs small floating-point errors in the quotient. The clamp gives 0 for a map
    // that starts beyond world 0, and keeps the skipped rows within the map.
    g.firstRow = std::clamp(int(std::lround(-originZ / texelSize)), 0, rows);
    g.columns -= g.firstColumn;
    g.rows -= g.firstRow;
    // The frame's columns are one world unit wide, so dividing by the texel size gives texels. A
    // count of 0 sets no limit.
    if (frame->columns > 0) g.columns = std::min(g.columns, int(std::lround(frame->columns / texelSize)));
    if (frame->rows > 0) g.rows = std::min(g.rows, int(std::lround(frame->rows / texelSize)));
    // The position is worked out in world units from the first kept texel, then scaled by unitSize
    // and shifted by the frame's origin. Using the rounded firstColumn keeps the edge on a texel
    // boundary.
    g.west = frame->originX + (originX + g.firstColumn * texelSize) * frame->unitSize;
    g.south = frame->originY + (originZ + g.firstRow * texelSize) * frame->unitSize;
    g.cellSize = texelSize * frame->unitSize;
    g.crs = frame->crs;
    return g;
}

// values and missing cover the full map, mapColumns wide, not just the cropped grid; they are
// indexed by the same offset.
Raster GridRaster(const MapGrid& grid, const std::vector<double>& values, int mapColumns, double nodata,
                  const std::vector<bool>& missing) {
    Raster r;
    r.width = grid.columns;
    r.height = grid.rows;
    // The origin is the north-west corner and the row step is negative, as rasters run from the
    // top down.
    r.transform = {grid.west, grid.cellSize, 0, grid.south + grid.rows * grid.cellSize, 0, -grid.cellSize};
    r.crs = grid.crs;
    r.nodata = nodata;
    // A negative size would become a huge number as size_t, so it counts as 0.
    r.values.resize(size_t(std::max(0, grid.columns)) * size_t(std::max(0, grid.rows)));
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column) {
            const size_t from = size_t(row + grid.firstRow) * size_t(mapColumns) + size_t(column + grid.firstColumn);
            // Flips the rows: with 3 rows, grid row 0, the southernmost, lands in raster row 2.
            r.values[size_t(grid.rows - 1 - row) * size_t(grid.columns) + size_t(column)] =
                missing[from] ? nodata : values[from];
        }
    return r;
}

// The header has room for a single cell size, taken from the width, so the raster should have
// square cells, as GridRaster makes them.
std::string FormatAsciiGrid(const Raster& r, int decimals) {
    std::string t;
    t += "ncols         " + std::to_string(r.width) + "\n";
    t += "nrows         " + std::to_string(r.height) + "\n";
    t += "xllcorner     " + FormatDecimal(r.West(), 6) + "\n";
    t += "yllcorner     " + FormatDecimal(r.South(), 6) + "\n";
    t += "cellsize      " + FormatDecimal(r.CellWidth(), 6) + "\n";
    t += "NODATA_value  " + FormatDecimal(r.nodata.value_or(-9999), 6) + "\n";
    // Seven characters a cell is an estimate that saves reallocations; longer numbers still fit,
    // as the string grows.
    t.reserve(t.size() + r.values.size() * 7);
    for (int row = 0; row < r.height; ++row) {
        for (int column = 0; column < r.width; ++column) {
            if (column) t += ' ';
            t += FormatDecimal(r.At(row, column), decimals);
        }
        t += '\n';
    }
    return t;
}

// ---- perimeters ----

namespace {

// Directions of boundary edges: east, north, west, south.
constexpr int kStep[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

}  // namespace

// Works in three passes: number the side-connected groups of cells, mark their boundary edges,
// then follow the edges into closed rings. Corner (c, r) is the south-west corner of cell (c, r),
// so corners run to columns and rows inclusive. A polygon's outer ring comes first, its holes
// after it.
std::vector<CellPolygon> TraceCells(const std::vector<bool>& inside, int columns, int rows) {
    std::vector<CellPolygon> polygons;
    if (columns <= 0 || rows <= 0) return polygons;
    // Cells beyond the map count as outside, so a fire that reaches the border still gets a closed
    // boundary there.
    auto in = [&](int c, int r) {
        return c >= 0 && r >= 0 && c < columns && r < rows && inside[size_t(r) * size_t(columns) + size_t(c)];
    };
    // Cells joined along their sides, numbered in scan order: each is one polygon.
    std::vector<int> component(size_t(columns) * size_t(rows), -1);
    int components = 0;
    // An explicit stack, because recursion over a large burnt area could exhaust the call stack.
    std::vector<std::array<int, 2>> stack;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (!in(c, r) || component[size_t(r) * size_t(columns) + size_t(c)] >= 0) continue;
            stack.push_back({c, r});
            // A cell is numbered when it is pushed, not when popped, so no cell enters the stack
            // twice.
            component[size_t(r) * size_t(columns) + size_t(c)] = components;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                for (const auto& d : kStep) {
                    const int nx = x + d[0], ny = y + d[1];
                    if (in(nx, ny) && component[size_t(ny) * size_t(columns) + size_t(nx)] < 0) {
                        component[size_t(ny) * size_t(columns) + size_t(nx)] = components;
                        stack.push_back({nx, ny});
                    }
                }
            }
            ++components;
        }
    polygons.resize(size_t(components));

    // Boundary edges with the inside on their left, by start corner: bit d of edges[corner] is an
    // edge leaving it in direction d.
    const int cornerColumns = columns + 1;
    std::vector<uint8_t> edges(size_t(cornerColumns) * size_t(rows + 1), 0);
    auto corner = [&](int c, int r) { return size_t(r) * size_t(cornerColumns) + size_t(c); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (!in(c, r)) continue;
            // A lone cell (0, 0) gives east from (0, 0), north from (1, 0), west from (1, 1) and
            // south from (0, 1): a counterclockwise loop. A side shared by two inside cells gives
            // no edge.
            if (!in(c, r - 1)) edges[corner(c, r)] |= 1 << 0;
            if (!in(c + 1, r)) edges[corner(c + 1, r)] |= 1 << 1;
            if (!in(c, r + 1)) edges[corner(c + 1, r + 1)] |= 1 << 2;
            if (!in(c - 1, r)) edges[corner(c, r + 1)] |= 1 << 3;
        }
    // The inside cell on the left of an edge leaving corner (c, r) in direction d.
    auto leftCell = [&](int c, int r, int d) {
        // An edge going east has its cell above it, at (0, 0) from the corner; one going north has
        // it to the west, one going west to the south-west, and one going south below.
        const int offsets[4][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}};
        return component[size_t(r + offsets[d][1]) * size_t(columns) + size_t(c + offsets[d][0])];
    };
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
            while (edges[corner(c, r)]) {
                int d = 0;
                while (!(edges[corner(c, r)] & (1 << d))) ++d;
                // Edges are made only along inside cells, so the index is within the map and the
                // component is never -1.
                const int owner = leftCell(c, r, d);
                std::vector<std::array<int, 2>> corners;
                int x = c, y = r;
                long long area2 = 0;
                do {
                    corners.push_back({x, y});
                    // Each edge is cleared as it is walked, so it belongs to one ring and the
                    // search for remaining edges comes to an end.
                    edges[corner(x, y)] &= uint8_t(~(1 << d));
                    const int nx = x + kStep[d][0], ny = y + kStep[d][1];
                    // Sums twice the signed area: the lone cell gives 0 + 1 + 1 + 0 = 2. Outer
                    // rings run counterclockwise and come out positive, holes clockwise and
                    // negative.
                    area2 += (long long)x * ny - (long long)nx * y;
                    x = nx;
                    y = ny;
                    // Where two cells touch only at this corner, turn left: they stay apart,
                    // and every ring is a simple one.
                    const uint8_t out = edges[corner(x, y)];
                    int next = -1;
                    // Turns are tried as left (1), straight on (0) and right (3); going back (2)
                    // cannot occur on a boundary.
                    for (int turn : {1, 0, 3})
                        if (out & (1 << ((d + turn) % 4))) {
                            next = (d + turn) % 4;
                            break;
                        }
                    if (next < 0) break;  // back at the start: every boundary is closed
                    d = next;
                } while (x != c || y != r);
                // Keep the corners where the ring turns.
                std::vector<std::array<int, 2>> ring;
                const size_t n = corners.size();
                for (size_t i = 0; i < n; ++i) {
                    const auto& a = corners[(i + n - 1) % n];
                    const auto& b = corners[i];
                    const auto& e = corners[(i + 1) % n];
                    // The cross product of the edges before and after a corner is zero on a
                    // straight line. Two cells side by side have 6 corners, of which the 2 in the
                    // middle are dropped.
                    if ((b[0] - a[0]) * (e[1] - b[1]) != (b[1] - a[1]) * (e[0] - b[0])) ring.push_back(b);
                }
                // GeoJSON rings repeat their first point at the end, so a square has 5 points.
                ring.push_back(ring.front());
                auto& polygon = polygons[size_t(owner)].rings;
                // Holes may be found before or after the outer ring; inserting the outer one at
                // the front gives the order GeoJSON expects.
                if (area2 > 0) polygon.insert(polygon.begin(), std::move(ring));
                else polygon.push_back(std::move(ring));
            }
    return polygons;
}

// Writes one feature per perimeter. Corners must count from the grid's own first cell, so the
// traced mask has to be cropped like the grid, not the full map.
std::string FormatPerimeters(const MapGrid& grid, const std::vector<Perimeter>& perimeters, const std::string& crsName) {
    std::string t = "{\n\"type\": \"FeatureCollection\",\n";
    // Without a name the crs member is left out.
    if (!crsName.empty()) {
        t += "\"crs\": { \"type\": \"name\", \"properties\": { \"name\": ";
        engine::AppendJsonString(t, crsName);
        t += " } },\n";
    }
    t += "\"features\": [";
    for (size_t i = 0; i < perimeters.size(); ++i) {
        const Perimeter& p = perimeters[i];
        t += i ? ",\n" : "\n";
        t += "{ \"type\": \"Feature\", \"properties\": { \"time\": " + FormatDecimal(p.time, 4) +
             " }, \"geometry\": { \"type\": \"MultiPolygon\", \"coordinates\": [";
        for (size_t k = 0; k < p.polygons.size(); ++k) {
            t += k ? ", [" : " [";
            const auto& rings = p.polygons[k].rings;
            for (size_t j = 0; j < rings.size(); ++j) {
                t += j ? ", [" : "[";
                for (size_t n = 0; n < rings[j].size(); ++n) {
                    const auto& pt = rings[j][n];
                    t += n ? ", [" : "[";
                    // Corners are turned into map coordinates here: with west 500, south 1000 and
                    // cellSize 15, corner (2, 3) becomes 530, 1045.
                    t += FormatDecimal(grid.west + pt[0] * grid.cellSize, 6) + ", " +
                         FormatDecimal(grid.south + pt[1] * grid.cellSize, 6) + "]";
                }
                t += "]";
            }
            t += "]";
        }
        // A perimeter with no polygons still becomes a feature, with an empty coordinates array.
        t += p.polygons.empty() ? "] } }" : " ] } }";
    }
    t += "\n]\n}\n";
    return t;
}

}  // namespace analysis
