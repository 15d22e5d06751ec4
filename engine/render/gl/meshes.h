#pragma once
// Meshes built on the CPU: the built-in shapes and the terrain surface. Plain data, so tests
// can check them without a GL context.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Terrain;
struct ModelMesh;
}

namespace engine::gl {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
};

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  ///< triangles
};

enum class BuiltinMesh { Box, Sphere, Cylinder };

/// A unit box (sides 1), a sphere of diameter 1 and a cylinder of diameter 1 and height 1, all
/// centred on the origin.
Mesh MakeBuiltinMesh(BuiltinMesh shape);

/// A model's triangles as a mesh to upload.
Mesh MakeModelMesh(const ModelMesh& model);

/// The terrain surface in its object's space (corner at the origin), at most maxSide samples
/// along each side (the height map is sampled, not averaged, when it is finer).
Mesh MakeTerrainMesh(const Terrain& terrain, int maxSide);

}  // namespace engine::gl
