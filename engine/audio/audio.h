#pragma once
// The audio of a world: every sound started in the run, in order, with when it started and
// stopped. Sources (engine/audio/audio_source.h) start and stop sounds here; a sound output
// (the window's sound card later) is told of each as it happens, and a headless run can mix
// the whole record into a WAV file afterwards (docs/audio.md).
//
// Time is the run's unscaled time at the call: during frame F that is the end of frame F, the
// moment the frame is presented, so a sound started in frame F begins at F x dt.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/clip_cache.h"
#include "engine/scene/service.h"

namespace engine {

class JsonWriter;
class World;

struct Sound {
    uint64_t id = 0;
    uint64_t frame = 0;        ///< frame it started in (0 during start-up)
    double start = 0;          ///< unscaled seconds
    double stop = -1;          ///< unscaled seconds; negative while it has not been stopped
    std::string source;        ///< path of the source's object
    AudioClip clip;
    float volume = 1;          ///< gain, 0..1
    bool loop = false;
    bool oneShot = false;
    bool Stopped() const { return stop >= 0; }
};

/// Where sounds are played as they start and stop (a sound card); headless runs have none.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void Started(const Sound& sound) = 0;
    virtual void Stopped(const Sound& sound) = 0;
};

class AudioService final : public Service {
public:
    const char* DumpSection() const override { return "audio"; }
    int DumpOrder() const override { return 400; }
    bool WantsDump() const override { return !m_sounds.empty(); }

    /// Starts a sound at time now; returns its id (never 0).
    uint64_t Start(const AudioClip& clip, float volume, bool loop, bool oneShot, std::string source,
                   uint64_t frame, double now);
    /// Stops a sound at time now; a sound already stopped keeps its first stop.
    void Stop(uint64_t id, double now);
    /// Whether the sound is still audible at time now (started, not stopped, not run out).
    bool IsPlaying(uint64_t id, double now) const;
    const std::vector<Sound>& Sounds() const { return m_sounds; }
    /// The output told of every start and stop from now on; not owned, null for none.
    void SetOutput(SoundOutput* output) { m_output = output; }

    /// The started sounds, as the dump's "audio" list (docs/audio.md).
    void Dump(JsonWriter& w) const override;

    /// Mixes every sound into a 16-bit stereo WAV file covering [0, end) unscaled seconds.
    /// Sounds still playing at end are cut there. The same record gives the same bytes.
    bool WriteMix(const std::string& path, double end, std::string& error) const;

    static constexpr int kMixRate = 44100;  ///< frames per second of the mix

    /// Adds the mix of frames [first, first + count) to out (stereo, interleaved, floats).
    /// Exposed for tests; WriteMix uses it block by block.
    void MixBlock(int64_t first, int64_t count, std::vector<float>& out) const;

    /// The decoded sound files of this world, shared by every load of its scene.
    ClipCache& Clips() { return m_clips; }
    const ClipCache& Clips() const { return m_clips; }

private:
    ClipCache m_clips;
    std::vector<Sound> m_sounds;
    uint64_t m_nextId = 1;
    SoundOutput* m_output = nullptr;
};

/// The world's audio, made on first use.
AudioService& Audio(World& world);

}  // namespace engine
