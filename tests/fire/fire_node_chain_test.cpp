// Fire node chains: set-up from the fire manager, fire spreading along links in array order,
// the nearest node to ground fire, destroying and replacing burnt objects, and chains whose
// data is incomplete.
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

// Builds scenes from chain specs and finds chains and nodes by path at each call. Looking them up
// again after a step matters here, since many tests destroy objects and a kept pointer could
// outlive its target.
class FireNodeChainTest : public FireTest {
protected:
    /// A scene with the given chains as root objects; the manager burns nodes at nodeRate.
    void LoadChains(const std::vector<ChainSpec>& chains, float nodeRate = 5, const std::string& templates = "") {
        FireScene s;
        // This rate sets how much ground fire takes from a node at each call, and how fast enabled
        // nodes use up fuel. Heat passed along links follows the chain's own propagation speed
        // instead.
        s.managerFields["m_nodeCombustionRate"] = Num(nodeRate);
        JsonText objects;
        objects.List(chains, [](JsonText& o, const ChainSpec& c) { o << c.Json(); });
        s.extraObjects = objects.Str();
        s.extraTemplates = templates;
        Load(s);
    }
    fire::FireNodeChain* Chain(const std::string& path = "/Tree") const {
        engine::Object* o = world->FindByPath(path);
        // An object that is gone gives null, so callers that expect it to exist fail at the
        // dereference.
        return o ? o->GetComponent<fire::FireNodeChain>() : nullptr;
    }
    fire::FireNode* Node(const std::string& name, const std::string& chain = "/Tree") const {
        engine::Object* o = world->FindByPath(chain + "/" + name);
        return o ? o->GetComponent<fire::FireNode>() : nullptr;
    }
    // Counting the roots is needed because a path lookup returns one object and would hide a
    // second replacement of the same name.
    int RootsNamed(const std::string& name) const {
        int n = 0;
        for (size_t i = 0; i < world->RootCount(); ++i) n += world->Root(i)->Name() == name;
        return n;
    }
};

/// Nodes whose behaviours are disabled take only their chain's step, one a frame.
NodeSpec Passive(const std::string& name, float hp, std::vector<std::string> links = {}, engine::Vec3 at = {}) {
    // Enabled nodes would also step on their own, giving two steps a frame and blurring the frame
    // numbers and hit points that the tests compare.
    return MakeNode(name, at, hp, 50, std::move(links), false);
}

// The text in what contains spaces and commas, so it goes into the failure messages and not into
// the test names. The tags member is the project's tag list as JSON, and managerTag is the tag the
// manager itself carries.
struct SetupCase {
    const char* what;
    const char* tags;
    const char* managerTag;
    bool manager;
    float expectedRate;
    bool expectWarning;
};

class FireNodeChainSetupTest : public FireNodeChainTest, public testing::WithParamInterface<SetupCase> {};

TEST_P(FireNodeChainSetupTest, FindsTheManagersNodeRate) {
    const SetupCase& c = GetParam();
    FireScene s;
    s.tags = c.tags;
    s.managerTag = c.managerTag;
    s.manager = c.manager;
    // The rate of 4 differs from the fallback of 1, so the value read back tells whether the chain
    // found the manager.
    s.managerFields["m_nodeCombustionRate"] = "4";
    ChainSpec tree;
    tree.nodes = {Passive("A", 50)};
    s.extraObjects = tree.Json();
    Load(s);
    Step();
    EXPECT_FLOAT_EQ(FieldsOf("/Tree", "FireNodeChain")["m_combustionRateValue"].get<float>(), c.expectedRate) << c.what;
    EXPECT_EQ(LogCount(engine::LogLevel::Warning, "No 'Fire' tag set, looking for Fire Manager."), c.expectWarning ? 1 : 0)
        << c.what;
    // Finding no manager does not make a chain invalid; that depends on its nodes.
    EXPECT_TRUE(Chain()->validChain());
}

// The search by other means, with its warning, happens when the tag is not defined at all. In the
// last case the tag exists but nobody carries it, so the chain keeps rate 1 in silence although a
// manager is in the scene.
INSTANTIATE_TEST_SUITE_P(
    Cases, FireNodeChainSetupTest,
    testing::Values(SetupCase{"tagged manager", R"(["Fire"])", "Fire", true, 4, false},
                    SetupCase{"tag not defined, manager found", "[]", "Untagged", true, 4, true},
                    SetupCase{"tag not defined, no manager", "[]", "Untagged", false, 1, true},
                    SetupCase{"tag defined, nothing carries it", R"(["Fire"])", "Untagged", true, 1, false}));

TEST_F(FireNodeChainTest, GroundFireHeatsTheNearestNodeFirstInArrayOrderOnATie) {
    ChainSpec tree;
    // West and East lie one unit to either side of the tree, so the first ground fire point is a
    // tie and the earlier array entry wins.
    tree.nodes = {Passive("West", 10, {}, {-1, 0, 0}), Passive("East", 10, {}, {1, 0, 0}),
                  Passive("Top", 10, {}, {0, 3, 0})};
    LoadChains({tree}, 4);
    Step();
    Chain()->StartFire({8, 0, 8});  // as far from West as from East
    // One call takes the node rate times the frame time, 4 x 0.02 = 0.08, leaving 9.92. No step is
    // needed between calls.
    EXPECT_FLOAT_EQ(Node("West")->HP(), 10.f - 4.f * 0.02f);
    EXPECT_FLOAT_EQ(Node("East")->HP(), 10.f);
    // This point is 0.1 from Top but about 3.07 from West and East, so height counts in the
    // distance.
    Chain()->StartFire({8, 2.9f, 8});
    EXPECT_FLOAT_EQ(Node("Top")->HP(), 10.f - 4.f * 0.02f);
    // Hit points have no lower limit.
    for (int i = 0; i < 200; ++i) Chain()->StartFire({7, 0, 8});
    // The 200 calls take 200 x 0.08 = 16 from West's 9.92, ending near -6.08.
    EXPECT_LT(Node("West")->HP(), 0.f);
}

// Pairs an order of the node array with the frame, counted from 1, in which B must be alight.
struct SpreadCase {
    const char* what;
    std::vector<std::string> order;  ///< the chain's node array
    int bLightsInFrame;
};

class FireNodeChainSpreadTest : public FireNodeChainTest, public testing::WithParamInterface<SpreadCase> {};

// A is lit from the start and links to B, which one frame of heating takes below 0.
TEST_P(FireNodeChainSpreadTest, ALinkPushedToZeroByAnEarlierNodeIgnitesInTheSameFrame) {
    const SpreadCase& c = GetParam();
    ChainSpec tree;
    // With the default propagation speed of 20 one frame of heating takes 20 x 0.02 = 0.4, so B
    // drops from 0.3 to about -0.1.
    tree.nodes = {Passive("A", 0, {"B"}), Passive("B", 0.3f)};
    JsonText entries;
    entries << "[";
    entries.List(c.order, [&](JsonText& o, const std::string& n) {
        o << R"({"object": ")" << tree.NodePath(n) << R"(", "component": "FireNode"})";
    });
    // The explicit array replaces the default one, so the order under test is independent of the
    // order of the child objects.
    tree.fields["m_fireNodes"] = entries.Str() + "]";
    LoadChains({tree});
    int lit = 0;
    // The loop ends at the first frame that finds B alight. If B never lights, lit stays 0 and the
    // comparison below fails.
    for (int frame = 1; frame <= 5 && lit == 0; ++frame) {
        Step();
        if (frame == 1) {
            // A has to light in frame 1, or the frame found for B would also include A's delay.
            EXPECT_TRUE(Node("A")->isAlight()) << c.what;
        }
        if (Node("B")->isAlight()) lit = frame;
    }
    EXPECT_EQ(lit, c.bLightsInFrame) << c.what;
}

// A heats B from frame 2 on, the frame after it lights. With A first, B is stepped after the
// heating and lights in frame 2. With B first, its step in frame 2 still sees 0.3, so it lights in
// frame 3.
INSTANTIATE_TEST_SUITE_P(Cases, FireNodeChainSpreadTest,
                         testing::Values(SpreadCase{"burning node first", {"A", "B"}, 2},
                                         SpreadCase{"heated node first", {"B", "A"}, 3}));

TEST_F(FireNodeChainTest, EveryBurningLinkerTakesItsShareAndSpentLinksAreLeftAlone) {
    ChainSpec tree;
    // Zero and Below are links that already have no hit points left, one on the limit and one
    // beneath it. A must not lower them further.
    tree.nodes = {Passive("A", 0, {"Target", "Zero", "Below"}), Passive("C", 0, {"Target"}), Passive("Target", 10),
                  Passive("Zero", 0), Passive("Below", -2)};
    tree.fields["m_firePropagationSpeed"] = "5";
    LoadChains({tree});
    Step();  // A and C light
    Step();
    // Both burning nodes take 5 x 0.02 = 0.1 in the second frame, so Target goes from 10 to 9.8.
    EXPECT_FLOAT_EQ(Node("Target")->HP(), 10.f - 5.f * 0.02f - 5.f * 0.02f);
    EXPECT_FLOAT_EQ(Node("Zero")->HP(), 0.f);
    EXPECT_FLOAT_EQ(Node("Below")->HP(), -2.f);
    EXPECT_FLOAT_EQ(Chain()->propagationSpeed(), 5.f);
}

TEST_F(FireNodeChainTest, FireRunsAlongALinkedChainOfNodesOneFrameAtATime) {
    ChainSpec tree;
    // Trunk comes after Root and Crown after Trunk, so each is heated and lit in the same frame. A
    // newly lit node passes heat on only from the next frame, which gives frames 1, 2 and 3.
    tree.nodes = {Passive("Root", 0, {"Trunk"}), Passive("Trunk", 0.3f, {"Crown"}), Passive("Crown", 0.3f)};
    LoadChains({tree});
    std::vector<int> litAt(3, 0);
    for (int frame = 1; frame <= 5; ++frame) {
        Step();
        const char* names[] = {"Root", "Trunk", "Crown"};
        // Zero means not lit yet, so only the first burning frame of each node is kept.
        for (int i = 0; i < 3; ++i)
            if (!litAt[size_t(i)] && Node(names[i])->isAlight()) litAt[size_t(i)] = frame;
    }
    EXPECT_EQ(litAt, (std::vector<int>{1, 2, 3}));
}

// The first three flags are the chain's settings, replacement saying whether a template is
// assigned. The last two are the outcome: whether the original object is gone and whether exactly
// one replacement stands in the scene.
struct AfterFireCase {
    const char* what;
    bool destroy, replace, replacement;
    float hp, fuel;
    bool gone, replaced;
};

class FireNodeChainAfterFireTest : public FireNodeChainTest, public testing::WithParamInterface<AfterFireCase> {};

// Nodes with hit points 0 and 0.1 fuel burn out in their first frame (rate 5, two steps a frame).
TEST_P(FireNodeChainAfterFireTest, DestroysOrReplacesTheObjectOnce) {
    const AfterFireCase& c = GetParam();
    ChainSpec house;
    house.name = "House";
    // Place and rotation differ from the defaults, so a replacement that did not take them over
    // would be noticed.
    house.at = {5, 0, 6};
    house.rotation = {0, 30, 0};
    house.nodes = {MakeNode("Wall", {0, 1, 0}, c.hp, c.fuel), MakeNode("Roof", {0, 2, 0}, c.hp, c.fuel)};
    house.fields["m_destroyAfterFire"] = c.destroy ? "true" : "false";
    house.fields["m_replaceAfterFire"] = c.replace ? "true" : "false";
    if (c.replacement) house.fields["m_replacementMesh"] = R"({"template": "Burnt"})";
    // The template is loaded in each case, so the case without a replacement tests an unset
    // reference and not an unknown template.
    LoadChains({house}, 5, R"("Burnt": {"name": "Burnt", "components": [], "children": []})");
    // The nodes burn out in the first frame; the further frames would reveal a second replacement.
    Step(3);
    EXPECT_EQ(world->FindByPath("/House") == nullptr, c.gone) << c.what;
    EXPECT_EQ(RootsNamed("Burnt"), c.replaced ? 1 : 0) << c.what;
    if (c.replaced) {
        engine::Object* burnt = world->FindByPath("/Burnt");
        EXPECT_EQ(burnt->Position(), (engine::Vec3{5, 0, 6})) << c.what;
        EXPECT_NEAR(burnt->EulerAngles().y, 30.f, 1e-3f) << c.what;
    }
}

// Replacing without a template leaves the burnt house standing. Nodes without fuel count as spent
// even if they never burnt, which is enough for destroying the house but not for replacing it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FireNodeChainAfterFireTest,
    testing::Values(AfterFireCase{"destroy", true, false, false, 0, 0.1f, true, false},
                    AfterFireCase{"replace", false, true, true, 0, 0.1f, true, true},
                    AfterFireCase{"replace without a template", false, true, false, 0, 0.1f, false, false},
                    AfterFireCase{"destroy and replace", true, true, true, 0, 0.1f, true, true},
                    AfterFireCase{"still burning", true, true, true, 0, 50, false, false},
                    AfterFireCase{"cold", true, true, true, 50, 50, false, false},
                    AfterFireCase{"no fuel, never burnt: destroyed", true, false, false, 50, 0, true, false},
                    AfterFireCase{"no fuel, never burnt: not replaced", true, true, true, 50, 0, true, false}));

TEST_F(FireNodeChainTest, AMissingNodeIsReportedOnceAndLeavesTheChainInert) {
    ChainSpec tree;
    tree.nodes = {Passive("A", 0, {"B"}), Passive("B", 0.3f)};
    // The null stands between two good nodes, so the chain cannot pass by checking just the first
    // or last entry.
    tree.fields["m_fireNodes"] = R"([{"object": "/Tree/A", "component": "FireNode"}, null,
                                     {"object": "/Tree/B", "component": "FireNode"}])";
    LoadChains({tree});
    Step(5);
    // Five frames produce one message, so the check does not report again at each step.
    EXPECT_EQ(LogTexts(engine::LogLevel::Error), (std::vector<std::string>{"Fire Node Chain on Tree has missing Fire Nodes!"}));
    EXPECT_FALSE(Chain()->validChain());
    EXPECT_FALSE(Node("A")->isAlight()) << "an inert chain steps no node";
    EXPECT_FLOAT_EQ(Node("B")->HP(), 0.3f);
    // Ground fire still reaches it.
    Chain()->StartFire({8, 0, 8});
    // Both nodes share one place, so A wins the tie as the first entry, and the null is passed
    // over. One call at the default rate takes 5 x 0.02 = 0.1 from 0.
    EXPECT_FLOAT_EQ(Node("A")->HP(), -5.f * 0.02f);
}

// Data that the chain cannot use is passed over without a message.
struct IncompleteCase {
    const char* what;
    std::vector<NodeSpec> nodes;
    const char* fireNodes;  ///< null: every node in order
    const char* extraChildren;
};

class FireNodeChainIncompleteTest : public FireNodeChainTest, public testing::WithParamInterface<IncompleteCase> {};

TEST_P(FireNodeChainIncompleteTest, RunsWithoutFault) {
    const IncompleteCase& c = GetParam();
    ChainSpec tree;
    tree.nodes = c.nodes;
    if (c.fireNodes) tree.fields["m_fireNodes"] = c.fireNodes;
    tree.extraChildren = c.extraChildren;
    // With both settings on, a chain that wrongly counted as burnt out would remove the tree. A
    // chain with no nodes at all must therefore not count as spent.
    tree.fields["m_destroyAfterFire"] = "true";
    tree.fields["m_replaceAfterFire"] = "true";
    LoadChains({tree});
    Step(3);
    // Ground fire must also cope with a chain that has no nearest node to offer.
    Chain()->StartFire({8, 0, 8});
    Step(3);
    EXPECT_TRUE(LogTexts(engine::LogLevel::Error).empty()) << c.what;
    EXPECT_NE(world->FindByPath("/Tree"), nullptr) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FireNodeChainIncompleteTest,
    testing::Values(
        IncompleteCase{"no nodes", {}, nullptr, ""},
        IncompleteCase{"links to an object without a node", {Passive("A", 0, {"Rock"})}, nullptr,
                       R"({"name": "Rock"})"},
        IncompleteCase{"a node without links", {Passive("A", 0)}, nullptr, ""}));

TEST_F(FireNodeChainTest, ALinkWithoutANodeIsSkippedAndTheOtherLinksAreHeated) {
    ChainSpec tree;
    // Rock comes first in the links, so B is heated only if the loop goes on past it.
    tree.nodes = {Passive("A", 0, {"Rock", "B"}), Passive("B", 10)};
    tree.extraChildren = R"({"name": "Rock"})";
    LoadChains({tree});
    Step(2);
    // A lights in the first frame and heats B once in the second, by the default speed: 10 - 0.4 =
    // 9.6.
    EXPECT_FLOAT_EQ(Node("B")->HP(), 10.f - 20.f * 0.02f);
}

TEST_F(FireNodeChainTest, ANodeDestroyedLaterCountsAsSpent) {
    ChainSpec tree;
    // A burns out in the first frame while B stays cold with fuel left, so B alone keeps the tree
    // standing.
    tree.nodes = {MakeNode("A", {}, 0, 0.1f), MakeNode("B", {}, 50, 50)};
    tree.fields["m_destroyAfterFire"] = "true";
    LoadChains({tree});
    Step(2);
    ASSERT_NE(world->FindByPath("/Tree"), nullptr);
    // The chain is already running when its node disappears. Unlike an entry that is null from the
    // start, this gives no error, and with A spent the tree is destroyed.
    world->Destroy(world->FindByPath("/Tree/B"));
    Step(2);
    EXPECT_EQ(world->FindByPath("/Tree"), nullptr);
    EXPECT_TRUE(LogTexts(engine::LogLevel::Error).empty());
}

}  // namespace
}  // namespace fire_test
