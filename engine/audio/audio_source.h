#pragma once
// AudioSource: plays sounds from its object. Play() plays its own clip (again from the start
// when it is playing); PlayOneShot(clip, volumeScale) plays another sound on top that neither
// stops nor is stopped by Play() and Stop(); switching the source off (disabling it,
// deactivating or destroying its object, a scene load) stops everything it plays. A source
// that is not enabled on an active object plays nothing (logged as a warning).
#include <cstdint>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/scene/component.h"
#include "engine/scene/methods.h"

namespace engine {

class AudioSource : public Component {
public:
    AudioSource() = default;
    // A clone copies the settings but none of the sounds: those stay with the original.
    AudioSource(const AudioSource& o) : Component(o) { CopySettings(o); }
    AudioSource& operator=(const AudioSource& o) {
        Component::operator=(o);
        CopySettings(o);
        return *this;
    }

    void Fields(FieldVisitor& v) override;
    static void Methods(MethodVisitor& m);
    void OnEnable() override;
    void OnDisable() override;

    const AudioClip& Clip() const { return m_clip; }
    void SetClip(AudioClip clip) { m_clip = std::move(clip); }
    float Volume() const { return m_volume; }
    /// Clamped to [0, 1]; affects sounds started afterwards.
    void SetVolume(float volume);
    bool Loop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }

    void Play();
    void Stop();  ///< stops the source's own clip; one-shots play on
    void PlayOneShot(const AudioClip& clip, float volumeScale = 1);
    /// Whether the source's own clip is playing (one-shots do not count).
    bool IsPlaying() const;

private:
    void CopySettings(const AudioSource& o) {
        m_clip = o.m_clip;
        m_volume = o.m_volume;
        m_loop = o.m_loop;
        m_playOnAwake = o.m_playOnAwake;
    }
    /// Whether clip can be played now; logs a warning saying why not.
    bool CanPlay(const AudioClip& clip, const char* what);
    uint64_t StartSound(const AudioClip& clip, float volume, bool loop, bool oneShot);
    void StopAll();

    AudioClip m_clip;
    float m_volume = 1;        ///< 0..1
    bool m_loop = false;
    bool m_playOnAwake = false;  ///< play the clip whenever the source is switched on
    bool m_isPlaying = false;    ///< for dumps, refreshed when they are written
    uint64_t m_main = 0;                ///< the own clip's sound, 0 for none
    std::vector<uint64_t> m_oneShots;   ///< one-shot sounds that may still play
};

}  // namespace engine
