#pragma once
// AudioClip: a sound file that scene data names as {"asset": "sounds/hit.wav"} (WAV or OGG
// Vorbis). The file is decoded when the scene first loads (later loads of the same world take
// it from the world's ClipCache); a file that is missing or cannot be
// decoded is a load error at the field's JSON path. Dumps show the asset path only.
#include <memory>
#include <string>

#include "engine/audio/sound_file.h"
#include "engine/core/fields.h"

namespace engine {

class AudioClip {
public:
    AudioClip() = default;
    /// A clip made in code (tests, generated sounds); name is what dumps show.
    AudioClip(std::string name, SoundData data);

    bool IsSet() const { return m_data != nullptr; }
    /// The asset path as the scene wrote it (normal form), or the name of a made clip.
    const std::string& Name() const { return m_asset.path; }
    const SoundData* Data() const { return m_data.get(); }
    /// Seconds of sound (0 when unset).
    double Length() const;

    friend bool operator==(const AudioClip& a, const AudioClip& b) { return a.m_data == b.m_data; }

private:
    friend struct FieldCodec<AudioClip>;
    Asset m_asset;
    std::shared_ptr<const SoundData> m_data;  ///< decoded once, shared by every copy
};

template <>
struct FieldCodec<AudioClip> {
    static bool Load(const Value& v, AudioClip& out, LoadContext& ctx);
    static void Dump(const AudioClip& c, JsonWriter& w);
    static void Remap(AudioClip&, const RemapTable&) {}
};

}  // namespace engine
