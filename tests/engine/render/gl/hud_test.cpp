// The shapes of the joystick, the heading strip and world bars: where the knob goes for a
// deflection, which heading sits under the strip's middle for a texture rectangle (also after
// many turns), that bad rectangles draw the band alone, and how world bars follow the view;
// and the grading's settings as the IR view's shader takes them.
#include "engine/render/gl/hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/engine.h"
#include "engine/probe.h"
#include "engine/render/color_grading.h"
#include "engine/render/gl/grading.h"
#include "engine/scene/registry.h"

namespace hud_test {
namespace {

using engine::Rect;
using engine::gl::HudShapes;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct KnobCase {
    const char* name;
    float horizontal, vertical;
    float x, y;  ///< expected knob centre
};

class JoystickKnob : public testing::TestWithParam<KnobCase> {};

TEST_P(JoystickKnob, SitsWhereTheStickIsHeld) {
    // A 200 x 100 rectangle: base 100 across, knob 40, so the knob travels 30 each way.
    HudShapes s;
    engine::gl::JoystickShapes(Rect{100, 50, 200, 100}, GetParam().horizontal, GetParam().vertical,
                               engine::Color{1, 1, 1, 0.3f}, s);
    ASSERT_EQ(s.quads.size(), 2u);
    const auto& base = s.quads[0];
    const auto& knob = s.quads[1];
    EXPECT_TRUE(base.disc && knob.disc);
    EXPECT_FLOAT_EQ(base.x0, 150);
    EXPECT_FLOAT_EQ(base.x1, 250);
    EXPECT_FLOAT_EQ(base.y0, 50);
    EXPECT_FLOAT_EQ(base.y1, 150);
    EXPECT_FLOAT_EQ(knob.x1 - knob.x0, 40);
    EXPECT_FLOAT_EQ((knob.x0 + knob.x1) / 2, GetParam().x);
    EXPECT_FLOAT_EQ((knob.y0 + knob.y1) / 2, GetParam().y);
    // The knob stands out from a faint base.
    EXPECT_GT(knob.color.a, base.color.a);
}

INSTANTIATE_TEST_SUITE_P(Deflections, JoystickKnob,
                         testing::Values(KnobCase{"centred", 0, 0, 200, 100}, KnobCase{"right", 1, 0, 230, 100},
                                         KnobCase{"upLeft", -0.5f, 1, 185, 130},
                                         KnobCase{"beyondTheEdgeIsClamped", 7, -3, 230, 70},
                                         KnobCase{"notANumberIsCentred", kNaN, kNaN, 200, 100}),
                         [](const testing::TestParamInfo<KnobCase>& i) { return std::string(i.param.name); });

struct SliderCase {
    const char* name;
    Rect rect;
    float t;
    float knobX, knobY;  ///< expected knob centre
    float fillX1, fillY1;  ///< expected far corner of the fill
};

class SliderLayout : public testing::TestWithParam<SliderCase> {};

TEST_P(SliderLayout, RunsAlongTheLongerSide) {
    const SliderCase& c = GetParam();
    HudShapes s;
    engine::gl::SliderShapes(c.rect, c.t, 1, s);
    ASSERT_EQ(s.quads.size(), 3u);  // track, fill, knob
    EXPECT_FLOAT_EQ(s.quads[1].x1, c.fillX1);
    EXPECT_FLOAT_EQ(s.quads[1].y1, c.fillY1);
    EXPECT_FLOAT_EQ((s.quads[2].x0 + s.quads[2].x1) / 2, c.knobX);
    EXPECT_FLOAT_EQ((s.quads[2].y0 + s.quads[2].y1) / 2, c.knobY);
    // A pointer at the knob sets the value the knob shows.
    EXPECT_FLOAT_EQ(engine::gl::SliderFractionAt(c.rect, {c.knobX, c.knobY}), c.t);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SliderLayout,
    testing::Values(SliderCase{"wide", Rect{0, 0, 200, 20}, 0.25f, 50, 10, 50, 13},
                    SliderCase{"tall", Rect{10, 100, 60, 600}, 0.5f, 40, 400, 49, 400},
                    SliderCase{"tallEmpty", Rect{10, 100, 60, 600}, 0, 40, 100, 49, 100}),
    [](const testing::TestParamInfo<SliderCase>& i) { return std::string(i.param.name); });

TEST(SliderTest, APointerBeyondTheEndsSetsTheEnds) {
    const Rect tall{10, 100, 60, 600};
    EXPECT_EQ(engine::gl::SliderFractionAt(tall, {40, 0}), 0);
    EXPECT_EQ(engine::gl::SliderFractionAt(tall, {40, 5000}), 1);
    EXPECT_EQ(engine::gl::SliderFractionAt(Rect{0, 0, 0, 0}, {1, 1}), 0);  // no size
}

/// The name over the tick nearest to the strip's middle, and that tick's distance from it.
std::string NameAtMiddle(const Rect& strip, const Rect& uv, float* offset = nullptr) {
    HudShapes s;
    engine::gl::CompassStripShapes(strip, uv, engine::Color{1, 1, 1, 0.6f}, s);
    const float middle = strip.Center().x;
    std::string best;
    float nearest = 1e30f;
    for (const auto& l : s.labels)
        if (std::fabs(l.centreX - middle) < std::fabs(nearest)) {
            nearest = l.centreX - middle;
            best = l.text;
        }
    if (offset) *offset = nearest;
    return best;
}

struct HeadingCase {
    const char* name;
    float uvX;
    const char* middle;
};

class HeadingStrip : public testing::TestWithParam<HeadingCase> {};

TEST_P(HeadingStrip, ShowsTheHeadingOfItsTextureRectangleInItsMiddle) {
    float offset = 0;
    EXPECT_EQ(NameAtMiddle(Rect{0, 0, 720, 60}, Rect{GetParam().uvX, 0, 1, 1}, &offset), GetParam().middle);
    EXPECT_NEAR(offset, 0, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Headings, HeadingStrip,
                         testing::Values(HeadingCase{"north", 0, "N"}, HeadingCase{"east", 0.25f, "E"},
                                         HeadingCase{"southWest", 0.625f, "SW"}, HeadingCase{"west", -0.25f, "W"},
                                         HeadingCase{"afterAThousandTurns", 1000.25f, "E"},
                                         HeadingCase{"fullTurn", 1, "N"}),
                         [](const testing::TestParamInfo<HeadingCase>& i) { return std::string(i.param.name); });

TEST(HeadingStripTest, TicksScrollByTheWidthPerTurn) {
    // Ten degrees of turn move every tick 720 x 10 / 360 = 20 pixels to the left.
    HudShapes a, b;
    engine::gl::CompassStripShapes(Rect{0, 0, 720, 60}, Rect{0, 0, 1, 1}, engine::Color{}, a);
    engine::gl::CompassStripShapes(Rect{0, 0, 720, 60}, Rect{10.f / 360.f, 0, 1, 1}, engine::Color{}, b);
    ASSERT_EQ(a.quads.size(), 1u + 25u);  // the band, then a tick every 15 degrees from edge to edge
    for (size_t i = 2; i < a.quads.size(); ++i) {
        bool found = false;
        for (const auto& q : b.quads) found |= std::fabs(q.x0 - (a.quads[i].x0 - 20)) < 0.01f;
        EXPECT_TRUE(found) << "tick " << i;
    }
    for (const auto& q : a.quads) {  // every tick inside the strip
        EXPECT_GE(q.x0, -2);
        EXPECT_LE(q.x1, 722);
    }
}

TEST(HeadingStripTest, ARectangleItCannotShowLeavesTheBandAlone) {
    const Rect cases[] = {{0, 0, 0, 1}, {0, 0, -1, 1}, {0, 0, kNaN, 1}, {kNaN, 0, 1, 1},
                          {0, 0, 1e9f, 1}, {std::numeric_limits<float>::infinity(), 0, 1, 1}};
    for (const Rect& uv : cases) {
        HudShapes s;
        engine::gl::CompassStripShapes(Rect{0, 0, 720, 60}, uv, engine::Color{}, s);
        EXPECT_EQ(s.quads.size(), 1u) << uv.x << " " << uv.width;
        EXPECT_TRUE(s.labels.empty());
    }
}

TEST(WorldBarTest, FollowsTheViewAndFillsFromTheLeft) {
    const engine::Vec2 size{engine::gl::kWorldBarWidth, engine::gl::kWorldBarHeight};
    HudShapes near, far, behind, past;
    // The middle of a 1000 x 500 canvas, 10 and 20 units away, with a projection scale of 2.
    engine::gl::WorldBarShapes({0, 0, 0, 10}, 2, 1000, 500, size, 0.25f, engine::Color{0, 1, 0, 1}, 1, near);
    engine::gl::WorldBarShapes({0, 0, 0, 20}, 2, 1000, 500, size, 0.25f, engine::Color{0, 1, 0, 1}, 1, far);
    engine::gl::WorldBarShapes({0, 0, 0, -10}, 2, 1000, 500, size, 1, engine::Color{}, 1, behind);
    engine::gl::WorldBarShapes({0, 0, 30, 20}, 2, 1000, 500, size, 1, engine::Color{}, 1, past);
    ASSERT_EQ(near.quads.size(), 2u);
    ASSERT_EQ(far.quads.size(), 2u);
    EXPECT_TRUE(behind.quads.empty());
    EXPECT_TRUE(past.quads.empty());
    // 3 units at depth 10 with scale 2 are 3 x 2 / 10 of half the height: 150 pixels.
    EXPECT_FLOAT_EQ(near.quads[0].x1 - near.quads[0].x0, 150);
    EXPECT_FLOAT_EQ((near.quads[0].x0 + near.quads[0].x1) / 2, 500);
    EXPECT_FLOAT_EQ(far.quads[0].x1 - far.quads[0].x0, 75);
    EXPECT_FLOAT_EQ(near.quads[1].x0, near.quads[0].x0);
    EXPECT_FLOAT_EQ(near.quads[1].x1 - near.quads[1].x0, 150 * 0.25f);
    // A fill past 1 fills the bar, none or a fill that is not a number draws the backing alone.
    HudShapes full, empty, nan;
    engine::gl::WorldBarShapes({0, 0, 0, 10}, 2, 1000, 500, size, 3, engine::Color{}, 1, full);
    engine::gl::WorldBarShapes({0, 0, 0, 10}, 2, 1000, 500, size, 0, engine::Color{}, 1, empty);
    engine::gl::WorldBarShapes({0, 0, 0, 10}, 2, 1000, 500, size, kNaN, engine::Color{}, 1, nan);
    ASSERT_EQ(full.quads.size(), 2u);
    EXPECT_FLOAT_EQ(full.quads[1].x1, full.quads[0].x1);
    EXPECT_EQ(empty.quads.size(), 1u);
    EXPECT_EQ(nan.quads.size(), 1u);
}

TEST(DiscTest, IsOpaqueInsideAndClearOutside) {
    const int side = engine::gl::kDiscSide;
    const auto px = engine::gl::DiscPixels(side);
    ASSERT_EQ(px.size(), size_t(side) * size_t(side) * 4);
    auto alpha = [&](int x, int y) { return px[(size_t(y) * size_t(side) + size_t(x)) * 4 + 3]; };
    EXPECT_EQ(alpha(side / 2, side / 2), 255);
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(side - 1, side - 1), 0);
    EXPECT_EQ(alpha(side / 2, 1), 255);
}

class GradeUniformsTest : public engine_test::WorldTest {
protected:
    GradeUniformsTest() { engine::RegisterEngineTypes(registry); }
    engine::gl::GradeUniforms Of(const std::string& fields) {
        Load(R"([{"name": "Cam", "components": [{"type": "Camera"}, {"type": "ColorGrading", )" + fields + "}]}]");
        return engine::gl::GradeUniformsOf(*Obj("/Cam")->GetComponent<engine::ColorGrading>());
    }
};

TEST_F(GradeUniformsTest, TakeTheGradingsSettings) {
    const auto u = Of(R"("whiteHot": false, "tint": [0.5, 1, 0.25, 1], "contrast": 1.4, "exposure": 1)");
    EXPECT_FLOAT_EQ(u.gain, 2);
    EXPECT_FLOAT_EQ(u.contrast, 1.4f);
    EXPECT_FALSE(u.whiteHot);
    EXPECT_EQ(u.tint, (engine::Color{0.5f, 1, 0.25f, 1}));
    // An exposure far out of range stays a finite gain rather than overflowing.
    EXPECT_TRUE(std::isfinite(Of(R"("exposure": 1000)").gain));
    EXPECT_GT(Of(R"("exposure": -1000)").gain, 0);
}

}  // namespace
}  // namespace hud_test
