// Detection boxes: how a cell's box is made, dumped and dropped, the ten-slot overlap buffer and
// its stale slots, which colliders heat a chain, and ground fire reaching a tree.
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

class FireBoxTest : public FireTest {
protected:
    fire::FireNode* Node(const std::string& path) const {
        engine::Object* o = world->FindByPath(path);
        return o ? o->GetComponent<fire::FireNode>() : nullptr;
    }
    /// A box over the scene's world, tested once after a frame (so the frame time is set).
    fire::FireBox TestedBox(engine::Vec3 center, engine::Vec3 half, const std::string& terrainName = "Terrain") {
        fire::FireBox box(world.get());
        box.Init(center, terrainName);
        box.radius(half);
        box.DetectionTest();
        return box;
    }
    static nlohmann::json NullSlots() { return nlohmann::json(std::vector<nlohmann::json>(10, nullptr)); }
};

/// A single-node tree at x, z whose node takes long to light.
ChainSpec Tree(const std::string& name, float x, float z) {
    ChainSpec t;
    t.name = name;
    t.at = {x, 0, z};
    t.nodes = {MakeNode("N", {0, 0.5f, 0}, 10, 50, {}, false)};
    return t;
}

TEST_F(FireBoxTest, ACellsBoxCoversItsSquareFromSetupUntilItGoesOut) {
    FireScene s;
    s.managerFields["m_cellSize"] = "2";
    s.grid = GridAt(8, 0, 8, 3, 3);
    // A collider far off: with physics in the world a burning cell's box is tested.
    s.extraObjects = R"({"name": "Rock", "position": [40, 0, 40], "components": [{"type": "BoxCollider"}]})";
    Load(s);
    Step();
    ASSERT_NE(engine::FindPhysics(*world), nullptr);
    const fire::FireCell* corner = Cell(0, 0);
    const nlohmann::json dump = Dump();
    const nlohmann::json box = FieldsIn(dump, "/Terrain/FireGrid/FireCell 0", "FireCell")["m_fireBox"];
    nlohmann::json cellPosition;
    ForEachDumpObject(dump["objects"], [&](const nlohmann::json& o) {
        if (o["path"] == "/Terrain/FireGrid/FireCell 0") cellPosition = o["position"];
    });
    EXPECT_EQ(box, (nlohmann::json{{"m_radius", {1, 1, 1}},
                                   {"m_position", cellPosition},
                                   {"m_terrainName", "Terrain"},
                                   {"m_overlapOjects", NullSlots()}}));
    EXPECT_FALSE(corner->fireBoxSlot().Peek()) << "an untested box keeps no buffer";
    // The centre cell burns: its box is tested, then dropped when the cell goes out.
    for (int i = 0; i < 200 && !Cell(1, 1)->isExtinguished(); ++i) {
        Step();
        if (Cell(1, 1)->isAlight()) {
            EXPECT_TRUE(Cell(1, 1)->fireBoxSlot().Peek());
        }
    }
    ASSERT_TRUE(Cell(1, 1)->isExtinguished());
    EXPECT_TRUE(FieldsOf("/Terrain/FireGrid/FireCell 4", "FireCell")["m_fireBox"].is_null());
}

// Where no collider exists a box test could find nothing, so a burning cell's box stays as the
// values that make it; it reads and dumps as the box all the same.
TEST_F(FireBoxTest, WithoutPhysicsABurningCellsBoxIsNeverMade) {
    FireScene s;
    s.extraObjects.clear();
    s.grid = GridAt(8, 0, 8, 3, 3);
    Load(s);
    Step();
    ASSERT_EQ(engine::FindPhysics(*world), nullptr);
    bool burnt = false;
    for (int i = 0; i < 200 && !Cell(1, 1)->isExtinguished(); ++i) {
        Step();
        if (!Cell(1, 1)->isAlight()) continue;
        burnt = true;
        EXPECT_FALSE(Cell(1, 1)->fireBoxSlot().Peek());
        const nlohmann::json box = FieldsOf("/Terrain/FireGrid/FireCell 4", "FireCell")["m_fireBox"];
        EXPECT_EQ(box["m_overlapOjects"], NullSlots());
    }
    EXPECT_TRUE(burnt);
}

TEST_F(FireBoxTest, TheTemplateCellHasNoBox) {
    FireScene s;
    s.extraObjects = R"({"name": "Loose", "components": [{"type": "FireCell"}]})";
    Load(s);
    EXPECT_TRUE(FieldsOf("/Loose", "FireCell")["m_fireBox"].is_null());
}

std::string TreeName(int i) {
    std::string name = "T";
    name += std::to_string(i);
    return name;
}

std::string TreeNodePath(int i) {
    std::string path = "/";
    path += TreeName(i);
    path += "/N";
    return path;
}

TEST_F(FireBoxTest, OnlyTenCollidersAreHandled) {
    FireScene s;
    JsonText trees;
    std::vector<ChainSpec> specs;
    for (int i = 0; i < 12; ++i) specs.push_back(Tree(TreeName(i), 6 + 0.3f * float(i), 8));
    trees.List(specs, [](JsonText& o, const ChainSpec& c) { o << c.Json(); });
    s.extraObjects = trees.Str();
    Load(s);
    Step();
    const fire::FireBox box = TestedBox({8, 1, 8}, {4, 2, 1});
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Node(TreeNodePath(i))->HP() < 10.f, i < 10) << "tree " << i;
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(box.overlapObjects()[size_t(i)].Get(), nullptr);
        EXPECT_EQ(box.overlapObjects()[size_t(i)]->GetObject().Name(), TreeName(i));
    }
}

TEST_F(FireBoxTest, SlotsBeyondTheLatestHitsKeepTheirCollidersAndHeatAgain) {
    FireScene s;
    s.extraObjects = Tree("A", 7.5f, 8).Json() + "," + Tree("B", 8, 8).Json() + "," + Tree("C", 8.5f, 8).Json();
    Load(s);
    Step();
    fire::FireBox box(world.get());
    box.Init({8, 1, 8}, "Terrain");
    box.radius({1, 1, 1});
    box.DetectionTest();
    const float once = 10.f - 5.f * 0.02f;
    EXPECT_FLOAT_EQ(Node("/C/N")->HP(), once);
    // B and C leave the box; the query finds only A, slots 1 and 2 still hold B and C.
    world->FindByPath("/B")->SetPosition({20, 0, 20});
    world->FindByPath("/C")->SetPosition({20, 0, 30});
    box.DetectionTest();
    EXPECT_EQ(box.overlapObjects()[0]->GetObject().Name(), "A");
    EXPECT_EQ(box.overlapObjects()[1]->GetObject().Name(), "B");
    EXPECT_EQ(box.overlapObjects()[2]->GetObject().Name(), "C");
    EXPECT_FLOAT_EQ(Node("/C/N")->HP(), once - 5.f * 0.02f);
    // A destroyed collider's slot is skipped.
    world->Destroy(world->FindByPath("/C"));
    Step();
    box.DetectionTest();
    EXPECT_EQ(box.overlapObjects()[2].Get(), nullptr);
    EXPECT_FLOAT_EQ(Node("/B/N")->HP(), once - 2 * 5.f * 0.02f);
}

struct NameCase {
    const char* objectName;
    const char* boxTerrainName;
    bool heated;
};

class FireBoxNameTest : public FireBoxTest, public testing::WithParamInterface<NameCase> {};

TEST_P(FireBoxNameTest, ColliderOfTheTerrainObjectIsIgnoredByName) {
    FireScene s;
    s.terrainCollider = true;
    s.extraObjects = Tree(GetParam().objectName, 8, 8).Json();
    Load(s);
    Step();
    const fire::FireBox box = TestedBox({8, 0.4f, 8}, {0.5f, 0.5f, 0.5f}, GetParam().boxTerrainName);
    const std::string path = std::string("/") + GetParam().objectName + "/N";
    EXPECT_EQ(Node(path)->HP() < 10.f, GetParam().heated);
    EXPECT_EQ(box.overlapObjects()[0]->GetObject().Name(), "Terrain") << "the terrain is found, then skipped";
}

INSTANTIATE_TEST_SUITE_P(Cases, FireBoxNameTest,
                         testing::Values(NameCase{"Hut", "Terrain", true}, NameCase{"Hut", "Hut", false},
                                         NameCase{"Hut", "Ground", true}));

TEST_F(FireBoxTest, OnlyAChainOnTheCollidersOwnObjectIsHeated) {
    FireScene s;
    ChainSpec tree = Tree("Tree", 8, 8);
    tree.collider.clear();
    tree.extraChildren = R"({"name": "Trunk", "components": [{"type": "BoxCollider", "size": [0.5, 2, 0.5]}]})";
    ChainSpec body = Tree("Body", 12, 8);
    body.collider = R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.5})";
    s.extraObjects = tree.Json() + "," + body.Json();
    Load(s);
    Step();
    TestedBox({8, 0.5f, 8}, {1, 1, 1});
    EXPECT_FLOAT_EQ(Node("/Tree/N")->HP(), 10.f);
    TestedBox({12, 0.5f, 8}, {1, 1, 1});
    EXPECT_FLOAT_EQ(Node("/Body/N")->HP(), 10.f - 5.f * 0.02f) << "a collider moved by a body counts as well";
}

TEST_F(FireBoxTest, WithoutPhysicsATestFindsNothing) {
    FireScene s;
    s.extraObjects = R"({"name": "Hut", "components": [{"type": "FireNodeChain"}]})";
    Load(s);
    Step();
    const fire::FireBox box = TestedBox({8, 0.5f, 8}, {8, 8, 8});
    EXPECT_EQ(engine::FindPhysics(*world), nullptr) << "no physics is made for the test";
    for (const auto& slot : box.overlapObjects()) EXPECT_EQ(slot.Get(), nullptr);
}

// A tree stands on the centre cell of a burning grid: the cell's box heats its lowest node, which
// lights and passes the fire up its links.
TEST_F(FireBoxTest, GroundFireLightsATreeThatBurnsUpItsLinks) {
    FireScene s;
    s.terrainCollider = true;
    s.grid = GridAt(8, 0, 8, 5, 5);
    s.managerFields["m_nodeCombustionRate"] = "20";
    ChainSpec tree;
    tree.nodes = {MakeNode("Root", {0, 0.2f, 0}, 0.5f, 10, {"Crown"}), MakeNode("Crown", {0, 1.8f, 0}, 1, 2, {})};
    s.extraObjects = tree.Json();
    Load(s);
    int rootLit = 0, crownLit = 0;
    for (int frame = 1; frame <= 300 && !crownLit; ++frame) {
        Step();
        if (!rootLit && Node("/Tree/Root")->isAlight()) rootLit = frame;
        if (!crownLit && Node("/Tree/Crown")->isAlight()) crownLit = frame;
    }
    EXPECT_GT(rootLit, 0);
    EXPECT_GT(crownLit, rootLit);
    const nlohmann::json box = FieldsOf("/Terrain/FireGrid/FireCell 12", "FireCell")["m_fireBox"];
    ASSERT_FALSE(box.is_null()) << "the centre cell still burns";
    EXPECT_EQ(box["m_overlapOjects"][0], (nlohmann::json{{"object", "/Terrain"}, {"component", "TerrainCollider"}}));
    EXPECT_EQ(box["m_overlapOjects"][1], (nlohmann::json{{"object", "/Tree"}, {"component", "BoxCollider"}}));
    EXPECT_TRUE(box["m_overlapOjects"][2].is_null());
    EXPECT_NE(world->FindByPath("/Tree"), nullptr) << "a tree is not destroyed";
}

}  // namespace
}  // namespace fire_test
