#pragma once
// Models: triangle meshes read from glTF 2.0 files (.gltf with embedded or neighbouring
// buffers, or .glb), for MeshRenderer. Only geometry is read (positions, normals, indices,
// node placements); materials and images are not decoded.
//
// Sizes are checked against the limits below before anything is allocated for them, so a
// file cannot ask for more memory than it is allowed (docs/limits.md).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

inline constexpr uint64_t kMaxModelFileBytes = uint64_t(64) << 20;  ///< a model file or one of its buffers
inline constexpr uint64_t kMaxModelJsonBytes = uint64_t(16) << 20;  ///< its JSON (a .gltf, or a .glb's JSON chunk)
inline constexpr uint64_t kMaxModelVertices = uint64_t(1) << 20;    ///< vertices of all primitives together
inline constexpr uint64_t kMaxModelIndices = uint64_t(3) << 20;     ///< triangle corners of all primitives

/// One model as a single triangle list in the model's own space (y up, +z forward, as glTF).
struct ModelMesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;      ///< one per position, unit length
    std::vector<uint32_t> indices;  ///< three per triangle
    Vec3 min, max;                  ///< bounds of the positions
};

/// Reads a glTF 2.0 model. On failure returns false and says why in error, naming the file.
bool LoadModel(const std::string& path, ModelMesh& out, std::string& error);

}  // namespace engine
