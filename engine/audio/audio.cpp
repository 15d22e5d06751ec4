/*
 * Keeps an append-only list of started sounds and derives everything else from it. Start adds an
 * entry and Stop fills in its end time, each telling the output if there is one. IsPlaying and
 * MixBlock work out from those times and the clip what is heard at a given moment, and WriteMix
 * runs MixBlock over the whole run to make a WAV file.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/json_writer.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Rounds to the nearest mix frame: 1/60 s gives 735.
int64_t ToFrame(double seconds) { return std::llround(seconds * double(AudioService::kMixRate)); }

}  // namespace

// Ids count up from 1 and entries are never removed, so id n sits at m_sounds[n - 1]. Stop and
// IsPlaying depend on this; erasing or reordering entries would break them.
uint64_t AudioService::Start(const AudioClip& clip, float volume, bool loop, bool oneShot, std::string source,
                      uint64_t frame, double now) {
    Sound s;
    s.id = m_nextId++;
    s.frame = frame;
    s.start = now;
    s.source = std::move(source);
    s.clip = clip;
    // std::clamp lets NaN through, and one NaN would spoil every sum it is mixed into, so it
    // becomes silence.
    s.volume = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
    s.loop = loop;
    s.oneShot = oneShot;
    m_sounds.push_back(std::move(s));
    // A later Start may move the list's elements, so an output must not keep the reference it is
    // given.
    if (m_output) m_output->Started(m_sounds.back());
    return m_sounds.back().id;
}

// Id 0 and unknown ids are ignored, so callers may pass the id of "no sound".
void AudioService::Stop(uint64_t id, double now) {
    if (id == 0 || id > m_sounds.size()) return;
    Sound& s = m_sounds[id - 1];
    if (s.Stopped()) return;
    s.stop = std::max(now, s.start);
    if (m_output) m_output->Stopped(s);
}

// The end is exclusive: a 2 s clip started at 1 s plays at 2.9 s but not at 3 s. A loop plays
// until stopped, unless its clip has no length.
bool AudioService::IsPlaying(uint64_t id, double now) const {
    if (id == 0 || id > m_sounds.size()) return false;
    const Sound& s = m_sounds[id - 1];
    if (s.Stopped() && now >= s.stop) return false;
    if (s.loop) return s.clip.Length() > 0;
    return now < s.start + s.clip.Length();
}

void AudioService::Dump(JsonWriter& w) const {
    w.BeginArray();
    for (const Sound& s : m_sounds) {
        w.BeginObject();
        w.Key("frame"); w.Int(int64_t(s.frame));
        w.Key("source"); w.String(s.source);
        w.Key("clip"); FieldCodec<AudioClip>::Dump(s.clip, w);
        w.Key("volume"); w.Float(s.volume);
        w.Key("loop"); w.Bool(s.loop);
        w.Key("oneShot"); w.Bool(s.oneShot);
        w.EndObject();
    }
    w.EndArray();
}

// Clears out and sizes it to two floats per frame, so its earlier contents are lost.
void AudioService::MixBlock(int64_t first, int64_t count, std::vector<float>& out) const {
    out.assign(size_t(count) * 2, 0.f);
    const int64_t last = first + count;
    // Sounds are added in the order they started and frames in time order, so the float sums
    // come out the same whatever the block size.
    for (const Sound& s : m_sounds) {
        const SoundData* d = s.clip.Data();
        if (!d || d->Frames() == 0 || s.volume == 0.f) continue;
        const int64_t begin = ToFrame(s.start);
        const int64_t end = s.Stopped() ? ToFrame(s.stop) : kNever;
        // Only the overlap of the block and the sound's life is mixed; a sound stopped on its
        // starting frame adds nothing.
        const int64_t from = std::max(first, begin), to = std::min(last, end);
        if (from >= to) continue;
        const int64_t frames = int64_t(d->Frames());
        const int64_t rate = d->sampleRate;
        const int ch = d->channels;
        for (int64_t k = from; k < to; ++k) {
            // Position in the clip in exact integers: frame i plus rem / kMixRate.
            const int64_t num = (k - begin) * rate;
            // For a 22050 Hz clip, the third frame after the start gives num = 66150, so i = 1 and
            // rem = 22050: halfway between clip frames 1 and 2.
            int64_t i = num / kMixRate;
            const int64_t rem = num % kMixRate;
            if (i >= frames) {
                if (!s.loop) break;
                i %= frames;
            }
            int64_t j = i + 1;
            // The last frame blends into the first when looping, which avoids a jump at the seam;
            // otherwise it blends with itself, staying inside the samples.
            if (j >= frames) j = s.loop ? 0 : i;
            const float frac = float(rem) / float(kMixRate);
            const float* a = &d->samples[size_t(i) * size_t(ch)];
            const float* b = &d->samples[size_t(j) * size_t(ch)];
            const float l = a[0] + (b[0] - a[0]) * frac;
            // A mono clip goes to both sides; channels beyond the second are not used.
            const float r = ch > 1 ? a[1] + (b[1] - a[1]) * frac : l;
            float* o = &out[size_t(k - first) * 2];
            o[0] += l * s.volume;
            o[1] += r * s.volume;
        }
    }
}

// Mixing in blocks keeps memory use independent of the run's length. An end of zero or less writes
// no frames.
bool AudioService::WriteMix(const std::string& path, double end, std::string& error) const {
    WavWriter writer;
    if (!writer.Open(path, kMixRate, 2, error)) return false;
    const int64_t total = std::max<int64_t>(0, ToFrame(end));
    constexpr int64_t kBlock = kMixRate;  // one second at a time
    std::vector<float> mix;
    std::vector<int16_t> pcm;
    for (int64_t first = 0; first < total; first += kBlock) {
        const int64_t count = std::min(kBlock, total - first);
        MixBlock(first, count, mix);
        pcm.resize(mix.size());
        // Overlapping sounds can sum beyond 1, and converting that unclamped would overflow 16
        // bits. The range used is -32767 to 32767.
        for (size_t i = 0; i < mix.size(); ++i)
            pcm[i] = int16_t(std::lrintf(std::clamp(mix[i], -1.f, 1.f) * 32767.f));
        if (!writer.Write(pcm, error)) return false;
    }
    return writer.Close(error);
}

AudioService& Audio(World& world) { return world.GetService<AudioService>(); }

}  // namespace engine
