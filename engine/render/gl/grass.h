#pragma once
// Blades of grass from a terrain's detail layers (grass densities), placed on the CPU so that
// tests can check them without a GL context; the renderer draws them instanced.
//
// Placement is a pure function of the terrain: the detail map spans the terrain, and each texel with density d gets
// min(d, kMaxGrassDensity) * kBladesPerDensity blades per square world unit of its area (the
// fraction decided by a hash of the texel), each at a hashed spot inside the texel, with a
// hashed height, facing and lean. Only texels whose centre lies within a radius of a point
// (the camera) are placed, so a blade is the same blade wherever the camera stands. Past a
// third of the radius the blades thin out with distance (a quarter of them left at the radius,
// where a blade covers a pixel or less), and past maxBlades all of them thin evenly; both keep
// a blade by its own hash, so the blades shown are always some of the same blades.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Terrain;
}

namespace engine::gl {

inline constexpr int32_t kMaxGrassDensity = 8;     ///< densities above this look the same
inline constexpr float kBladesPerDensity = 0.75f;  ///< blades per square world unit at density 1

struct GrassBlade {
    Vec3 base;          ///< world position of the blade's root, on the terrain's surface
    float height = 0;   ///< world units
    float facing = 0;   ///< radians about the vertical axis
    float lean = 0;     ///< sideways bend of the tip, fraction of the height
    float shade = 1;    ///< brightness factor, 0.75 .. 1.05
    int prototype = 0;  ///< detail layer: 0 green grass, later ones burnt grass
};

/// Blades of every detail layer of the terrain within radius (world units, in x and z) of
/// centre, at most maxBlades; out is cleared first.
void PlaceGrass(const Terrain& terrain, Vec3 centre, float radius, size_t maxBlades, std::vector<GrassBlade>& out);

}  // namespace engine::gl
