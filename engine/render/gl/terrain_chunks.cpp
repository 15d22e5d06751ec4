/*
 * Cuts a terrain's height grid into chunks and builds triangle indices for each at several levels
 * of detail, then picks per frame what to draw. MakeTerrainChunks puts the levels into one shared
 * mesh, where a chunk only records an index range per level. VisibleRanges later reads those
 * ranges, the chunk boxes and the cell size without touching the mesh. Neighbouring chunks may get
 * different levels, so vertical skirts hang from their shared edges to hide the cracks.
 */
#include "engine/render/gl/terrain_chunks.h"

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {

/// Chunk edges along one side: 0, kChunkCells, 2 kChunkCells, ..., side - 1.
std::vector<int> ChunkEdges(int side) {
    // Needs side >= 2. The last chunk may be narrower than the others; when side - 1 is a multiple
    // of kChunkCells the loop stops short of it, so the final edge isn't added twice.
    std::vector<int> edges;
    for (int e = 0; e < side - 1; e += TerrainChunks::kChunkCells) edges.push_back(e);
    edges.push_back(side - 1);
    return edges;
}

/// Samples from a to b at a step, b always included.
std::vector<int> Samples(int a, int b, int step) {
    // The last interval shrinks when the step doesn't divide the length: 0 to 10 at step 4 gives
    // 0, 4, 8, 10. Keeping b makes chunks meet at the same corners whatever their levels.
    std::vector<int> s;
    for (int k = a; k < b; k += step) s.push_back(k);
    s.push_back(b);
    return s;
}

}  // namespace

TerrainChunks MakeTerrainChunks(const Terrain& terrain, int maxSide) {
    TerrainChunks out;
    Mesh surface = MakeTerrainMesh(terrain, maxSide);
    const int side = int(std::lround(std::sqrt(double(surface.vertices.size()))));
    // Everything below indexes the vertices as a square, row by row. An empty, single-vertex or
    // non-square mesh returns no chunks and a side that was never set here.
    if (side < 2 || size_t(side) * size_t(side) != surface.vertices.size()) return out;
    out.side = side;
    const auto at = [&](int row, int col) { return uint32_t(row * side + col); };
    const auto y = [&](int row, int col) { return surface.vertices[at(row, col)].position.y; };
    const MeshVertex& last = surface.vertices.back();
    // The last vertex's coordinates serve as the grid's extent, so this relies on the mesh
    // starting at the origin. The longer axis wins, which makes the choice of level err towards
    // finer.
    out.cellSize = std::max(last.position.x, last.position.z) / float(side - 1);

    const std::vector<int> edges = ChunkEdges(side);
    // How far a coarse chunk's edge can stray from its finer neighbour's: the largest gap
    // between a sample on an inner chunk edge and the line between the coarse samples around it.
    float gap = 0;
    for (size_t e = 1; e + 1 < edges.size(); ++e)
        for (int level = 1; level < TerrainChunks::kLevels; ++level)
            for (size_t c = 0; c + 1 < edges.size(); ++c) {
                const std::vector<int> coarse = Samples(edges[c], edges[c + 1], 1 << level);
                for (size_t k = 0; k + 1 < coarse.size(); ++k)
                    for (int j = coarse[k] + 1; j < coarse[k + 1]; ++j) {
                        // Divides by the actual interval, which may be the short last one: between
                        // samples 8 and 10, j = 9 gives t = 0.5.
                        const float t = float(j - coarse[k]) / float(coarse[k + 1] - coarse[k]);
                        // Along a row edge (columns vary) and along a column edge (rows vary).
                        const int line = edges[e];
                        gap = std::max(gap, std::fabs(y(line, j) - (y(line, coarse[k]) * (1 - t) + y(line, coarse[k + 1]) * t)));
                        gap = std::max(gap, std::fabs(y(j, line) - (y(coarse[k], line) * (1 - t) + y(coarse[k + 1], line) * t)));
                    }
            }
    // The extra twentieth of a cell keeps skirts from having zero height where the ground is flat
    // and gap is 0.
    out.skirtDepth = gap + 0.05f * out.cellSize;

    out.mesh.vertices = surface.vertices;
    out.mesh.vertices.reserve(surface.vertices.size() * 2);
    // The second half repeats the vertices in the same order, lowered by the skirt depth, so
    // lowered() only has to add the vertex count. Keeping the normals gives a skirt the same
    // normals as the edge above it.
    for (const MeshVertex& v : surface.vertices)
        out.mesh.vertices.push_back({v.position - Vec3{0, out.skirtDepth, 0}, v.normal});
    const auto lowered = [&](uint32_t i) { return i + uint32_t(surface.vertices.size()); };

    std::vector<uint32_t>& idx = out.mesh.indices;
    for (size_t cr = 0; cr + 1 < edges.size(); ++cr)
        for (size_t cc = 0; cc + 1 < edges.size(); ++cc) {
            const int r0 = edges[cr], r1 = edges[cr + 1], c0 = edges[cc], c1 = edges[cc + 1];
            TerrainChunks::Chunk chunk;
            chunk.min = {1e30f, 1e30f, 1e30f};
            chunk.max = {-1e30f, -1e30f, -1e30f};
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const Vec3 p = surface.vertices[at(r, c)].position;
                    // The box covers the full-detail samples, of which coarser levels use a
                    // subset, so one box fits every level. Its floor includes the skirts, which
                    // would otherwise be culled while still in view.
                    chunk.min = {std::min(chunk.min.x, p.x), std::min(chunk.min.y, p.y - out.skirtDepth), std::min(chunk.min.z, p.z)};
                    chunk.max = {std::max(chunk.max.x, p.x), std::max(chunk.max.y, p.y), std::max(chunk.max.z, p.z)};
                }
            for (int level = 0; level < TerrainChunks::kLevels; ++level) {
                const int step = 1 << level;
                const std::vector<int> rows = Samples(r0, r1, step), cols = Samples(c0, c1, step);
                TerrainChunks::Range& range = chunk.levels[size_t(level)];
                range.first = uint32_t(idx.size());
                for (size_t i = 0; i + 1 < rows.size(); ++i)
                    for (size_t j = 0; j + 1 < cols.size(); ++j) {
                        const uint32_t a = at(rows[i], cols[j]), b = at(rows[i + 1], cols[j]);
                        const uint32_t a1 = at(rows[i], cols[j + 1]), b1 = at(rows[i + 1], cols[j + 1]);
                        // Two triangles split the cell along the b to a1 diagonal, both wound the
                        // same way.
                        idx.insert(idx.end(), {a, b, a1, a1, b, b1});
                    }
                // Skirts on the edges shared with another chunk.
                auto skirt = [&](uint32_t p, uint32_t q) {
                    idx.insert(idx.end(), {p, q, lowered(p), q, lowered(q), lowered(p)});
                };
                for (size_t j = 0; j + 1 < cols.size(); ++j) {
                    // Walks this level's own samples, so the skirt's top follows the edge exactly
                    // as drawn. The terrain's outer border has no neighbour and gets none.
                    if (r0 > 0) skirt(at(r0, cols[j]), at(r0, cols[j + 1]));
                    if (r1 < side - 1) skirt(at(r1, cols[j]), at(r1, cols[j + 1]));
                }
                for (size_t i = 0; i + 1 < rows.size(); ++i) {
                    if (c0 > 0) skirt(at(rows[i], c0), at(rows[i + 1], c0));
                    if (c1 < side - 1) skirt(at(rows[i], c1), at(rows[i + 1], c1));
                }
                // Surface and skirts lie back to back in the index list, so a single range covers
                // both.
                range.count = uint32_t(idx.size()) - range.first;
            }
            out.chunks.push_back(chunk);
        }
    return out;
}

std::vector<TerrainChunks::Range> VisibleRanges(const TerrainChunks& chunks, const TerrainView& view) {
    const std::array<float, 16>& m = view.viewProj;
    struct Pick {
        float distance;
        TerrainChunks::Range range;
    };
    std::vector<Pick> picks;
    for (const TerrainChunks::Chunk& c : chunks.chunks) {
        // Outside the view when every corner lies beyond the same clip plane.
        int outside[6] = {};
        for (int k = 0; k < 8; ++k) {
            const float x = (k & 1) ? c.max.x : c.min.x, y = (k & 2) ? c.max.y : c.min.y, z = (k & 4) ? c.max.z : c.min.z;
            float clip[4];
            // The matrix is stored column by column, hence the stride of 4 between the terms of a
            // row.
            for (int row = 0; row < 4; ++row) clip[row] = m[size_t(row)] * x + m[size_t(4 + row)] * y + m[size_t(8 + row)] * z + m[size_t(12 + row)];
            const float w = clip[3];
            outside[0] += clip[0] < -w;
            outside[1] += clip[0] > w;
            outside[2] += clip[1] < -w;
            outside[3] += clip[1] > w;
            outside[4] += clip[2] < -w;
            outside[5] += clip[2] > w;
        }
        // Errs on the side of drawing: a box beyond the frustum's corner, but not wholly behind
        // any single plane, is kept.
        if (std::any_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; })) continue;
        // Clamping the eye to the box gives its closest point; with the eye inside, the distance
        // is 0 and the finest level is normally chosen.
        const Vec3 nearest{std::clamp(view.eye.x, c.min.x, c.max.x), std::clamp(view.eye.y, c.min.y, c.max.y),
                           std::clamp(view.eye.z, c.min.z, c.max.z)};
        const float d = (view.eye - nearest).Magnitude();
        int level = 0;
        // Moves to the next level, whose cells are 2 << level base cells wide, while such a cell
        // spans at most maxCellPixels on screen. Multiplying by d avoids dividing by zero. With
        // cellSize 1, focalPixels 1000, maxCellPixels 10 and d 450, 2000 and 4000 pass against
        // 4500 but 8000 fails: level 2, if kLevels allows it.
        while (level + 1 < TerrainChunks::kLevels &&
               chunks.cellSize * float(2 << level) * view.focalPixels <= view.maxCellPixels * d)
            ++level;
        picks.push_back({d, c.levels[size_t(level)]});
    }
    // Nearest first lets the depth test reject hidden ground behind. Chunks at equal distance keep
    // their grid order.
    std::stable_sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.distance < b.distance; });
    std::vector<TerrainChunks::Range> out;
    out.reserve(picks.size());
    for (const Pick& p : picks) out.push_back(p.range);
    return out;
}

}  // namespace engine::gl
