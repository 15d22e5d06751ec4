// Fire igniters: their corrections when first active, the one grid they make on their first
// collision, where it is placed, ground where fire cannot burn, and a thrown body landing on
// the terrain.
#include <climits>
#include <string>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

/// Records the collisions of its object: how many, and its object's position and the contact
/// point at the first.
class ContactRecorder : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override {
        v("m_count", m_count);
        v("m_position", m_position);
        v("m_point", m_point);
        v("m_other", m_other);
    }
    void OnCollisionEnter(const engine::Collision& c) override {
        if (m_count++ == 0) {
            m_position = GetObject().Position();
            m_point = c.point;
            m_other = c.object ? c.object->Name() : "";
        }
    }
    int32_t m_count = 0;
    engine::Vec3 m_position, m_point;
    std::string m_other;
};

/// An igniter object: a body, a collider, the igniter (with extra fields) and a recorder.
std::string IgniterObject(engine::Vec3 at, const std::string& collider, const std::string& igniterFields = "") {
    JsonText t;
    t << R"({"name": "Igniter", "position": [)" << at.x << "," << at.y << "," << at.z
      << R"(], "components": [{"type": "RigidBody"}, )" << collider
      << R"(, {"type": "FireIgniter", "m_firePrefab": {"template": "FireVisual"}, "m_gridWidth": 5, "m_gridHeight": 5)"
      << igniterFields << R"(}, {"type": "ContactRecorder"}]})";
    return t.Str();
}

constexpr const char* kBall = R"({"type": "SphereCollider", "radius": 0.25})";

class ThrownIgniterTest : public FireTest {
protected:
    ThrownIgniterTest() { registry.Register<ContactRecorder>("ContactRecorder"); }

    fire::FireIgniter* Igniter() const {
        engine::Object* o = world->FindByPath("/Igniter");
        return o ? o->GetComponent<fire::FireIgniter>() : nullptr;
    }
    ContactRecorder* Recorder() const {
        engine::Object* o = world->FindByPath("/Igniter");
        return o ? o->GetComponent<ContactRecorder>() : nullptr;
    }
    int GridObjects() const {
        int n = 0;
        for (size_t i = 0; i < world->RootCount(); ++i) n += world->Root(i)->Name() == "FireGrid";
        return n;
    }
    /// A scene with a terrain collider and the given root objects.
    void LoadWith(const std::string& objects, FireScene s = FireScene()) {
        s.terrainCollider = true;
        s.extraObjects = objects;
        Load(s);
    }
    void StepUntilSpent(int maxFrames = 200) {
        for (int i = 0; i < maxFrames && !Igniter()->fireIgnited(); ++i) Step();
    }
};

struct CorrectionCase {
    int32_t width, height, expectedWidth, expectedHeight;
};

class FireIgniterCorrectionTest : public ThrownIgniterTest, public testing::WithParamInterface<CorrectionCase> {};

TEST_P(FireIgniterCorrectionTest, SizesBecomePositive) {
    const CorrectionCase& c = GetParam();
    LoadWith(R"({"name": "Igniter", "components": [{"type": "FireIgniter", "m_firePrefab": {"template": "FireVisual"},
                 "m_gridWidth": )" + std::to_string(c.width) + R"(, "m_gridHeight": )" + std::to_string(c.height) + "}]}");
    Step();
    EXPECT_EQ(Igniter()->gridWidth(), c.expectedWidth);
    EXPECT_EQ(Igniter()->gridHeight(), c.expectedHeight);
    EXPECT_TRUE(LogTexts(engine::LogLevel::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FireIgniterCorrectionTest,
                         testing::Values(CorrectionCase{-3, 0, 3, 1}, CorrectionCase{0, -7, 1, 7},
                                         CorrectionCase{10, 10, 10, 10},
                                         CorrectionCase{INT32_MIN, 1, INT32_MAX, 1}));

TEST_F(ThrownIgniterTest, WithoutATemplateItReportsOnceAndStillMakesAGrid) {
    LoadWith(R"({"name": "Igniter", "components": [{"type": "FireIgniter"}]})");
    Step(2);
    EXPECT_EQ(LogTexts(engine::LogLevel::Error), (std::vector<std::string>{"No Fire Prefab set on Fire Igniter."}));
    Igniter()->OnCollisionEnter(engine::Collision{});
    EXPECT_EQ(GridObjects(), 1);
    EXPECT_TRUE(FieldsOf("/FireGrid", "FireGrid")["m_firePrefab"].is_null());
}

TEST_F(ThrownIgniterTest, TwoCollisionsMakeOneGridAndTheIgniterStays) {
    LoadWith(R"({"name": "Igniter", "position": [6, 2, 7], "components": [{"type": "FireIgniter",
                 "m_firePrefab": {"template": "FireVisual"}, "m_gridWidth": -4, "m_gridHeight": 6}]})");
    Step();
    Igniter()->OnCollisionEnter(engine::Collision{});
    Igniter()->OnCollisionEnter(engine::Collision{});
    EXPECT_EQ(GridObjects(), 1);
    engine::Object* grid = world->FindByPath("/FireGrid");
    ASSERT_EQ(grid->ComponentCount(), 2u);
    EXPECT_NE(dynamic_cast<fire::FireGrid*>(grid->ComponentAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<fire::FireGrassRemover*>(grid->ComponentAt(1)), nullptr);
    const nlohmann::json f = FieldsOf("/FireGrid", "FireGrid");
    EXPECT_EQ(f["m_widthCells"], 4);
    EXPECT_EQ(f["m_heightCells"], 6);
    EXPECT_EQ(f["m_firePrefab"], (nlohmann::json{{"template", "FireVisual"}}));
    Step(3);
    EXPECT_EQ(GridObjects(), 1);
    EXPECT_NE(world->FindByPath("/Igniter"), nullptr);
    EXPECT_TRUE(Igniter()->fireIgnited());
}

TEST_F(ThrownIgniterTest, DestroyOnCollisionRemovesTheIgniterButNotItsGrid) {
    LoadWith(IgniterObject({8, 2, 8}, kBall, R"(, "m_destroyOnCollision": true)"));
    for (int i = 0; i < 200 && world->FindByPath("/Igniter"); ++i) Step();
    EXPECT_EQ(world->FindByPath("/Igniter"), nullptr);
    Step();
    EXPECT_EQ(GridObjects(), 1);
    EXPECT_TRUE(LiveGrid().gridCreated());
}

// A wide flat box lands on the terrain: its first contact is at an edge, away from its centre.
TEST_F(ThrownIgniterTest, TheGridStartsAtTheIgnitersPositionNotTheContactPoint) {
    LoadWith(IgniterObject({8, 1.5f, 8}, R"({"type": "BoxCollider", "size": [6, 0.5, 6]})"));
    StepUntilSpent();
    ASSERT_TRUE(Igniter()->fireIgnited());
    const ContactRecorder& r = *Recorder();
    EXPECT_EQ(r.m_other, "Terrain");
    EXPECT_TRUE(r.m_point.x != r.m_position.x || r.m_point.z != r.m_position.z || r.m_point.y != r.m_position.y);
    EXPECT_EQ(world->FindByPath("/FireGrid")->Position(), r.m_position);
    // Set up next frame on the fire manager's terrain: 5 x 5 cells around that point.
    Step();
    ASSERT_TRUE(LiveGrid().gridCreated());
    EXPECT_EQ(LiveGrid().width(), 5);
    EXPECT_EQ(Cell(2, 2)->position().x, r.m_position.x);
    EXPECT_EQ(Cell(2, 2)->position().z, r.m_position.z);
    EXPECT_EQ(Manager()->activeFireGrids(), 1);
}

TEST_F(ThrownIgniterTest, OnRockTheGridRemovesItself) {
    FireScene s;
    s.alpha = Alpha(16, 16, 4, {0, 0, 1, 0});
    LoadWith(IgniterObject({8, 1, 8}, kBall), s);
    StepUntilSpent();
    ASSERT_TRUE(Igniter()->fireIgnited());
    EXPECT_EQ(GridObjects(), 1);
    Step();  // the grid's setup rejects the ground
    EXPECT_EQ(GridObjects(), 0);
    EXPECT_EQ(Manager()->activeFireGrids(), 0);
    Step(20);
    EXPECT_EQ(GridObjects(), 0) << "a spent igniter makes no other grid";
}

// A small body dropped from the air falls, lands and rolls to rest: one collision, with the terrain.
TEST_F(ThrownIgniterTest, AFallingBodyReportsOneCollisionWithTheTerrain) {
    LoadWith(IgniterObject({8, 3, 8}, kBall));
    Step(5);
    EXPECT_LT(world->FindByPath("/Igniter")->Position().y, 3.f) << "it falls";
    EXPECT_EQ(Recorder()->m_count, 0);
    Step(150);
    EXPECT_EQ(Recorder()->m_count, 1);
    EXPECT_EQ(Recorder()->m_other, "Terrain");
    EXPECT_NEAR(world->FindByPath("/Igniter")->Position().y, 0.25f, 0.05f);
    EXPECT_EQ(GridObjects(), 1);
}

}  // namespace
}  // namespace fire_test
