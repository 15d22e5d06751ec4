// CanvasGroupState: the panel group's state at creation, fading open and closed at its rate,
// switching at once, the scene-bound ForceOpen and OpenState, and a group that is missing.
#include "game/canvas_group_state.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/probe.h"
#include "engine/ui/controls.h"
#include "game/register.h"

namespace game_test {
namespace {

using engine::CanvasGroup;
using game::CanvasGroupState;

// Loads a small panel from scene text, steps the world with a chosen frame time and compares the
// group's alpha and raycast blocking with what the state asks for. The fixture registers the
// engine's and the game's types first, since the scene text names components of both. The
// parameterised suite checks the rate and the limits of a fade; the other tests cover creation,
// calls bound to buttons, the scale and an object without a group. Setting Open only requests a
// fade, which the following steps carry out, while ForceOpen acts within the call.
class CanvasGroupStateTest : public engine_test::WorldTest {
protected:
    CanvasGroupStateTest() {
        engine::RegisterEngineTypes(registry);
        game::RegisterTypes(registry);
    }
    /// One panel "/P" with a group (alpha 0.5 in the scene) and a state with these fields.
    void LoadPanel(const std::string& state, const std::string& scale = "[1, 1, 1]") {
        // The fields are spliced in as bare text without braces, and the comma before them is
        // added only when there are some, since a stray one would break the JSON. The alpha of 0.5
        // is neither end of a fade, so a test can tell that the state has overwritten it.
        Load(R"([{"name": "P", "scale": )" + scale +
             R"(, "components": [{"type": "CanvasGroup", "alpha": 0.5},
                 {"type": "CanvasGroupState")" +
             (state.empty() ? "" : ", " + state) + "}]}]");
    }
    // Dereferenced unchecked, so the loaded panel must have the component.
    CanvasGroup& Group() const { return *Obj("/P")->GetComponent<CanvasGroup>(); }
    CanvasGroupState& State() const { return *Obj("/P")->GetComponent<CanvasGroupState>(); }
};

TEST_F(CanvasGroupStateTest, CreationSetsTheGroupFromOpen) {
    LoadPanel("");
    // No step has run yet: the values come from creation, not from a fade.
    EXPECT_EQ(Group().Alpha(), 1.f);
    EXPECT_TRUE(Group().BlocksRaycasts());
    LoadPanel(R"("Open": false)");
    EXPECT_EQ(Group().Alpha(), 0.f);
    EXPECT_FALSE(Group().BlocksRaycasts());
}

struct Fade {
    const char* name;
    bool opening;  ///< from closed (alpha 0) to open, or the other way
    float speed;
    bool fast;
    double dt;
    // The alpha after one step of dt * speed; from closed, 1/60 * 3 gives 0.05.
    float afterOneFrame;
};

class FadeTest : public CanvasGroupStateTest, public testing::WithParamInterface<Fade> {};

TEST_P(FadeTest, MovesTheAlphaByTheEasedStepAndNeverPastItsEnd) {
    const Fade& c = GetParam();
    // The panel starts in the opposite state, so that setting Open later begins a fade.
    LoadPanel(std::string(R"("Open": )") + (c.opening ? "false" : "true") + R"(, "Speed": )" + std::to_string(c.speed) +
              R"(, "Fast": )" + (c.fast ? "true" : "false"));
    Step(1, c.dt);  // first-active frame: nothing to move yet
    State().Open = c.opening;
    Step(1, c.dt);
    EXPECT_FLOAT_EQ(Group().Alpha(), c.afterOneFrame);
    // Blocking switches in the first frame of the fade, while the alpha may still be at 0.05 or
    // 0.95.
    EXPECT_EQ(Group().BlocksRaycasts(), c.opening);
    float last = Group().Alpha();
    for (int i = 0; i < 600; ++i) {
        Step(1, c.dt);
        const float a = Group().Alpha();
        // The alpha may stand still but never turn back or pass its end.
        ASSERT_TRUE(c.opening ? a >= last && a <= 1 : a <= last && a >= 0) << "frame " << i << ": " << a;
        last = a;
    }
    // A tolerance instead of equality, because easing by a fraction of the remaining distance need
    // not land exactly on the end.
    EXPECT_NEAR(last, c.opening ? 1.f : 0.f, 1e-6f);
}

// "RateClampedToOneStep" would move by 100/30, about 3.3, and must stop at 1; "SlowFrames" moves
// by 0.1 * 3 = 0.3.
INSTANTIATE_TEST_SUITE_P(Cases, FadeTest,
                         testing::Values(Fade{"OpeningAtSixtyFps", true, 3, false, 1.0 / 60, 0.05f},
                                         Fade{"ClosingAtSixtyFps", false, 3, false, 1.0 / 60, 0.95f},
                                         Fade{"OpeningFast", true, 3, true, 1.0 / 60, 1},
                                         Fade{"ClosingFast", false, 3, true, 1.0 / 60, 0},
                                         Fade{"RateClampedToOneStep", true, 100, false, 1.0 / 30, 1},
                                         Fade{"SlowFrames", true, 3, false, 0.1, 0.3f}),
                         [](const testing::TestParamInfo<Fade>& i) { return std::string(i.param.name); });

TEST_F(CanvasGroupStateTest, TheFirstFadeStepIsTheFloatOfTheEasing) {
    LoadPanel(R"("Open": false)");
    Step();
    State().Open = true;
    Step();
    // The frame time is narrowed to float before the multiplication. The comparison below is
    // exact, so another order of rounding could fail here while passing the tolerant check in
    // FadeTest.
    const float c = float(1.0 / 60) * 3.f;
    EXPECT_EQ(Group().Alpha(), 0.f + (1.f - 0.f) * c);
}

TEST_F(CanvasGroupStateTest, ForceOpenSwitchesAtOnceAndOpenStateFadesFromScene) {
    Load(R"([{"name": "P", "components": [{"type": "CanvasGroup"}, {"type": "CanvasGroupState"}]},
             {"name": "Close", "components": [{"type": "Button", "onClick": [
                 {"object": "/P", "component": "CanvasGroupState", "method": "ForceOpen", "args": [false]}]}]},
             {"name": "Open", "components": [{"type": "Button", "onClick": [
                 {"object": "/P", "component": "CanvasGroupState", "method": "OpenState", "args": [true]}]}]}])");
    Step();
    // Nothing is stepped between the press and the checks, so the bound call has to act inside
    // Press().
    Obj("/Close")->GetComponent<engine::Button>()->Press();
    EXPECT_FALSE(State().Open);
    EXPECT_EQ(Group().Alpha(), 0.f) << "without Fast, still at once";
    EXPECT_FALSE(Group().BlocksRaycasts());
    Obj("/Open")->GetComponent<engine::Button>()->Press();
    EXPECT_TRUE(State().Open);
    EXPECT_EQ(Group().Alpha(), 0.f) << "OpenState leaves the fade to the frame ticks";
    Step();
    EXPECT_FLOAT_EQ(Group().Alpha(), 0.05f);
    // Called in mid-fade at 0.05, it jumps straight to the end.
    State().ForceOpen(true);
    EXPECT_EQ(Group().Alpha(), 1.f);
    EXPECT_TRUE(Group().BlocksRaycasts());
}

TEST_F(CanvasGroupStateTest, ScaleToOneHoldsTheScaleOnlyWhileOpen) {
    LoadPanel(R"("ScaleToOne": true, "Open": false)", "[2, 2, 2]");
    Step(2);
    EXPECT_EQ(Obj("/P")->LocalScale(), (engine::Vec3{2, 2, 2}));
    State().Open = true;
    // One frame is enough: the scale is set outright, not eased like the alpha.
    Step();
    EXPECT_EQ(Obj("/P")->LocalScale(), (engine::Vec3{1, 1, 1}));
}

TEST_F(CanvasGroupStateTest, WithoutAGroupItSaysSoAndStaysInert) {
    Load(R"([{"name": "P", "components": [{"type": "CanvasGroupState"}]}])");
    ExpectError("CanvasGroupState on /P needs a CanvasGroup on its object.");
    Step(3);
    // Open still follows the call although there is no group to change.
    Obj("/P")->GetComponent<CanvasGroupState>()->ForceOpen(false);
    EXPECT_FALSE(Obj("/P")->GetComponent<CanvasGroupState>()->Open);
}

}  // namespace
}  // namespace game_test
