/*
 * Builds vertex and index lists on the CPU for a box, a sphere, a cylinder, a loaded model and a
 * terrain surface. MakeBuiltinMesh picks one of three private builders, while the model and
 * terrain functions stand on their own. Nothing is kept between calls; the caller gets a new mesh
 * by value.
 */
#include "engine/render/gl/meshes.h"

#include <algorithm>
#include <cmath>

#include "engine/render/model.h"
#include "engine/terrain/terrain.h"

namespace engine::gl {

namespace {

constexpr float kPi = 3.14159265f;

Mesh MakeBox() {
    Mesh m;
    // One face per axis direction; four corners each so that every face has its own normal.
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // u may be any axis at right angles to n: x for top and bottom, y for the sides. Cross(n,
        // u) then has unit length and completes the face's frame.
        Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        Vec3 v = Cross(n, u);
        auto base = uint32_t(m.vertices.size());
        for (int k = 0; k < 4; ++k) {
            // k walks round the face: (-,-), (+,-), (+,+), (-,+). The triangles 0 1 2 and 0 2 3
            // therefore share a diagonal.
            float a = (k == 1 || k == 2) ? 0.5f : -0.5f;
            float b = (k >= 2) ? 0.5f : -0.5f;
            m.vertices.push_back({n * 0.5f + u * a + v * b, n});
        }
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

Mesh MakeSphere() {
    Mesh m;
    // Gives 13 x 19 = 247 vertices and 12 x 18 x 6 = 1296 indices.
    const int rings = 12, segments = 18;
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * float(r) / float(rings);
        // The seam column is stored twice, at s = 0 and s = segments, so a ring has segments + 1
        // vertices; the index step below counts on that.
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * kPi * float(s) / float(segments);
            Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            m.vertices.push_back({n * 0.5f, n});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // b lies one ring below a: with 19 vertices a ring, r = 1 and s = 2 give a = 21 and b
            // = 40.
            uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return m;
}

Mesh MakeCylinder() {
    Mesh m;
    const int segments = 18;
    for (int s = 0; s <= segments; ++s) {
        float theta = 2 * kPi * float(s) / float(segments);
        Vec3 n{std::cos(theta), 0, std::sin(theta)};
        // Vertices go in as pairs, so even indices are the lower rim and odd ones the upper.
        m.vertices.push_back({Vec3{n.x * 0.5f, -0.5f, n.z * 0.5f}, n});
        m.vertices.push_back({Vec3{n.x * 0.5f, 0.5f, n.z * 0.5f}, n});
    }
    for (int s = 0; s < segments; ++s) {
        auto a = uint32_t(2 * s);
        m.indices.insert(m.indices.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    // The caps need vertices of their own because their normals point along y, not outwards. y * 2
    // turns -0.5 and 0.5 into -1 and 1.
    for (float y : {-0.5f, 0.5f}) {
        auto centre = uint32_t(m.vertices.size());
        Vec3 n{0, y * 2, 0};
        m.vertices.push_back({Vec3{0, y, 0}, n});
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * kPi * float(s) / float(segments);
            m.vertices.push_back({Vec3{0.5f * std::cos(theta), y, 0.5f * std::sin(theta)}, n});
        }
        for (int s = 0; s < segments; ++s)
            m.indices.insert(m.indices.end(), {centre, centre + 1 + uint32_t(s), centre + 2 + uint32_t(s)});
    }
    return m;
}

}  // namespace

Mesh MakeBuiltinMesh(BuiltinMesh shape) {
    switch (shape) {
        case BuiltinMesh::Box: return MakeBox();
        case BuiltinMesh::Sphere: return MakeSphere();
        case BuiltinMesh::Cylinder: return MakeCylinder();
    }
    // Reached only by a value outside the enum, which yields an empty mesh.
    return {};
}

Mesh MakeModelMesh(const ModelMesh& model) {
    Mesh m;
    m.vertices.reserve(model.positions.size());
    // Positions beyond the end of the normals get one pointing straight up. The order of the
    // vertices is kept, so the model's indices still fit.
    for (size_t i = 0; i < model.positions.size(); ++i)
        m.vertices.push_back({model.positions[i], i < model.normals.size() ? model.normals[i] : Vec3{0, 1, 0}});
    m.indices = model.indices;
    return m;
}

Mesh MakeTerrainMesh(const Terrain& terrain, int maxSide) {
    Mesh m;
    const TerrainHeights& h = terrain.Heights();
    const int n = h.resolution;
    // Fewer than two samples a side, or a height list of another length, gives an empty mesh; n -
    // 1 is a divisor further down.
    if (n < 2 || h.Values().size() != size_t(n) * size_t(n)) return m;
    // At least 2, so that side - 1 is not zero in sampleAt.
    const int side = std::clamp(maxSide, 2, n);
    const Vec3 size = terrain.Size();
    // Samples of the mesh, spread evenly over the height map's samples.
    auto sampleAt = [&](int k) { return int(std::lround(double(k) * double(n - 1) / double(side - 1))); };
    // Clamped so that neighbours asked for past the border fall back on the border's sample.
    auto height = [&](int row, int col) {
        row = std::clamp(row, 0, n - 1);
        col = std::clamp(col, 0, n - 1);
        return h.At(row, col) * size.y;
    };
    const float cellX = size.x / float(n - 1), cellZ = size.z / float(n - 1);
    m.vertices.reserve(size_t(side) * size_t(side));
    for (int r = 0; r < side; ++r) {
        int row = sampleAt(r);
        for (int c = 0; c < side; ++c) {
            int col = sampleAt(c);
            Vec3 p{float(col) * cellX, height(row, col), float(row) * cellZ};
            // Slopes come from neighbours in the full height map, not in the thinned mesh. Ground
            // rising one unit per unit of x gives (-1, 1, 0) before normalising.
            Vec3 normal{(height(row, col - 1) - height(row, col + 1)) / (2 * cellX), 1,
                        (height(row - 1, col) - height(row + 1, col)) / (2 * cellZ)};
            m.vertices.push_back({p, normal.Normalized()});
        }
    }
    m.indices.reserve(size_t(side - 1) * size_t(side - 1) * 6);
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            auto a = uint32_t(r * side + c), b = a + uint32_t(side);
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return m;
}

}  // namespace engine::gl
