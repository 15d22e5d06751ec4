/*
 * Loads, measures and dumps clips whose decoded samples are held through a shared pointer to
 * constant data. Load resolves the asset, then takes the samples from the world's cache or decodes
 * the file itself.
 */
#include "engine/audio/audio_clip.h"

#include "engine/audio/audio.h"
#include "engine/audio/clip_cache.h"
#include "engine/scene/references.h"

namespace engine {

AudioClip::AudioClip(std::string name, SoundData data)
    : m_data(std::make_shared<const SoundData>(std::move(data))) {
    m_asset.path = std::move(name);
}

// A rate of zero or less gives length 0, which also avoids a division by zero.
double AudioClip::Length() const {
    if (!m_data || m_data->sampleRate <= 0) return 0;
    return double(m_data->Frames()) / double(m_data->sampleRate);
}

// On failure out keeps its former clip; an unset asset clears it and counts as success.
bool FieldCodec<AudioClip>::Load(const Value& v, AudioClip& out, LoadContext& ctx) {
    Asset a;
    if (!FieldCodec<Asset>::Load(v, a, ctx)) return false;
    if (!a.IsSet()) {
        out = {};
        return true;
    }
    std::string error;
    std::shared_ptr<const SoundData> data;
    // The world's audio keeps the decoded files, so that every load of its scene shares them.
    auto* scene = dynamic_cast<SceneLoadContext*>(&ctx);
    // A context that is not a scene load, or has no world, has no cache to use, so the file is
    // decoded for this clip alone.
    if (World* world = scene ? scene->LoadingWorld() : nullptr) {
        data = Audio(*world).Clips().Read(a.resolved, error);
    } else if (SoundData decoded; ReadSoundFile(a.resolved, decoded, error)) {
        data = std::make_shared<const SoundData>(std::move(decoded));
    }
    if (!data) {
        // Extends the error's path to the "asset" member, where the file is named.
        PathScope s(ctx, "asset");
        return ctx.Fail(a.path + ": " + error);
    }
    out.m_asset = std::move(a);
    out.m_data = std::move(data);
    return true;
}

void FieldCodec<AudioClip>::Dump(const AudioClip& c, JsonWriter& w) {
    if (!c.IsSet()) return w.Null();
    w.BeginObject();
    w.Key("asset");
    w.String(c.m_asset.path);
    w.EndObject();
}

}  // namespace engine
