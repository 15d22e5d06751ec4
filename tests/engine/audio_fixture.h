#pragma once
// Shared helpers of the audio and advert tests.
//
// - TempDir: a fresh folder under the system's temporary folder (outside any repository),
//   removed with everything in it at the end of the test.
// - WriteWav, WriteOgg: small sound files made on the spot, so no test depends on shipped data.
// - SceneFileTest: WorldTest that loads its inline scene as if from a file in a TempDir, so
//   {"asset": ...} references resolve against that folder.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/audio/sound_file.h"
#include "engine/probe.h"

namespace engine_test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ember-audio-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    void WriteText(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((m_path / name).parent_path());
        std::ofstream(m_path / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path m_path;
};

/// A 16-bit PCM WAV file of interleaved samples.
inline bool WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    engine::WavWriter w;
    std::string error;
    return w.Open(path, rate, channels, error) && w.Write(samples, error) && w.Close(error);
}

/// A mono WAV of frames samples, all of one value (16384 reads back as exactly 0.5).
inline bool WriteConstantWav(const std::string& path, int rate, size_t frames, int16_t value) {
    return WriteWav(path, rate, 1, std::vector<int16_t>(frames, value));
}

/// An OGG Vorbis file holding a sine tone.
inline bool WriteOgg(const std::string& path, int rate, int channels, size_t frames) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> s(frames * size_t(channels));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.25f * float(std::sin(double(i / size_t(channels)) * 0.05));
    const bool ok = sf_writef_float(f, s.data(), sf_count_t(frames)) == sf_count_t(frames);
    return sf_close(f) == 0 && ok;
}

class SceneFileTest : public WorldTest {
protected:
    /// Loads the inline scene as the file dir/scene.json; false (with error) when it fails.
    /// With startUp false the creation steps wait for Boot(), so the store can be set first.
    bool LoadFile(const std::string& objects, std::string& error, const std::string& extra = "", bool startUp = true) {
        CheckNoUnexpectedErrors();
        world.reset();
        engine::Value doc;
        if (!engine::ParseJson(SceneJson(objects, extra), doc, error)) return false;
        world = std::make_unique<engine::World>(registry, 0);
        engine::AddEngineServices(*world);
        engine::SceneLoadOptions options;
        options.startUp = startUp;
        return world->LoadSceneValue(doc, dir.File("scene.json"), error, options);
    }
    void LoadFileOk(const std::string& objects, const std::string& extra = "", bool startUp = true) {
        std::string error;
        ASSERT_TRUE(LoadFile(objects, error, extra, startUp)) << error;
    }

    TempDir dir;
};

}  // namespace engine_test
