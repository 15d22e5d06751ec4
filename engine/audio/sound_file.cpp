#include "engine/audio/sound_file.h"

#include <sndfile.h>
#include <stb_vorbis.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/core/file_write.h"

namespace engine {

namespace {

constexpr int kMaxChannels = 8;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr sf_count_t kMaxSeconds = 600;
// Decoded samples (frames x channels) of one file: 256 MiB of floats, ten minutes of 48 kHz stereo.
constexpr uint64_t kMaxSamples = uint64_t(1) << 26;

/// Samples outside [-1, 1] are clipped and NaN reads as silence.
void ClampSamples(std::vector<float>& samples) {
    for (float& s : samples)
        if (!(s >= -1.f)) s = s != s ? 0.f : -1.f;
        else if (s > 1.f) s = 1.f;
}

bool IsOggFile(const std::string& path) {
    char magic[4] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool ogg = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    std::fclose(f);
    return ogg;
}

// Ogg Vorbis goes through stb_vorbis rather than libsndfile: libsndfile's Vorbis reader leaks
// the stream's setup (about 5.8 kB, from vorbis_info_init) on every file it fails to decode,
// and frees nothing the caller could reach. The two decoders give the same frame count and
// samples within 1e-7. A stream that breaks off or goes bad part-way is refused, not cut short.
bool ReadOggVorbis(const std::string& path, SoundData& out, std::string& error) {
    int code = 0;
    stb_vorbis* v = stb_vorbis_open_filename(path.c_str(), &code, nullptr);
    if (!v) {
        error = "cannot decode sound file: not a valid Ogg Vorbis stream (decoder error " + std::to_string(code) + ")";
        return false;
    }
    struct Closer {
        stb_vorbis* v;
        ~Closer() { stb_vorbis_close(v); }
    } closer{v};
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    if (info.channels < 1 || info.channels > kMaxChannels) {
        error = "unsupported number of channels (" + std::to_string(info.channels) + ")";
        return false;
    }
    if (info.sample_rate < unsigned(kMinRate) || info.sample_rate > unsigned(kMaxRate)) {
        error = "unsupported sample rate (" + std::to_string(info.sample_rate) + " Hz)";
        return false;
    }
    // The length in the last page is only a hint: decoding stops at the limit whatever it says.
    const size_t channels = size_t(info.channels);
    const size_t maxFrames = size_t(kMaxSeconds) * info.sample_rate;
    std::vector<float> samples;
    samples.reserve(std::min<size_t>(stb_vorbis_stream_length_in_samples(v), maxFrames) * channels);
    std::vector<float> block(4096 * channels);
    for (;;) {
        const int n = stb_vorbis_get_samples_float_interleaved(v, info.channels, block.data(), int(block.size()));
        if (n <= 0) break;
        if (samples.size() / channels + size_t(n) > maxFrames) {
            error = "sound longer than " + std::to_string(kMaxSeconds) + " seconds";
            return false;
        }
        if (uint64_t(samples.size()) + uint64_t(n) * channels > kMaxSamples) {
            error = "sound of more than " + std::to_string(kMaxSamples / channels) + " frames x " +
                    std::to_string(channels) + " channels is beyond the limit of " + std::to_string(kMaxSamples) + " samples";
            return false;
        }
        samples.insert(samples.end(), block.begin(), block.begin() + ptrdiff_t(size_t(n) * channels));
    }
    if (const int e = stb_vorbis_get_error(v); e != VORBIS__no_error && e != VORBIS_need_more_data) {
        error = "cannot decode sound file: damaged Ogg Vorbis stream (decoder error " + std::to_string(e) + ")";
        return false;
    }
    ClampSamples(samples);
    out.sampleRate = int(info.sample_rate);
    out.channels = info.channels;
    out.samples = std::move(samples);
    return true;
}

}  // namespace

bool ReadSoundFile(const std::string& path, SoundData& out, std::string& error) {
    if (IsOggFile(path)) return ReadOggVorbis(path, out, error);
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
    ClampSamples(samples);
    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    out.samples = std::move(samples);
    return true;
}

// The mix goes through libsndfile's virtual I/O into an OutputFile, so every write, the
// header rewrite at the end and the close are checked, and the file appears whole or not at all.
namespace {

sf_count_t FileLength(void* user) {
    struct stat st {};
    return ::fstat(static_cast<OutputFile*>(user)->Fd(), &st) == 0 ? sf_count_t(st.st_size) : -1;
}
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    return sf_count_t(::lseek(static_cast<OutputFile*>(user)->Fd(), off_t(offset), whence));
}
sf_count_t Read(void* data, sf_count_t count, void* user) {
    const ssize_t n = ::read(static_cast<OutputFile*>(user)->Fd(), data, size_t(count));
    return n < 0 ? 0 : sf_count_t(n);
}
sf_count_t WriteBytes(const void* data, sf_count_t count, void* user) {
    std::string ignored;  // the failure stays in the file and is reported by Commit
    return static_cast<OutputFile*>(user)->Write(data, size_t(count), ignored) ? count : 0;
}
sf_count_t Tell(void* user) { return sf_count_t(::lseek(static_cast<OutputFile*>(user)->Fd(), 0, SEEK_CUR)); }

SF_VIRTUAL_IO g_fileIo{FileLength, Seek, Read, WriteBytes, Tell};

}  // namespace

WavWriter::~WavWriter() {
    if (m_file) sf_close(static_cast<SNDFILE*>(m_file));
}

bool WavWriter::Open(const std::string& path, int sampleRate, int channels, std::string& error) {
    m_out = std::make_unique<OutputFile>();
    if (!m_out->Open(path, error)) return false;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_virtual(&g_fileIo, SFM_WRITE, &info, m_out.get());
    if (!f) {
        error = "cannot write " + path + ": " + sf_error_number(sf_error(nullptr));
        m_out.reset();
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
        error = "cannot write " + m_path + ": " + (m_out->Failure().empty() ? sf_strerror(f) : m_out->Failure());
        return false;
    }
    return true;
}

bool WavWriter::Close(std::string& error) {
    SNDFILE* f = static_cast<SNDFILE*>(m_file);
    m_file = nullptr;
    if (!f) return true;
    const bool closed = sf_close(f) == 0;
    const bool ok = m_out->Commit(error, closed);
    m_out.reset();
    return ok;
}

}  // namespace engine
