/*
 * Turns a component's play and stop requests into sounds of the world's AudioService, keeping only
 * their ids. m_main holds the one sound of the source's own clip and m_oneShots those layered over
 * it, so each group can be stopped without the other. OnDisable ends both.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/scene/world.h"

namespace engine {

void AudioSource::Fields(FieldVisitor& v) {
    v("clip", m_clip);
    v("volume", m_volume);
    v("loop", m_loop);
    v("playOnAwake", m_playOnAwake);
    // Playing is worked out from time and never stored as it changes, so the copy must be
    // refreshed before it is visited.
    m_isPlaying = IsPlaying();
    v.ReadOnly("isPlaying", m_isPlaying);
}

void AudioSource::Methods(MethodVisitor& m) {
    m("Play", &AudioSource::Play);
    m("Stop", &AudioSource::Stop);
}

void AudioSource::OnEnable() {
    // Testing the clip first keeps a source without one from logging a warning whenever it is
    // enabled.
    if (m_playOnAwake && m_clip.IsSet()) Play();
}

void AudioSource::OnDisable() { StopAll(); }

void AudioSource::SetVolume(float volume) {
    // NaN keeps the current volume.
    m_volume = std::isnan(volume) ? m_volume : std::clamp(volume, 0.f, 1.f);
}

bool AudioSource::CanPlay(const AudioClip& clip, const char* what) {
    if (!clip.IsSet()) {
        GetLog().Warning("AudioSource on " + GetObject().Path() + " cannot " + what + ": no clip was given.");
        return false;
    }
    if (IsActiveAndEnabled()) return true;
    GetLog().Warning(std::string("AudioSource on ") + GetObject().Path() + " cannot " + what +
                     ": it is disabled or its object is inactive.");
    return false;
}

uint64_t AudioSource::StartSound(const AudioClip& clip, float volume, bool loop, bool oneShot) {
    const Time& t = GetWorld().GetTime();
    return Audio(GetWorld()).Start(clip, volume, loop, oneShot, GetObject().Path(), t.frameCount, t.unscaledTime);
}

void AudioSource::Play() {
    if (!CanPlay(m_clip, "play")) return;
    // m_main can hold one id, so the old sound must end before it is overwritten or nothing could
    // stop it. A refused Play returns earlier and leaves the current sound running.
    Stop();
    m_main = StartSound(m_clip, m_volume, m_loop, false);
}

void AudioSource::Stop() {
    if (m_main == 0) return;
    Audio(GetWorld()).Stop(m_main, GetWorld().GetTime().unscaledTime);
    m_main = 0;
}

void AudioSource::PlayOneShot(const AudioClip& clip, float volumeScale) {
    if (!CanPlay(clip, "play a one-shot")) return;
    const AudioService& audio = Audio(GetWorld());
    const double now = GetWorld().GetTime().unscaledTime;
    // Drops the ids of finished one-shots, so the list does not grow with every shot fired.
    std::erase_if(m_oneShots, [&](uint64_t id) { return !audio.IsPlaying(id, now); });
    // The scale may exceed 1; the product is clamped in AudioService::Start. Volume 0.5 with scale
    // 3 gives 1.5 and plays at 1.
    const float scale = std::isnan(volumeScale) ? 0.f : std::max(volumeScale, 0.f);
    m_oneShots.push_back(StartSound(clip, m_volume * scale, false, true));
}

bool AudioSource::IsPlaying() const {
    if (m_main == 0) return false;
    return Audio(GetWorld()).IsPlaying(m_main, GetWorld().GetTime().unscaledTime);
}

void AudioSource::StopAll() {
    AudioService& audio = Audio(GetWorld());
    const double now = GetWorld().GetTime().unscaledTime;
    // m_main may be 0 here, which AudioService::Stop ignores.
    audio.Stop(m_main, now);
    m_main = 0;
    for (uint64_t id : m_oneShots) audio.Stop(id, now);
    m_oneShots.clear();
}

}  // namespace engine
