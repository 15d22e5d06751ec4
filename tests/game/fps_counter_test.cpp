// FPSCounter: the rate of one frame sampled every 0.1 s, its label rounded half to even, and
// the grey box and black label it draws in the immediate-mode UI.
#include "game/fps_counter.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/probe.h"
#include "engine/ui/gui.h"
#include "game/register.h"

namespace game_test {
namespace {

struct Rounding {
    float count;
    const char* label;
};

class FpsLabelTest : public testing::TestWithParam<Rounding> {};

TEST_P(FpsLabelTest, RoundsToTheNearestWholeNumberAHalfToTheEvenOne) {
    EXPECT_EQ(game::FPSCounter::Label(GetParam().count), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Counts, FpsLabelTest,
                         testing::Values(Rounding{0, "FPS: 0"}, Rounding{0.5f, "FPS: 0"}, Rounding{1.5f, "FPS: 2"},
                                         Rounding{59.5f, "FPS: 60"}, Rounding{60.5f, "FPS: 60"},
                                         Rounding{64, "FPS: 64"}, Rounding{119.6f, "FPS: 120"},
                                         Rounding{1e6f, "FPS: 1000000"}));

class FpsCounterTest : public engine_test::WorldTest {
protected:
    FpsCounterTest() {
        engine::RegisterEngineTypes(registry);
        game::RegisterTypes(registry);
    }
    void LoadCounter() { Load(R"([{"name": "Fps", "components": [{"type": "FPSCounter"}]}])"); }
    std::string Shown() const {
        const auto& draws = engine::Gui(*world).Draws();
        return draws.size() == 2 ? draws[1].text : "";
    }
};

struct FrameCase {
    double dt;
    const char* label;
};

class FpsFrameTest : public FpsCounterTest, public testing::WithParamInterface<FrameCase> {};

TEST_P(FpsFrameTest, ShowsTheRateOfTheMeasuredFrame) {
    LoadCounter();
    Step(1, GetParam().dt);
    EXPECT_EQ(Shown(), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Frames, FpsFrameTest,
                         testing::Values(FrameCase{1.0 / 64, "FPS: 64"}, FrameCase{2.0, "FPS: 0"},
                                         FrameCase{1.0 / 60, "FPS: 60"}, FrameCase{0.1, "FPS: 10"}));

TEST_F(FpsCounterTest, SamplesAboutTenTimesASecondNotEveryFrame) {
    LoadCounter();
    Step(1, 1.0 / 50);  // measured when first active: 50
    Step(4, 1.0 / 25);  // 0.16 s after the first measurement: measured again in frame 4
    EXPECT_EQ(Shown(), "FPS: 25");
    Load(R"([{"name": "Fps", "components": [{"type": "FPSCounter"}]}])");
    Step(1, 1.0 / 50);
    Step(2, 1.0 / 25);  // 0.08 s: no new measurement yet
    EXPECT_EQ(Shown(), "FPS: 50");
}

TEST_F(FpsCounterTest, DrawsAGreyBoxAndABlackLabelAtDepthTwo) {
    LoadCounter();
    EXPECT_TRUE(engine::Gui(*world).Draws().empty());
    Step(1, 1.0 / 64);
    const auto& draws = engine::Gui(*world).Draws();
    ASSERT_EQ(draws.size(), 2u);
    const engine::Rect rect{5, 5, 185, 125};
    EXPECT_EQ(draws[0].kind, engine::GuiDraw::Kind::Texture);
    EXPECT_EQ(draws[0].rect, rect);
    EXPECT_EQ(draws[0].texture.builtin, engine::GuiService::GreyTexture().builtin);
    EXPECT_EQ(draws[0].color, (engine::Color{1, 1, 1, 1}));  // the colour at the start of the pass
    EXPECT_EQ(draws[0].depth, 2);
    EXPECT_EQ(draws[1].kind, engine::GuiDraw::Kind::Label);
    EXPECT_EQ(draws[1].rect, rect);
    EXPECT_EQ(draws[1].color, (engine::Color{0, 0, 0, 1}));
    EXPECT_EQ(draws[1].fontSize, 36);
    EXPECT_EQ(draws[1].text, "FPS: 64");
    Step(1, 1.0 / 64);  // every pass starts white again, so the box stays grey
    EXPECT_EQ(engine::Gui(*world).Draws()[0].color, (engine::Color{1, 1, 1, 1}));
}

}  // namespace
}  // namespace game_test
