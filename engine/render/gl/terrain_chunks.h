#pragma once
// The terrain surface in square chunks, each with triangles at several levels of detail, so
// that a frame draws only the chunks in view, far ones coarser. On a software renderer the
// terrain's triangles cost as much as its pixels: small far-away triangles shade whole pixel
// blocks for a few pixels each.
//
// One vertex buffer holds every sample of the surface, then the same samples again lowered by
// SkirtDepth: chunk edges inside the terrain hang a skirt down to them, which hides the cracks
// where a coarse chunk meets a finer neighbour. The terrain's outer edges have none. Plain
// data, so tests can check it without a GL context.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gl/meshes.h"

namespace engine::gl {

struct TerrainChunks {
    static constexpr int kLevels = 4;       ///< steps of 1, 2, 4 and 8 samples
    static constexpr int kChunkCells = 32;  ///< samples between chunk edges (the last chunk may be smaller)

    struct Range {
        uint32_t first = 0;  ///< first index
        uint32_t count = 0;  ///< indices
    };
    struct Chunk {
        Vec3 min, max;  ///< bounds in the terrain's space, skirts included
        std::array<Range, kLevels> levels;
    };

    Mesh mesh;  ///< vertices and the indices of every chunk at every level, chunk by chunk
    std::vector<Chunk> chunks;
    int side = 0;           ///< samples along each side
    float cellSize = 0;     ///< the larger of the distances between samples along x and z
    float skirtDepth = 0;   ///< how far the skirts hang below the surface
};

/// Chunks of the terrain's surface (MakeTerrainMesh's samples: at most maxSide a side).
TerrainChunks MakeTerrainChunks(const Terrain& terrain, int maxSide);

/// What to draw of the chunks for one view.
struct TerrainView {
    std::array<float, 16> viewProj{};  ///< column-major, from the terrain's space to clip space
    Vec3 eye;                          ///< in the terrain's space
    float focalPixels = 0;             ///< viewport height / 2 / tan(vertical fov / 2)
    /// A chunk is drawn at the coarsest level whose cells stay at most this many pixels across
    /// at the chunk's nearest point.
    float maxCellPixels = 20;
};

/// Index ranges of the chunks in view, nearest first (so that nearer hills hide farther ones
/// before those are shaded).
std::vector<TerrainChunks::Range> VisibleRanges(const TerrainChunks& chunks, const TerrainView& view);

}  // namespace engine::gl
