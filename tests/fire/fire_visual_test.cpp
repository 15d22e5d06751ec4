// The fire visual manager: gathering its particle systems, switching them per phase, each
// phase at most once and at most one per frame, and its flag-array errors.
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

using Strings = std::vector<std::string>;

// Drives a fire visual through its heat-up, ignition and extinguish phases and checks which
// particle objects end up active. LoadVisual builds the scene with one flag array per phase, a Set
// call on Visual requests a phase, and the next Step applies it. Active and State then read the
// result from the world. The first Step after a load also performs the set-up, so tests that look
// at phases alone step once before their first request.
class FireVisualTest : public FireTest {
protected:
    /// A visual named "Torch" with particle systems A, B, C and an inactive child Off holding one.
    void LoadVisual(const std::string& heatUp = "[true, false, true]",
                    const std::string& ignition = "[false, true, true]",
                    const std::string& extinguish = "[true, false, false]") {
        FireScene scene;
        // The arguments are pasted in as JSON text, so each must be an array of booleans. Flag i
        // belongs to the i-th gathered system: 0 is A, 1 is B and 2 is C, because Off takes no
        // index.
        scene.extraObjects = R"({"name": "Torch", "components": [{"type": "FireVisualManager", "m_heatUp": )" + heatUp +
                             R"(, "m_ignition": )" + ignition + R"(, "m_extinguish": )" + extinguish + R"(}],
            "children": [
              {"name": "A", "components": [{"type": "ParticleSystem"}]},
              {"name": "B", "components": [{"type": "ParticleSystem"}]},
              {"name": "Off", "active": false, "components": [{"type": "ParticleSystem"}]},
              {"name": "C", "components": [{"type": "ParticleSystem"}]}]})";
        Load(scene);
    }
    fire::FireVisualManager& Visual() const {
        // The lookup result is dereferenced unchecked, so LoadVisual must have run first.
        return *world->FindByPath("/Torch")->GetComponent<fire::FireVisualManager>();
    }
    /// Which of A, B, Off, C are active.
    std::vector<bool> Active() const {
        std::vector<bool> out;
        // Off sits third here, so flag 2 of a phase shows up as entry 3: heat-up [true, false,
        // true] reads back as {true, false, false, true}.
        for (const char* n : {"A", "B", "Off", "C"})
            out.push_back(world->FindByPath(std::string("/Torch/") + n)->ActiveSelf());
        return out;
    }
    nlohmann::json State() const { return FieldsOf("/Torch", "FireVisualManager"); }
};

TEST_F(FireVisualTest, SetUpSwitchesEveryGatheredSystemOffAndAPhaseSwitchesItsFlags) {
    LoadVisual();
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, false, true}));
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{false, false, false, false}));
    // Off would read false either way, so only this count shows that it was skipped.
    EXPECT_EQ(State()["m_particleSystems"].size(), 3u);  // the inactive child is not gathered

    Visual().SetHeatState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false, true}));
    Visual().SetIgnitionState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{false, true, false, true}));
    Visual().SetExtingushState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false, false}));
    EXPECT_TRUE(LogTexts(engine::LogLevel::Error).empty());
}

TEST_F(FireVisualTest, RequestBeforeSetUpIsAppliedOnTheFirstFrame) {
    LoadVisual();
    // Set-up switches the systems off in this same frame, and the request must survive that: A and
    // C end up on.
    Visual().SetHeatState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false, true}));
}

TEST_F(FireVisualTest, PhaseReplacedWithinAFrameIsNeverApplied) {
    LoadVisual();
    Step();
    Visual().SetHeatState();
    Visual().SetIgnitionState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{false, true, false, true}));
    nlohmann::json s = State();
    // The replaced phase must not be marked as shown, or the later heat-up request would be
    // ignored.
    EXPECT_EQ(s["m_heatStateSet"], false);
    EXPECT_EQ(s["m_ignitionStateSet"], true);
    // A later heat-up request is a phase not yet shown, so it still applies.
    Visual().SetHeatState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false, true}));
}

TEST_F(FireVisualTest, RepeatedRequestAppliesItsPhaseOnce) {
    LoadVisual();
    Step();
    Visual().SetExtingushState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false, false}));
    // B is off in the extinguish phase, so switching it on by hand reveals a reapplied phase: that
    // would turn it off again.
    world->FindByPath("/Torch/B")->SetActive(true);
    for (int i = 0; i < 3; ++i) {
        Visual().SetExtingushState();
        Step();
    }
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(State()["m_extinguishStateSet"], true);
}

TEST_F(FireVisualTest, LongFlagArraysAreReportedWithTheObjectsNameAndTheRestStillApplies) {
    // With three systems, four and five flags are too many, while exactly three is accepted
    // without an error.
    LoadVisual("[true, true, false, true]", "[true, false, true, true, true]", "[false, false, false]");
    Step();
    EXPECT_EQ(LogTexts(engine::LogLevel::Error),
              (Strings{"Torch FireVisualManager::heatUp bigger then the number of children with Particle Systems",
                       "Torch FireVisualManager::ignition bigger then the number of children with Particle Systems"}));
    Visual().SetHeatState();
    Step();
    // The fourth flag is true but has no system; the first three still apply, giving A and B on
    // and C off.
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, false, false}));
    Visual().SetIgnitionState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false, true}));

    // Empty arrays are not reported, so the extinguish array with its four flags gives the only
    // message.
    LoadVisual("[]", "[]", "[true, true, true, true]");
    Step();
    EXPECT_EQ(LogTexts(engine::LogLevel::Error),
              Strings{"Torch FireVisualManager::extingush bigger then the number of children with Particle Systems"});
}

// Left open by the rules: a system beyond a short flag array is left inactive.
TEST_F(FireVisualTest, ShortFlagArrayLeavesTheRemainingSystemsInactive) {
    LoadVisual("[true]", "[false, true, true]", "[false, true]");
    Step();
    EXPECT_TRUE(LogTexts(engine::LogLevel::Error).empty());
    Visual().SetHeatState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false, false}));
    Visual().SetIgnitionState();
    Step();
    EXPECT_EQ(Active(), (std::vector<bool>{false, true, false, true}));
    Visual().SetExtingushState();
    Step();
    // C was on in the ignition phase and has no flag here, so this shows it being switched off and
    // not merely left as it was.
    EXPECT_EQ(Active(), (std::vector<bool>{false, true, false, false}));
}

}  // namespace
}  // namespace fire_test
