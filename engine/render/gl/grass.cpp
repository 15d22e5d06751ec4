#include "engine/render/gl/grass.h"

#include <algorithm>
#include <cmath>

#include "engine/terrain/terrain.h"

namespace engine::gl {

namespace {

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Murmur-style finalisers over the four keys: stable across platforms and runs.
    uint32_t h = 0x9e3779b9u;
    for (uint32_t k : {a, b, c, d}) {
        k *= 0xcc9e2d51u;
        k = (k << 15) | (k >> 17);
        k *= 0x1b873593u;
        h ^= k;
        h = ((h << 13) | (h >> 19)) * 5 + 0xe6546b64u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

float Unit(uint32_t h) { return float(h >> 8) * (1.f / 16777216.f); }  ///< [0, 1)

/// Share of a texel's blades kept at distance d of the centre: all of them within a third of
/// the radius, then fewer, down to a quarter at the radius, where a blade is a pixel or less.
float KeptAt(float d, float radius) {
    const float inner = radius / 3;
    return d <= inner ? 1.f : 1.f - 0.75f * std::min((d - inner) / (radius - inner), 1.f);
}

/// Calls visit(layer, row, column, blades, cell x, cell z, share kept) for every texel of the
/// region with blades.
template <class Visit>
void ForEachTexel(const Terrain& t, Vec3 centre, float radius, Visit visit) {
    const TerrainDetail& d = t.Detail();
    // The map spans the whole terrain, as the ground's grass tint does.
    if (d.width < 1 || d.height < 1) return;
    const Vec3 size = t.Size(), corner = t.Position();
    const float cellX = size.x / float(d.width), cellZ = size.z / float(d.height);
    if (!(cellX > 0) || !(cellZ > 0) || !(radius > 0)) return;
    const float area = cellX * cellZ;
    // The texels that can lie within the radius, clamped to the map.
    const float lx = centre.x - corner.x, lz = centre.z - corner.z;
    const int c0 = std::max(0, int(std::floor((lx - radius) / cellX))), c1 = std::min(d.width - 1, int(std::floor((lx + radius) / cellX)));
    const int r0 = std::max(0, int(std::floor((lz - radius) / cellZ))), r1 = std::min(d.height - 1, int(std::floor((lz + radius) / cellZ)));
    for (size_t layer = 0; layer < d.layers.size(); ++layer) {
        const Grid2<int32_t>& g = d.layers[layer];
        if (g.Size0() != d.height || g.Size1() != d.width) continue;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const int32_t density = std::min(g(r, c), kMaxGrassDensity);
                if (density <= 0) continue;
                const float dx = (float(c) + 0.5f) * cellX - lx, dz = (float(r) + 0.5f) * cellZ - lz;
                const float d2 = dx * dx + dz * dz;
                if (d2 > radius * radius) continue;
                const float expected = float(density) * kBladesPerDensity * area;
                int blades = int(expected);
                if (Unit(Hash(uint32_t(layer), uint32_t(r), uint32_t(c), 0xffffffffu)) < expected - float(blades)) ++blades;
                if (blades > 0) visit(int(layer), r, c, blades, cellX, cellZ, KeptAt(std::sqrt(d2), radius));
            }
    }
}

}  // namespace

void PlaceGrass(const Terrain& t, Vec3 centre, float radius, size_t maxBlades, std::vector<GrassBlade>& out) {
    out.clear();
    size_t total = 0;
    double expected = 0;
    ForEachTexel(t, centre, radius, [&](int, int, int, int blades, float, float, float kept) {
        total += size_t(blades);
        expected += double(blades) * kept;
    });
    if (total == 0 || maxBlades == 0) return;
    // Thinning keeps each blade by its own hash, so the kept ones spread evenly.
    const float cap = expected > double(maxBlades) ? float(double(maxBlades) / expected) : 1.f;
    out.reserve(std::min(size_t(expected * cap) + 16, maxBlades));
    const Vec3 corner = t.Position();
    ForEachTexel(t, centre, radius, [&](int layer, int r, int c, int blades, float cellX, float cellZ, float kept) {
        const float keep = kept * cap;
        for (int k = 0; k < blades && out.size() < maxBlades; ++k) {
            const uint32_t h = Hash(uint32_t(layer), uint32_t(r), uint32_t(c), uint32_t(k));
            if (keep < 1 && Unit(h) >= keep) continue;
            const uint32_t h2 = Hash(h, 1, 2, 3), h3 = Hash(h, 4, 5, 6);
            GrassBlade b;
            b.base = corner + Vec3{(float(c) + Unit(h2)) * cellX, 0, (float(r) + Unit(h3)) * cellZ};
            b.base.y = corner.y + t.SampleHeight(b.base);
            const float burnt = layer > 0 ? 0.55f : 1.f;
            b.height = (0.35f + 0.45f * Unit(Hash(h, 7, 8, 9))) * burnt;
            b.facing = 6.2831853f * Unit(Hash(h, 10, 11, 12));
            b.lean = 0.35f * (Unit(Hash(h, 13, 14, 15)) - 0.5f);
            b.shade = 0.75f + 0.3f * Unit(Hash(h, 16, 17, 18));
            b.prototype = layer;
            out.push_back(b);
        }
    });
}

}  // namespace engine::gl
