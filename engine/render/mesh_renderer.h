#pragma once
// MeshRenderer: how an object looks in a window. A built-in shape (box, sphere, cylinder) or a
// glTF 2.0 model, placed at the object's transform, offset by `center` and scaled by `size`
// along the object's own axes. Headless runs only keep it for the dumps; an object without one
// is drawn from its colliders (docs/window.md).
#include <array>
#include <memory>
#include <utility>

#include "engine/core/fields.h"
#include "engine/render/model.h"
#include "engine/scene/component.h"

namespace engine {

enum class MeshShape { Box, Sphere, Cylinder };

/// A model file and its triangles, read when the scene loads: a file that cannot be read is a
/// load error at the field's place, naming the file and the cause.
struct ModelRef {
    Asset file;
    std::shared_ptr<const ModelMesh> mesh;  ///< null when no file is set
    bool IsSet() const { return file.IsSet(); }
};

template <>
struct FieldCodec<ModelRef> {
    static bool Load(const Value& v, ModelRef& out, LoadContext& ctx);
    static void Dump(const ModelRef& m, JsonWriter& w) { FieldCodec<Asset>::Dump(m.file, w); }
    static void Remap(ModelRef&, const RemapTable&) {}
};

template <>
struct EnumInfo<MeshShape> {
    static constexpr std::array<std::pair<MeshShape, const char*>, 3> kMembers{
        {{MeshShape::Box, "box"}, {MeshShape::Sphere, "sphere"}, {MeshShape::Cylinder, "cylinder"}}};
};

class MeshRenderer : public Component {
public:
    void Fields(FieldVisitor& v) override;

    MeshShape Shape() const { return m_shape; }
    void SetShape(MeshShape s) { m_shape = s; }
    const ModelRef& Model() const { return m_model; }
    Color GetColor() const { return m_color; }
    void SetColor(Color c) { m_color = c; }
    Vec3 Center() const { return m_center; }  ///< in the object's space
    Vec3 Size() const { return m_size; }      ///< along the object's axes, times its scale

private:
    MeshShape m_shape = MeshShape::Box;
    ModelRef m_model;
    Color m_color{0.7f, 0.7f, 0.7f, 1};
    Vec3 m_center{0, 0, 0};
    Vec3 m_size{1, 1, 1};
};

}  // namespace engine
