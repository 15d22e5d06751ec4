/*
 * Reads a model reference from scene data and names the mesh renderer's fields to a visitor. The
 * model is loaded and its memory charged while the reference is still a local, so a failed load
 * leaves the caller's value as it was.
 */
#include "engine/render/mesh_renderer.h"

namespace engine {

bool FieldCodec<ModelRef>::Load(const Value& v, ModelRef& out, LoadContext& ctx) {
    ModelRef m;
    if (!FieldCodec<Asset>::Load(v, m.file, ctx)) return false;
    if (m.file.IsSet()) {
        auto mesh = std::make_shared<ModelMesh>();
        std::string error;
        if (!LoadModel(m.file.resolved, *mesh, error)) return ctx.Fail(error);
        // The model's memory counts towards the file's total like any map it asks for.
        const uint64_t bytes = mesh->positions.size() * 2 * sizeof(Vec3) + mesh->indices.size() * sizeof(uint32_t);
        if (!ctx.Charge(bytes)) return false;
        m.mesh = std::move(mesh);
    }
    out = std::move(m);
    return true;
}

void MeshRenderer::Fields(FieldVisitor& v) {
    v("shape", m_shape);
    v("model", m_model);
    v("color", m_color);
    v("center", m_center);
    v("size", m_size);
}

}  // namespace engine
