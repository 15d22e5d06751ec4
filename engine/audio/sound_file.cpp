#include "engine/audio/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace engine {

namespace {

constexpr int kMaxChannels = 8;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr sf_count_t kMaxSeconds = 600;
// Decoded samples (frames x channels) of one file: 256 MiB of floats, ten minutes of 48 kHz stereo.
constexpr uint64_t kMaxSamples = uint64_t(1) << 26;

}  // namespace

bool ReadSoundFile(const std::string& path, SoundData& out, std::string& error) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = std::string("cannot decode sound file: ") + sf_error_number(sf_error(nullptr));
        return false;
    }
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{f};
    if (info.channels < 1 || info.channels > kMaxChannels) {
        error = "unsupported number of channels (" + std::to_string(info.channels) + ")";
        return false;
    }
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        error = "unsupported sample rate (" + std::to_string(info.samplerate) + " Hz)";
        return false;
    }
    if (info.frames < 0 || info.frames > kMaxSeconds * info.samplerate) {
        error = "sound longer than " + std::to_string(kMaxSeconds) + " seconds";
        return false;
    }
    if (uint64_t(info.frames) * uint64_t(info.channels) > kMaxSamples) {
        error = "sound of " + std::to_string(info.frames) + " frames x " + std::to_string(info.channels) +
                " channels is beyond the limit of " + std::to_string(kMaxSamples) + " samples";
        return false;
    }
    // PCM is read as value / 32768 (and so on), without rescaling to the file's peak.
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // Read block by block: memory follows the data the file holds, not the frame count its
    // header claims (a FLAC header may claim minutes over a few bytes).
    constexpr sf_count_t kBlockFrames = 1 << 16;
    std::vector<float> block(size_t(kBlockFrames) * size_t(info.channels)), samples;
    for (sf_count_t left = info.frames; left > 0;) {
        const sf_count_t got = sf_readf_float(f, block.data(), std::min(left, kBlockFrames));
        if (got <= 0) break;
        samples.insert(samples.end(), block.begin(), block.begin() + std::ptrdiff_t(got) * info.channels);
        left -= got;
    }
    if (sf_error(f) != SF_ERR_NO_ERROR) {
        error = std::string("cannot decode sound file: ") + sf_strerror(f);
        return false;
    }
    for (float& s : samples)
        if (!(s >= -1.f)) s = s != s ? 0.f : -1.f;  // NaN reads as silence
        else if (s > 1.f) s = 1.f;
    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    out.samples = std::move(samples);
    return true;
}

WavWriter::~WavWriter() {
    if (m_file) sf_close(static_cast<SNDFILE*>(m_file));
}

bool WavWriter::Open(const std::string& path, int sampleRate, int channels, std::string& error) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        error = "cannot write " + path + ": " + sf_error_number(sf_error(nullptr));
        return false;
    }
    m_file = f;
    m_path = path;
    return true;
}

bool WavWriter::Write(const std::vector<int16_t>& samples, std::string& error) {
    SNDFILE* f = static_cast<SNDFILE*>(m_file);
    if (!f) {
        error = "no file open";
        return false;
    }
    if (samples.empty()) return true;
    if (sf_write_short(f, samples.data(), sf_count_t(samples.size())) != sf_count_t(samples.size())) {
        error = "cannot write " + m_path + ": " + sf_strerror(f);
        return false;
    }
    return true;
}

bool WavWriter::Close(std::string& error) {
    SNDFILE* f = static_cast<SNDFILE*>(m_file);
    m_file = nullptr;
    if (!f) return true;
    if (sf_close(f) != 0) {
        error = "cannot write " + m_path;
        return false;
    }
    return true;
}

}  // namespace engine
