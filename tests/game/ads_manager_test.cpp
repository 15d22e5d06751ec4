// AdsManager: the initialisation's calls and their order, adverts shown only when loaded, and
// keys that are missing or malformed: a clear error, no initialisation, a running game, and the
// key's text in no log line and no dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ads/ads.h"
#include "game/scene_flow_fixture.h"

namespace game_test {
namespace {

// Drives the component through scene text and judges it by the calls that the ad service has
// recorded, and by the log and a dump where the key must not leak. A case loads a scene, steps the
// world so that initialisation can happen, and only then asks for adverts. The two parameterised
// suites derive from this fixture, so they look up the component and compare call names in the
// same way. The key comes from an environment variable, which therefore has to be in its final
// state before the scene loads.
class AdsManagerTest : public GameFlowTest {
protected:
    game::AdsManager& Ads() const { return At<game::AdsManager>("/Ads"); }
    // Drops the arguments and keeps the recorded order, so one vector comparison catches a
    // missing, repeated or misplaced call.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> out;
        for (const auto& c : engine::Ads(*world).Calls()) out.push_back(c.name);
        return out;
    }
    /// Every text the run has shown: the log and a dump.
    std::string Everything() const {
        std::string all = world->Dump();
        // The line break after each entry keeps a search from matching text that runs across two
        // entries.
        for (const auto& e : world->GetLog().Entries()) all += e.text + "\n";
        return all;
    }
};

TEST_F(AdsManagerTest, InitialisesInTestModeMutedWithBothTypesAndConsent) {
    LoadFileOk(R"([{"name": "Ads", "components": [{"type": "AdsManager", "IsTesting": true,
                   "APP_KEY": {"env": "EMBER_TEST_GAME_ADS_KEY"}}]}])");
    Step();
    const auto& calls = engine::Ads(*world).Calls();
    // Fatal on a mismatch, because the lines below index the first three calls.
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"setTesting", "muteVideosWhenCallsMuted", "initialize"}));
    EXPECT_EQ(calls[0].flag, 1);
    EXPECT_EQ(calls[1].flag, 1);
    // The whole mask is compared, so an extra bit fails as surely as a missing one.
    EXPECT_EQ(calls[2].mask, 131);
    EXPECT_EQ(calls[2].flag, 1);
    EXPECT_EQ(calls[2].frame, 1u);
    EXPECT_EQ(Everything().find(kGameKey), std::string::npos);
}

// One row: what the network has loaded, which show call is made, and how many adverts of each type
// must result.
struct Show {
    const char* name;
    engine::AdFill fill;
    bool video;  ///< ShowAdsVideo, else ShowAds
    int interstitials, videos;
};

class ShowTest : public AdsManagerTest, public testing::WithParamInterface<Show> {};

TEST_P(ShowTest, ShowsOnlyWhatIsLoaded) {
    const Show& c = GetParam();
    LoadGame({}, {}, c.fill);
    Step();
    if (c.video) Ads().ShowAdsVideo();
    else Ads().ShowAds();
    // Both types are counted in each row, so showing the loaded advert in place of the requested
    // one fails too: "interstitialMissing" has a video loaded and still expects 0 and 0.
    EXPECT_EQ(AdShows(engine::kAdInterstitial), c.interstitials);
    EXPECT_EQ(AdShows(engine::kAdRewardedVideo), c.videos);
}

INSTANTIATE_TEST_SUITE_P(Fills, ShowTest,
                         testing::Values(Show{"interstitialLoaded", engine::AdFill::Interstitial, false, 1, 0},
                                         Show{"interstitialMissing", engine::AdFill::Video, false, 0, 0},
                                         Show{"videoLoaded", engine::AdFill::Video, true, 0, 1},
                                         Show{"videoMissing", engine::AdFill::Interstitial, true, 0, 0},
                                         Show{"bothForVideo", engine::AdFill::Both, true, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsManagerTest, ASecondShowNeedsASecondLoadedAdvert) {
    LoadFileOk(R"([{"name": "Ads", "components": [{"type": "AdsManager", "APP_KEY": {"env": "EMBER_TEST_GAME_ADS_KEY"}}]}])",
               "", false);
    auto net = std::make_unique<engine::LocalAdNetwork>(engine::AdFill::Interstitial, 1);
    // Taken before the move below, which leaves net null; the service owns the network from then
    // on.
    engine::LocalAdNetwork* local = net.get();
    engine::Ads(*world).SetNetwork(std::move(net));
    // Starting waits until the network has been replaced, so the component meets the new one from
    // its first frame.
    Boot();
    Step();
    Ads().ShowAds();
    Ads().ShowAds();
    EXPECT_EQ(local->Shown(engine::kAdInterstitial), 1);
    EXPECT_EQ(AdShows(), 1);
}

struct BadKey {
    const char* name;
    const char* value;  ///< of the variable; null: unset
    // A fragment of the message is enough, as in the "tooShort" row, which gives only its end.
    const char* cause;
};

class BadKeyTest : public AdsManagerTest, public testing::WithParamInterface<BadKey> {};

TEST_P(BadKeyTest, IsAClearErrorAndTheGameRunsOnWithoutAdverts) {
    const BadKey& c = GetParam();
    // The last argument overwrites a value already in the environment; the other branch removes
    // one, so neither case depends on the shell that runs the test.
    if (c.value) setenv(kKeyVar, c.value, 1);
    else unsetenv(kKeyVar);
    LoadGame();
    Step(3);
    // Three frames and one error: a failed initialisation is not reported again each frame.
    EXPECT_EQ(ClaimErrors(c.cause), 1);
    EXPECT_TRUE(world->GetLog().Entries().back().text.ends_with("; the ad network is not initialised."));
    // The two settings calls are still made; only "initialize" is held back.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"setTesting", "muteVideosWhenCallsMuted"}));
    Ads().ShowAds();
    EXPECT_EQ(AdShows(), 0);
    Scene().ReturnToMenu(false);
    Step(40);
    EXPECT_TRUE(Active("/MapMenu"));
    EXPECT_EQ(ClaimErrors(c.cause), 1);  // the new scene run tries again
    // The "unset" row has a null value, which must not reach find().
    if (c.value) {
        EXPECT_EQ(Everything().find(c.value), std::string::npos);
    }
}

// "upperCase" has the right length, 32 + 16 = 48 characters, and fails only by its letters;
// "tooShort" has valid letters but just 32 characters.
INSTANTIATE_TEST_SUITE_P(
    Keys, BadKeyTest,
    testing::Values(BadKey{"unset", nullptr, "AdsManager on /Ads: no application key: environment variable EMBER_TEST_GAME_ADS_KEY is not set"},
                    BadKey{"upperCase", "00112233445566778899AABBCCDDEEFF0011223344556677",
                           "the application key from environment variable EMBER_TEST_GAME_ADS_KEY is not 48 lowercase "
                           "hexadecimal characters"},
                    BadKey{"tooShort", "00112233445566778899aabbccddeeff", "is not 48 lowercase hexadecimal characters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsManagerTest, AKeyWrittenIntoTheSceneIsRefusedWithoutQuotingIt) {
    std::string error;
    EXPECT_FALSE(LoadFile(R"([{"name": "Ads", "components": [{"type": "AdsManager", "APP_KEY": ")" + kGameKey + R"("}]}])",
                          error));
    EXPECT_NE(error.find("/objects/0/components/0/APP_KEY: the application key must not be written in a scene file"),
              std::string::npos)
        << error;
    // The load error is handed back in a string of its own, so it is searched separately from the
    // log.
    EXPECT_EQ(error.find(kGameKey), std::string::npos);
}

}  // namespace
}  // namespace game_test
