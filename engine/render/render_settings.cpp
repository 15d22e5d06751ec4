/*
 * Reads and writes material references, and dumps the scene's fog and sky together with the target
 * frame rate. The settings do not hold that rate: the service keeps a reference to the world's
 * time and passes the current value in with each dump. Callers reach the settings through Render.
 */
#include "engine/render/render_settings.h"

#include "engine/core/json_writer.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"

namespace engine {

bool FieldCodec<MaterialRef>::Load(const Value& v, MaterialRef& out, LoadContext& ctx) {
    if (v.IsString()) {
        if (v.AsString().empty()) return ctx.Fail("expected a material name, got an empty string");
        out = {v.AsString(), {}};
        return true;
    }
    // Strings were dealt with above, so only null and objects go on to the asset codec.
    if (!v.IsNull() && !v.IsObject())
        return ctx.Fail(std::string("expected a material name, {\"asset\": PATH} or null, got ") +
                        Value::KindName(v.GetKind()));
    Asset a;
    if (!FieldCodec<Asset>::Load(v, a, ctx)) return false;
    out = {{}, std::move(a)};
    return true;
}

void FieldCodec<MaterialRef>::Dump(const MaterialRef& m, JsonWriter& w) {
    // A name wins over a file. Load fills one and clears the other, so a loaded reference is
    // written back in the form it came in.
    if (!m.name.empty()) return w.String(m.name);
    FieldCodec<Asset>::Dump(m.asset, w);
}

void RenderSettings::Dump(JsonWriter& w, int targetFrameRate) const {
    w.BeginObject();
    w.Key("fog");
    w.Bool(m_fog);
    w.Key("skybox");
    FieldCodec<MaterialRef>::Dump(m_skybox, w);
    w.Key("targetFrameRate");
    w.Int(targetFrameRate);
    w.EndObject();
}

RenderService::RenderService(World& world) : m_time(world.GetTime()) {}

// Present only when used, so dumps of scenes that set nothing stay without it.
bool RenderService::WantsDump() const { return m_settings.Changed() || m_time.targetFrameRate != -1; }

void RenderService::Dump(JsonWriter& w) const { m_settings.Dump(w, m_time.targetFrameRate); }

RenderSettings& Render(World& world) { return world.GetService<RenderService>().Settings(); }

}  // namespace engine
