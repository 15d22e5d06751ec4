// A scene that reloads itself every frame, 10 000 times: the world decodes each sound file once
// and every reload's clips share those samples, so the memory a reload leaves behind is the
// run's record only (a few bytes a sound), not another copy of the clips. The figures of a
// process watched through /proc are in docs/limits.md.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/engine.h"
#include "engine/audio_fixture.h"

namespace scene_reload_test {
namespace {

using engine_test::WriteConstantWav;
using engine_test::WriteOgg;

/// Asks for its scene to be loaded again in every frame.
class Reloader : public engine::Behaviour {
public:
    void Update() override { GetWorld().LoadScene(GetWorld().SceneName()); }
};

struct ReloadCase {
    const char* name;
    const char* objects;  ///< the scene's objects; a Reloader is added
    size_t files;         ///< distinct sound files in the scene
};

class SceneReloadTest : public engine_test::SceneFileTest, public testing::WithParamInterface<ReloadCase> {
protected:
    SceneReloadTest() {
        engine::RegisterEngineTypes(registry);
        registry.Register<Reloader>("Reloader");
    }
};

TEST_P(SceneReloadTest, ClipsAreDecodedOncePerWorld) {
    const ReloadCase& c = GetParam();
    ASSERT_TRUE(WriteOgg(dir.File("sounds/music.ogg"), 22050, 2, 22050 * 4));
    ASSERT_TRUE(WriteConstantWav(dir.File("sounds/hit.wav"), 8000, 800, 1000));
    LoadFileOk(std::string("[") + c.objects + R"(, {"name": "R", "components": [{"type": "Reloader"}]}])");
    const engine::AudioService& audio = engine::Audio(*world);
    EXPECT_EQ(audio.Clips().Count(), c.files);
    constexpr int kReloads = 10000;
    for (int i = 0; i < kReloads; ++i) world->Step(engine_test::kFrame);
    EXPECT_EQ(audio.Clips().Count(), c.files) << "a reload decoded a file again";
    std::set<const engine::SoundData*> samples;
    for (const engine::Sound& s : audio.Sounds()) samples.insert(s.clip.Data());
    EXPECT_EQ(samples.size(), c.files) << "every sound of every reload plays the same decoded samples";
    EXPECT_GE(audio.Sounds().size(), size_t(kReloads)) << "the scene played on every load";
    CheckNoUnexpectedErrors();
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneReloadTest,
    testing::Values(
        ReloadCase{"music",
                   R"({"name": "S", "components": [{"type": "AudioSource", "clip": {"asset": "sounds/music.ogg"}, "loop": true, "playOnAwake": true}]})",
                   1},
        ReloadCase{"oneFileOnManySources",
                   R"({"name": "S", "components": [{"type": "AudioSource", "clip": {"asset": "sounds/hit.wav"}, "playOnAwake": true}]},
                      {"name": "T", "components": [{"type": "AudioSource", "clip": {"asset": "sounds/hit.wav"}, "playOnAwake": true}]},
                      {"name": "U", "active": false, "components": [{"type": "AudioSource", "clip": {"asset": "sounds/hit.wav"}}]})",
                   1},
        ReloadCase{"twoFiles",
                   R"({"name": "S", "components": [{"type": "AudioSource", "clip": {"asset": "sounds/music.ogg"}, "loop": true, "playOnAwake": true},
                                                   {"type": "AudioSource", "clip": {"asset": "sounds/hit.wav"}, "playOnAwake": true}]})",
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scene_reload_test
