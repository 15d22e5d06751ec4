// AudioController: each operation plays its clip once on the shared source, hits pick one of
// the impact clips uniformly, and missing clips or source are reported once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/audio/audio.h"
#include "game/scene_flow_fixture.h"

namespace game_test {
namespace {

// Plays sounds through the component and then reads the world's list of sounds, where clip name,
// source and state can be compared without any audio output. The parameterised suite covers
// operations with a single clip, the next test covers the random choice among impact clips, and
// the last one covers scenes with gaps in them. Faults are counted by claiming the logged errors,
// so a repeated report is noticed.
class AudioControllerTest : public GameFlowTest {
protected:
    game::AudioController& Audio() const { return At<game::AudioController>("/Audio"); }
};

struct Operation {
    const char* name;
    // A member pointer, so one test body can call each operation.
    void (game::AudioController::*call)();
    // The bare name; the test adds the "sounds/" folder and the ".wav" ending.
    const char* clip;
};

class AudioOperationTest : public AudioControllerTest, public testing::WithParamInterface<Operation> {};

TEST_P(AudioOperationTest, PlaysItsClipOnceOnTheSharedSource) {
    const Operation& c = GetParam();
    LoadGame();
    Step();
    // Sounds already in the list after loading are skipped by starting the checks at this index.
    const size_t before = engine::Audio(*world).Sounds().size();
    (Audio().*c.call)();
    (Audio().*c.call)();
    const auto& sounds = engine::Audio(*world).Sounds();
    ASSERT_EQ(sounds.size(), before + 2);
    for (size_t i = before; i < sounds.size(); ++i) {
        EXPECT_EQ(sounds[i].clip.Name(), std::string("sounds/") + c.clip + ".wav");
        EXPECT_EQ(sounds[i].source, "/Audio");
        EXPECT_TRUE(sounds[i].oneShot);
        EXPECT_FALSE(sounds[i].Stopped());  // the second overlaps the first
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, AudioOperationTest,
                         testing::Values(Operation{"click", &game::AudioController::OnClick, "click"},
                                         Operation{"win", &game::AudioController::OnWin, "win"},
                                         Operation{"shoot", &game::AudioController::OnShoot, "shoot"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioControllerTest, ImpactsPickEachOfFourClipsAboutEquallyAndNoOther) {
    LoadGame();
    // With equal chances each clip expects 1000 hits with a standard deviation of about 27, so the
    // margin of 150 is more than five deviations and a fair choice practically never fails.
    constexpr int kHits = 4000;
    for (int i = 0; i < kHits; ++i) Audio().OnImpact();
    std::map<std::string, int> counts;
    for (const engine::Sound& s : engine::Audio(*world).Sounds()) ++counts[s.clip.Name()];
    // Checked before the loop, because counts[...] would insert a missing name with 0. It also
    // shows that no fifth clip was played.
    ASSERT_EQ(counts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const int n = counts["sounds/impact" + std::to_string(i) + ".wav"];
        EXPECT_GT(n, kHits / 4 - 150) << i;
        EXPECT_LT(n, kHits / 4 + 150) << i;
    }
}

TEST_F(AudioControllerTest, MissingClipsAndSourceAreReportedOnce) {
    // A has a source but no click clip and an empty second impact entry, B has a clip but no
    // source, and C has a source but no impact clips.
    LoadFileOk(R"([{"name": "A", "components": [{"type": "AudioSource"}, {"type": "AudioController",
                   "SFX": {"object": "/A"}, "ImpactSnd": [{"asset": "sounds/impact0.wav"}, null]}]},
                   {"name": "B", "components": [{"type": "AudioController", "ClickSnd": {"asset": "sounds/click.wav"}}]},
                   {"name": "C", "components": [{"type": "AudioSource"}, {"type": "AudioController", "SFX": {"object": "/C"}}]}])");
    auto& a = At<game::AudioController>("/A");
    auto& b = At<game::AudioController>("/B");
    auto& c = At<game::AudioController>("/C");
    // A's missing entry is one of two, so twenty fair picks miss it, or miss the good one, about
    // once in a million each.
    for (int i = 0; i < 20; ++i) {
        a.OnClick();
        a.OnImpact();
        b.OnClick();
        c.OnImpact();
    }
    EXPECT_EQ(ClaimErrors("AudioController on /A has no ClickSnd; that sound is not played."), 1);
    EXPECT_EQ(ClaimErrors("AudioController on /A has no ImpactSnd[1]; that sound is not played."), 1);
    EXPECT_EQ(ClaimErrors("AudioController on /B has no SFX; no sound is played."), 1);
    EXPECT_EQ(ClaimErrors("AudioController on /C has no ImpactSnd entries; no impact sound is played."), 1);
    int played = 0;
    for (const engine::Sound& s : engine::Audio(*world).Sounds()) played += s.clip.Name() == "sounds/impact0.wav";
    EXPECT_GT(played, 0);
    // Equal totals mean that impact0 was the only clip heard: the faulty calls added nothing to
    // the list.
    EXPECT_EQ(size_t(played), engine::Audio(*world).Sounds().size());
}

}  // namespace
}  // namespace game_test
