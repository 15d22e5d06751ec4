#pragma once
// Scene-wide render settings: fog and the sky material. They belong to the active scene and
// start at their defaults (fog off, no sky) whenever a scene loads. The target frame rate is
// the application's and lives in Time (engine/core/time.h). Dumps show the settings under
// "renderSettings" once anything has set them (docs/ui.md).
#include <string>

#include "engine/core/fields.h"
#include "engine/scene/service.h"

namespace engine {

class JsonWriter;
class World;
struct Time;

/// A material by name ("Skybox-Night") or by file ({"asset": "sky/night.mat"}), or none (null).
struct MaterialRef {
    std::string name;
    Asset asset;
    bool IsSet() const { return !name.empty() || asset.IsSet(); }
    friend bool operator==(const MaterialRef& a, const MaterialRef& b) {
        return a.name == b.name && a.asset == b.asset;
    }
};

template <>
struct FieldCodec<MaterialRef> {
    static bool Load(const Value& v, MaterialRef& out, LoadContext& ctx);
    static void Dump(const MaterialRef& m, JsonWriter& w);
    static void Remap(MaterialRef&, const RemapTable&) {}
};

class RenderSettings {
public:
    bool Fog() const { return m_fog; }
    void SetFog(bool on) {
        m_fog = on;
        m_changed = true;
    }
    const MaterialRef& Skybox() const { return m_skybox; }
    void SetSkybox(MaterialRef sky) {
        m_skybox = std::move(sky);
        m_changed = true;
    }
    /// Whether anything has set a value since the scene loaded.
    bool Changed() const { return m_changed; }
    /// {"fog": ..., "skybox": ..., "targetFrameRate": ...}
    void Dump(JsonWriter& w, int targetFrameRate) const;

private:
    bool m_fog = false;
    MaterialRef m_skybox;
    bool m_changed = false;
};

/// The render settings of a world's active scene, back to their defaults whenever a scene
/// loads; dumped with the application's target frame rate.
class RenderService final : public Service {
public:
    explicit RenderService(World& world);
    RenderSettings& Settings() { return m_settings; }
    void OnSceneLoad() override { m_settings = RenderSettings(); }
    const char* DumpSection() const override { return "renderSettings"; }
    int DumpOrder() const override { return 200; }
    bool WantsDump() const override;
    void Dump(JsonWriter& w) const override;

private:
    const Time& m_time;
    RenderSettings m_settings;
};

/// The render settings of the world's active scene (its render service is made on first use).
RenderSettings& Render(World& world);

}  // namespace engine
