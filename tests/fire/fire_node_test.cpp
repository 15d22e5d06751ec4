// Fire nodes: set-up from the fire manager, ignition at 0 hit points, burning at the node rate
// through the visual's phases to burning out, and never lighting again.
#include <cmath>
#include <string>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

/// A root object with one FireNode.
std::string NodeObject(const std::string& name, float hp, float fuel, const std::string& fire = R"({"template": "FireVisual"})") {
    // The fire argument is inserted as raw JSON, so a caller can pass null for a node without a
    // visual. The fixed position lets a test check where the visual appears.
    JsonText t;
    t << R"({"name": ")" << name << R"(", "position": [3, 1, 4], "components": [{"type": "FireNode", "m_fire": )" << fire
      << R"(, "m_HP": )" << hp << R"(, "m_fuel": )" << fuel << "}]}";
    return t.Str();
}

class FireNodeTest : public FireTest {
protected:
    /// A scene whose manager burns nodes at 2 per second and shows the extinguish phase below a
    /// quarter of their fuel, with the given root objects.
    void LoadNodes(const std::string& objects, bool withManager = true) {
        FireScene s;
        s.manager = withManager;
        s.managerFields["m_nodeCombustionRate"] = "2";
        s.managerFields["m_visualExtinguishThreshold"] = "0.25";
        s.extraObjects = objects;
        Load(s);
    }
    fire::FireNode* Node(const std::string& path = "/Node") const {
        engine::Object* o = world->FindByPath(path);
        return o ? o->GetComponent<fire::FireNode>() : nullptr;
    }
    /// Live fire visuals at the scene root.
    int RootVisuals() const {
        int n = 0;
        // Visuals already marked as destroyed are left out, even if they are still in the list of
        // roots.
        for (size_t i = 0; i < world->RootCount(); ++i)
            n += world->Root(i)->Name() == "FireVisual" && !world->Root(i)->IsDestroyed();
        return n;
    }
};

TEST_F(FireNodeTest, TakesItsThresholdAndRateFromTheManager) {
    LoadNodes(NodeObject("Node", 10, 50));
    Step();
    // The threshold is held as an amount of fuel and not as a fraction: 0.25 x 50 = 12.5.
    EXPECT_FLOAT_EQ(Node()->extinguishThreshold(), 12.5f);
    EXPECT_EQ(FieldsOf("/Node", "FireNode")["m_combustionRateValue"], 2);
}

TEST_F(FireNodeTest, WithoutAManagerTheVisualDimsOnTheFirstBurningStep) {
    LoadNodes(NodeObject("Node", 0, 50), false);
    Step();
    // Without a manager the threshold equals the whole fuel and the rate is 1. The first step
    // leaves 49.98, already below 50, so the visual goes straight to its extinguish phase.
    EXPECT_FLOAT_EQ(Node()->extinguishThreshold(), 50.f);
    const nlohmann::json f = FieldsOf("/Node", "FireNode");
    EXPECT_EQ(f["m_combustionRateValue"], 1);
    EXPECT_FLOAT_EQ(f["m_fuel"].get<float>(), 50.f - 0.02f);
    ASSERT_NE(Node()->flames(), nullptr);
    EXPECT_EQ(FieldsOf("/FireVisual", "FireVisualManager")["m_extinguishState"], true);
    EXPECT_TRUE(LogTexts(engine::LogLevel::Warning).empty());
}

// At 2 per second 50 fuel lasts 25 seconds, and the 37.5 above the threshold lasts 18.75.
TEST_F(FireNodeTest, BurnsOutAfter25SecondsAndDimsAfter18Point75) {
    LoadNodes(NodeObject("Node", 0, 50));
    engine::Object* visual = nullptr;
    double dimmedAt = -1, outAt = -1;
    // 1300 frames cover 26 seconds, one more than the burn needs, so a node that never goes out
    // ends the loop with outAt at -1 and fails below.
    for (int frame = 1; frame <= 1300 && outAt < 0; ++frame) {
        Step();
        fire::FireNode* node = Node();
        if (frame == 1) {
            ASSERT_TRUE(node->isAlight());
            // On lighting, the node makes a live copy of its template at its own position, placed
            // at the scene root and not under the node.
            visual = node->flames();
            ASSERT_NE(visual, nullptr);
            EXPECT_FALSE(visual->IsTemplate());
            EXPECT_EQ(visual->Parent(), nullptr);
            EXPECT_EQ(visual->Position(), (engine::Vec3{3, 1, 4}));
        }
        // The extinguish phase shows the embers without the flames.
        engine::Object* fire = node->flames();
        // The visual may already be gone in the last frame, so each lookup is guarded against
        // null.
        engine::Object* embers = fire ? fire->FindChild("Embers") : nullptr;
        engine::Object* flames = fire ? fire->FindChild("Flames") : nullptr;
        if (dimmedAt < 0 && embers && flames && embers->ActiveSelf() && !flames->ActiveSelf())
            dimmedAt = world->GetTime().time;
        if (!node->isAlight()) outAt = world->GetTime().time;
    }
    // The tolerance is one frame of 0.02 seconds plus a little for rounding.
    EXPECT_NEAR(dimmedAt, 18.75, 0.021);
    EXPECT_NEAR(outAt, 25.0, 0.021);
    EXPECT_TRUE(Node()->NodeConsumed());
    EXPECT_TRUE(Node()->isExtinguished());
    EXPECT_EQ(RootVisuals(), 0) << "the visual is destroyed when the node burns out";
}

struct HitPointCase {
    float hp;
    bool ignites;
};

class FireNodeHitPointTest : public FireNodeTest, public testing::WithParamInterface<HitPointCase> {};

TEST_P(FireNodeHitPointTest, IgnitesOnlyAtZeroOrBelow) {
    LoadNodes(NodeObject("Node", GetParam().hp, 50));
    // Several frames show that a node above 0 stays cold over time and that a burning one makes
    // just one visual.
    Step(3);
    EXPECT_EQ(Node()->isAlight(), GetParam().ignites);
    EXPECT_EQ(RootVisuals(), GetParam().ignites ? 1 : 0);
}

// 0.001 lies just above the limit and must not be rounded down to it.
INSTANTIATE_TEST_SUITE_P(Cases, FireNodeHitPointTest,
                         testing::Values(HitPointCase{0.f, true}, HitPointCase{0.001f, false}, HitPointCase{-3.f, true},
                                         HitPointCase{50.f, false}));

TEST_F(FireNodeTest, SettingHitPointsLaterLightsItWithinTheSameStep) {
    LoadNodes(NodeObject("Node", 5, 50));
    Step();
    EXPECT_FALSE(Node()->isAlight());
    Node()->HP(0);
    // ForceUpdate runs a node step without advancing the world, so lighting and burning can be
    // seen within one call.
    Node()->ForceUpdate();
    EXPECT_TRUE(Node()->isAlight());
    EXPECT_FLOAT_EQ(FieldsOf("/Node", "FireNode")["m_fuel"].get<float>(), 50.f - 2.f * 0.02f)
        << "the step that ignites also burns the first slice";
}

TEST_F(FireNodeTest, FireJustStartedLightsAColdNodeWhateverItsHitPoints) {
    LoadNodes(NodeObject("Node", 40, 50));
    Step();
    // The flag lights the node by itself; its 40 hit points are neither needed at 0 nor changed.
    Node()->fireJustStarted(true);
    Step();
    EXPECT_TRUE(Node()->isAlight());
    EXPECT_FLOAT_EQ(Node()->HP(), 40.f);
}

TEST_F(FireNodeTest, NeverRelightsOnceBurntOut) {
    // One step burns 2 x 0.02 = 0.04, more than the 0.03 of fuel, so the node lights and burns out
    // in the first frame.
    LoadNodes(NodeObject("Node", 0, 0.03f));
    Step();
    ASSERT_TRUE(Node()->NodeConsumed());
    Step();
    EXPECT_EQ(RootVisuals(), 0);
    // Both ways of lighting a node are tried, and being consumed must win over each.
    Node()->HP(-10);
    Node()->fireJustStarted(true);
    Step(5);
    EXPECT_FALSE(Node()->isAlight());
    EXPECT_EQ(RootVisuals(), 0);
    EXPECT_TRUE(FieldsOf("/Node", "FireNode")["m_fireJustStarted"].get<bool>())
        << "a burnt-out node keeps being flagged and ignores the flag";
}

TEST_F(FireNodeTest, NoFuelBurnsOutOnTheStepItIgnites) {
    LoadNodes(NodeObject("Node", 0, 0));
    Step();
    // With no fuel the node passes through lighting and burning out in one step, so it is consumed
    // but never seen alight from outside.
    EXPECT_TRUE(Node()->NodeConsumed());
    EXPECT_FALSE(Node()->isAlight());
}

TEST_F(FireNodeTest, FlamesIsTheTemplateThenTheLiveVisual) {
    LoadNodes(NodeObject("Node", 1, 50));
    Step();
    // Before lighting, flames() returns the shared template, so a result that is not null does not
    // mean the node burns. Callers must not change or destroy it as if it were a live visual.
    EXPECT_EQ(Node()->flames(), Template("FireVisual"));
    EXPECT_EQ(FieldsOf("/Node", "FireNode")["m_fire"], (nlohmann::json{{"template", "FireVisual"}}));
    Node()->HP(0);
    Step();
    ASSERT_NE(Node()->flames(), nullptr);
    EXPECT_NE(Node()->flames(), Template("FireVisual"));
    EXPECT_EQ(FieldsOf("/Node", "FireNode")["m_fire"], (nlohmann::json{{"object", "/FireVisual"}}));
}

TEST_F(FireNodeTest, WithoutATemplateItBurnsUnseen) {
    // Each step burns 0.04, so the first leaves 0.06 and the node is still alight; the third uses
    // up the rest.
    LoadNodes(NodeObject("Node", 0, 0.1f, "null"));
    Step();
    EXPECT_TRUE(Node()->isAlight());
    EXPECT_EQ(Node()->flames(), nullptr);
    Step(5);
    EXPECT_TRUE(Node()->NodeConsumed());
    EXPECT_TRUE(LogTexts(engine::LogLevel::Error).empty());
    ASSERT_NE(Template("FireVisual"), nullptr) << "the template is never destroyed";
}

TEST_F(FireNodeTest, ADisabledNodeStepsOnlyWhenForcedAndKeepsARateOfZero) {
    LoadNodes(R"({"name": "Node", "components": [{"type": "FireNode", "enabled": false, "m_HP": 0,
                  "m_fire": {"template": "FireVisual"}}]})");
    Step(2);
    EXPECT_FALSE(Node()->isAlight());
    Node()->ForceUpdate();
    EXPECT_TRUE(Node()->isAlight());
    Node()->ForceUpdate();
    // The first forced step already lit the node, yet no fuel is used: being disabled, it never
    // took a rate at start-up and burns at 0.
    EXPECT_FLOAT_EQ(Node()->fuel(), 50.f);
}

}  // namespace
}  // namespace fire_test
