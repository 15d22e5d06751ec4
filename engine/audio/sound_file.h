#pragma once
// Sound files, behind one small interface so that the sound library stays in this folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_write.h"

namespace engine {

/// Decoded samples of a sound file.
struct SoundData {
    int sampleRate = 0;          ///< frames per second
    int channels = 0;
    std::vector<float> samples;  ///< interleaved, frames x channels, in [-1, 1]
    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

/// Reads a WAV or Ogg Vorbis file (WAV and the other formats through libsndfile, Ogg through
/// stb_vorbis). On failure returns
/// false and sets error to the cause. Files of more than 8 channels, outside 1000 to 384000
/// frames per second, longer than 10 minutes or of more than 2^26 samples (frames x channels)
/// are refused.
bool ReadSoundFile(const std::string& path, SoundData& out, std::string& error);

/// Writes a 16-bit PCM WAV file block by block, so that a long mix never sits in memory whole.
/// The file appears at Close() whole, or not at all (engine/core/file_write.h).
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    bool Open(const std::string& path, int sampleRate, int channels, std::string& error);
    bool Write(const std::vector<int16_t>& samples, std::string& error);  ///< interleaved
    bool Close(std::string& error);

private:
    void* m_file = nullptr;  ///< the sound library's handle
    std::unique_ptr<OutputFile> m_out;
    std::string m_path;
};

}  // namespace engine
