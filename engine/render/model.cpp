// The glTF adapter: the only file that sees tinygltf. It reads a model into a ModelMesh,
// checking every size and offset against the file's own buffers and the model limits before
// it allocates for them.
#include "engine/render/model.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine {

namespace {

namespace fs = std::filesystem;

// Every file tinygltf reads (the model and any buffer it names) goes through here, so the
// size limit holds before a byte is read.
bool ReadLimited(std::vector<unsigned char>* out, std::string* err, const std::string& path, void*) {
    // The error-code overload reports a missing or unreadable file as a failure here instead of
    // throwing.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        *err = "cannot read " + path + ": " + ec.message();
        return false;
    }
    if (size > kMaxModelFileBytes) {
        *err = path + " has " + std::to_string(size) + " bytes, more than the limit of " +
               std::to_string(kMaxModelFileBytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out->resize(size_t(size));
    // A read that gets fewer bytes than the size measured above sets the stream's fail bit, so a
    // file that shrank in between is an error and not a buffer with a zeroed tail.
    if (!in.read(reinterpret_cast<char*>(out->data()), std::streamsize(size))) {
        *err = "cannot read " + path;
        return false;
    }
    return true;
}

bool Exists(const std::string& path, void*) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Paths are taken as written: nothing such as a home directory or a variable is expanded.
std::string Expand(const std::string& path, void*) { return path; }

bool NoWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    *err = "models are read only";
    return false;
}

// Images are not drawn: keep their bytes undecoded.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    // Success without decoding, so that a model is not rejected because of its images.
    return true;
}

/// A column-major 4x4 placement.
using Matrix = std::array<double, 16>;

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The product a * b, which applies b first and then a. Row rr of column c sits at c * 4 + rr, so a
// translation is in elements 12 to 14.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[size_t(k * 4 + rr)] * b[size_t(c * 4 + k)];
            r[size_t(c * 4 + rr)] = s;
        }
    return r;
}

Matrix NodeMatrix(const tinygltf::Node& n) {
    // A full matrix wins over separate parts. Parts that the file leaves out arrive as empty
    // vectors and stay identity.
    if (n.matrix.size() == 16) {
        Matrix m;
        std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
        return m;
    }
    Matrix t = Identity(), r = Identity(), s = Identity();
    if (n.translation.size() == 3) {
        t[12] = n.translation[0];
        t[13] = n.translation[1];
        t[14] = n.translation[2];
    }
    if (n.rotation.size() == 4) {
        const double x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
        // The unit quaternion as a rotation, written column by column. A quarter turn about y has
        // y * y = y * w = 0.5, which makes the first column (0, 0, -1): +x turns to -z. The length
        // is not normalised here.
        r = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
             2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
             2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
             0, 0, 0, 1};
    }
    if (n.scale.size() == 3) {
        s[0] = n.scale[0];
        s[5] = n.scale[1];
        s[10] = n.scale[2];
    }
    // Scale acts first, then rotation, then translation, which is the order glTF defines. Another
    // order would let the scale stretch the offset or skew the rotated axes.
    return Multiply(t, Multiply(r, s));
}

class Reader {
public:
    Reader(const tinygltf::Model& model, std::string& error) : m_model(model), m_error(error) {}

    /// Checks that an accessor of `count` elements of the given shape lies inside its buffer;
    /// returns its first byte and its stride.
    bool View(int index, int wantType, const char* what, const unsigned char*& first, size_t& stride,
              size_t& count, int& componentType) {
        if (index < 0 || size_t(index) >= m_model.accessors.size()) return Fail(std::string(what) + " names no accessor");
        const tinygltf::Accessor& a = m_model.accessors[size_t(index)];
        if (a.type != wantType) return Fail(std::string(what) + " accessor " + std::to_string(index) + " has the wrong type");
        if (a.sparse.isSparse) return Fail(std::string(what) + " accessor " + std::to_string(index) + " is sparse (not read)");
        if (a.bufferView < 0 || size_t(a.bufferView) >= m_model.bufferViews.size())
            return Fail(std::string(what) + " accessor " + std::to_string(index) + " names no buffer view");
        const tinygltf::BufferView& v = m_model.bufferViews[size_t(a.bufferView)];
        if (v.buffer < 0 || size_t(v.buffer) >= m_model.buffers.size())
            return Fail("buffer view " + std::to_string(a.bufferView) + " names no buffer");
        const std::vector<unsigned char>& data = m_model.buffers[size_t(v.buffer)].data;
        const int componentBytes = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
        const int components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
        if (componentBytes <= 0 || components <= 0)
            return Fail(std::string(what) + " accessor " + std::to_string(index) + " has an unknown component type");
        const size_t element = size_t(componentBytes) * size_t(components);
        // A stride of zero means tightly packed elements, so the step is then the element's own
        // size, such as 12 bytes for three floats.
        stride = v.byteStride ? v.byteStride : element;
        if (stride < element) return Fail("buffer view " + std::to_string(a.bufferView) + " has a stride below its element size");
        // Overflow-safe: every term is checked against the buffer's size before it is added.
        const size_t size = data.size();
        // The last element needs only its own bytes and not a whole stride: 3 elements of 12 bytes
        // at stride 16 need 2 * 16 + 12 = 44 bytes. The division comes first so that the
        // multiplication after it cannot wrap. An empty accessor skips both tests, since count - 1
        // would wrap.
        if (v.byteOffset > size || v.byteLength > size - v.byteOffset || a.byteOffset > v.byteLength ||
            (a.count > 0 && (a.count - 1 > (v.byteLength - a.byteOffset) / stride ||
                             (a.count - 1) * stride + element > v.byteLength - a.byteOffset)))
            return Fail(std::string(what) + " accessor " + std::to_string(index) + " reaches past its buffer");
        first = data.data() + v.byteOffset + a.byteOffset;
        count = a.count;
        // The component type is handed back without being judged; callers must check it before
        // they read elements.
        componentType = a.componentType;
        return true;
    }

    // Stores the cause in the string given to the constructor and returns false, so a check can
    // report and leave in one statement. LoadModel then adds the model's path to it.
    bool Fail(const std::string& cause) {
        m_error = cause;
        return false;
    }

private:
    const tinygltf::Model& m_model;
    std::string& m_error;
};

Vec3 ReadVec3(const unsigned char* p) {
    float f[3];
    // Copied instead of cast, because an element can start at any byte offset and need not be
    // aligned for a float.
    std::memcpy(f, p, sizeof f);
    return {f[0], f[1], f[2]};
}

uint32_t ReadIndex(const unsigned char* p, int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return *p;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        // Any other type is read as 32 bits. LoadModel turns away everything but the three
        // unsigned types before it calls this.
        default: {
            uint32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

/// glTF is right-handed with +x to the left of an asset facing +z; the engine's x points the
/// other way, so x is mirrored (and the triangles' winding turned to match).
Vec3 Place(const Matrix& m, Vec3 p, double w) {
    // Pass w = 1 for points, which adds the translation, and w = 0 for directions, which leaves it
    // out. The mirror comes after the matrix, so placements stay in glTF's space until here: under
    // the identity, point (2, 3, 4) becomes (-2, 3, 4).
    const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * w;
    const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * w;
    const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * w;
    return {float(-x), float(y), float(z)};
}

struct Counts {
    uint64_t vertices = 0, indices = 0;
};

}  // namespace

// Works in two passes over the same list of placed meshes: the first checks accessors and adds up
// sizes, the second reads the data. The result is built in a local and moved to out at the very
// end, so a failure leaves out untouched.
bool LoadModel(const std::string& path, ModelMesh& out, std::string& error) {
    auto fail = [&](const std::string& cause) {
        error = "model " + path + ": " + cause;
        return false;
    };
    tinygltf::TinyGLTF loader;
    // With these callbacks, buffers that the model names in neighbouring files meet the same size
    // limit as the model itself.
    loader.SetFsCallbacks({&Exists, &Expand, &ReadLimited, &NoWrite, nullptr});
    loader.SetImageLoader(&SkipImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    std::vector<unsigned char> bytes;
    if (!ReadLimited(&bytes, &err, path, nullptr)) return fail(err);
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    // Parsed JSON takes many times its text's size: its text has a smaller limit than the file.
    uint64_t jsonBytes = bytes.size();
    // A .glb starts with a 12-byte header, then the first chunk's length and type, 4 bytes each,
    // so the JSON text begins at byte 20. A shorter file keeps its whole size as the figure to
    // check.
    if (binary && bytes.size() >= 20) {
        uint32_t chunk = 0;
        std::memcpy(&chunk, bytes.data() + 12, sizeof chunk);  // little endian, as glTF and the hosts
        jsonBytes = chunk;
    }
    if (jsonBytes > kMaxModelJsonBytes)
        return fail("its JSON has " + std::to_string(jsonBytes) + " bytes, more than the limit of " +
                    std::to_string(kMaxModelJsonBytes));
    // The model's own directory, against which the relative names of its buffers are resolved.
    const std::string base = fs::path(path).parent_path().string();
    const bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), unsigned(bytes.size()), base)
                           : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                        unsigned(bytes.size()), base);
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        return fail(err.empty() ? "not a glTF 2.0 file" : err);
    }

    // The meshes to draw, with their placements: the default scene's node trees, else every
    // mesh as it stands.
    std::vector<std::pair<int, Matrix>> draws;
    std::string cause;
    Reader reader(model, cause);
    // Without a default scene the first one is used. With no scenes at all, or an index out of
    // range, every mesh is drawn unplaced.
    const int sceneIndex = model.defaultScene >= 0 ? model.defaultScene : (model.scenes.empty() ? -1 : 0);
    if (sceneIndex >= 0 && size_t(sceneIndex) < model.scenes.size()) {
        std::vector<std::pair<int, Matrix>> stack;
        for (int n : model.scenes[size_t(sceneIndex)].nodes) stack.emplace_back(n, Identity());
        // Counts nodes taken off the stack. In a tree each node is reached at most once, so the
        // count cannot pass the number of nodes: two nodes that are each other's child fail at the
        // third step.
        size_t visited = 0;
        while (!stack.empty()) {
            auto [n, parent] = stack.back();
            stack.pop_back();
            // A node tree is acyclic; a file that loops its nodes is cut off here.
            if (n < 0 || size_t(n) >= model.nodes.size() || ++visited > model.nodes.size())
                return fail("the scene's nodes are not a tree");
            const tinygltf::Node& node = model.nodes[size_t(n)];
            // The parent's placement goes on the left, so a node's own transform acts first and
            // its ancestors' after it.
            Matrix m = Multiply(parent, NodeMatrix(node));
            // A mesh named by several nodes is listed once for each. Its vertices are copied every
            // time and count towards the limits every time.
            if (node.mesh >= 0) draws.emplace_back(node.mesh, m);
            for (int c : node.children) stack.emplace_back(c, m);
        }
    } else {
        for (size_t i = 0; i < model.meshes.size(); ++i) draws.emplace_back(int(i), Identity());
    }

    // First pass: sizes only, so the limits hold before the mesh is allocated.
    Counts total;
    for (const auto& [meshIndex, m] : draws) {
        if (meshIndex < 0 || size_t(meshIndex) >= model.meshes.size()) return fail("a node names no mesh");
        for (const tinygltf::Primitive& p : model.meshes[size_t(meshIndex)].primitives) {
            // A mode of -1 is how tinygltf marks a primitive that states none, and glTF's default
            // is triangles. The second pass must skip exactly the same primitives, or the sizes
            // counted here would not fit.
            if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) continue;  // points and lines are not drawn
            auto pos = p.attributes.find("POSITION");
            if (pos == p.attributes.end()) return fail("a primitive has no POSITION");
            const unsigned char* first;
            size_t stride, count;
            int type;
            if (!reader.View(pos->second, TINYGLTF_TYPE_VEC3, "POSITION", first, stride, count, type)) return fail(cause);
            if (type != TINYGLTF_COMPONENT_TYPE_FLOAT) return fail("POSITION is not made of floats");
            total.vertices += count;
            if (p.indices >= 0) {
                if (!reader.View(p.indices, TINYGLTF_TYPE_SCALAR, "indices", first, stride, count, type)) return fail(cause);
                total.indices += count;
            } else {
                // Without indices, count still holds the number of positions, and each vertex is
                // one corner.
                total.indices += count;
            }
            if (total.vertices > kMaxModelVertices)
                return fail("more than " + std::to_string(kMaxModelVertices) + " vertices (the limit)");
            if (total.indices > kMaxModelIndices)
                return fail("more than " + std::to_string(kMaxModelIndices) + " triangle corners (the limit)");
        }
    }
    if (total.vertices == 0) return fail("no triangles to draw");

    ModelMesh mesh;
    mesh.positions.reserve(size_t(total.vertices));
    mesh.normals.reserve(size_t(total.vertices));
    mesh.indices.reserve(size_t(total.indices));
    for (const auto& [meshIndex, m] : draws) {
        for (const tinygltf::Primitive& p : model.meshes[size_t(meshIndex)].primitives) {
            if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) continue;
            // Indices in the file count from the primitive's own first vertex; base moves them to
            // its place in the joined list. The vertex limit keeps this well within 32 bits.
            const auto base = uint32_t(mesh.positions.size());
            const unsigned char* first;
            size_t stride, count;
            int type;
            // The result needs no check: the first pass already accepted this accessor, and the
            // model has not changed since. The same holds for the indices further down, but not
            // for normals, which are first looked at in this pass.
            reader.View(p.attributes.at("POSITION"), TINYGLTF_TYPE_VEC3, "POSITION", first, stride, count, type);
            for (size_t i = 0; i < count; ++i) {
                Vec3 v = ReadVec3(first + i * stride);
                if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                    return fail("a POSITION is not a finite number");
                mesh.positions.push_back(Place(m, v, 1));
            }
            // Kept aside because later calls to View overwrite count.
            const size_t vertices = count;
            bool haveNormals = false;
            if (auto nrm = p.attributes.find("NORMAL"); nrm != p.attributes.end()) {
                if (!reader.View(nrm->second, TINYGLTF_TYPE_VEC3, "NORMAL", first, stride, count, type)) return fail(cause);
                if (type != TINYGLTF_COMPONENT_TYPE_FLOAT) return fail("NORMAL is not made of floats");
                // Positions and normals share one index, so a differing count would shift the
                // normals of every later primitive.
                if (count != vertices) return fail("NORMAL and POSITION differ in count");
                // Normals turn with the placement's inverse transpose; for the rotations and
                // uniform scales models use, the placement itself and a normalisation do.
                for (size_t i = 0; i < count; ++i) mesh.normals.push_back(Place(m, ReadVec3(first + i * stride), 0).Normalized());
                haveNormals = true;
            }
            // Marks where this primitive's corners begin, so the trimming, the winding swap and
            // the computed normals below leave earlier primitives alone.
            const size_t firstIndex = mesh.indices.size();
            if (p.indices >= 0) {
                reader.View(p.indices, TINYGLTF_TYPE_SCALAR, "indices", first, stride, count, type);
                if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                    type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
                    return fail("indices are not unsigned integers");
                for (size_t i = 0; i < count; ++i) {
                    uint32_t k = ReadIndex(first + i * stride, type);
                    // Checked against this primitive's vertices before base is added; otherwise a
                    // bad index could land on another primitive's vertex or past the end. With
                    // base 100, index 5 becomes 105.
                    if (k >= vertices) return fail("an index points past the primitive's " + std::to_string(vertices) + " vertices");
                    mesh.indices.push_back(base + k);
                }
            } else {
                for (size_t i = 0; i < vertices; ++i) mesh.indices.push_back(base + uint32_t(i));
            }
            // Whole triangles only, wound for the mirrored x.
            mesh.indices.resize(firstIndex + (mesh.indices.size() - firstIndex) / 3 * 3);
            // Trimming to a multiple of three, such as 8 corners to 6, keeps i + 2 in range.
            // Mirroring x reverses the way a triangle turns, and swapping two corners, (0, 1, 2)
            // to (0, 2, 1), turns it back.
            for (size_t i = firstIndex; i < mesh.indices.size(); i += 3) std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
            if (!haveNormals) {
                // Flat-ish normals: each vertex takes the sum of its triangles' face normals.
                mesh.normals.resize(mesh.positions.size(), Vec3{});
                for (size_t i = firstIndex; i < mesh.indices.size(); i += 3) {
                    const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
                    // The cross product is left at its full length, twice the triangle's area, so
                    // larger triangles weigh more in the sum. It must follow the swap above: the
                    // mirror and the swap each flip its sign, and together they cancel.
                    const Vec3 n = Cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
                    for (uint32_t k : {a, b, c}) mesh.normals[k] += n;
                }
                // Only this primitive's vertices, from base on. A vertex that no triangle uses, or
                // whose face normals cancel out, has no direction of its own and gets straight up.
                for (size_t i = base; i < mesh.normals.size(); ++i) {
                    Vec3 n = mesh.normals[i].Normalized();
                    mesh.normals[i] = n.Magnitude() > 0 ? n : Vec3{0, 1, 0};
                }
            }
        }
    }
    // Vertices alone are not enough: primitives with fewer than three corners are trimmed to
    // nothing. Passing this test also means that positions[0] exists for the bounds.
    if (mesh.indices.empty()) return fail("no triangles to draw");
    mesh.min = mesh.max = mesh.positions[0];
    // The bounds are taken after placement and mirroring, and include vertices that no triangle
    // uses.
    for (const Vec3& p : mesh.positions) {
        mesh.min = {std::min(mesh.min.x, p.x), std::min(mesh.min.y, p.y), std::min(mesh.min.z, p.z)};
        mesh.max = {std::max(mesh.max.x, p.x), std::max(mesh.max.y, p.y), std::max(mesh.max.z, p.z)};
    }
    out = std::move(mesh);
    return true;
}

}  // namespace engine
