// The fire cell's life: setup values, heating to ignition, burning, the visual phases it
// requests, going out, the stall rule and what a put-out cell ignores.
#include <memory>
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

using engine::Vec2;
using engine::Vec3;

fire::CellData Data(float hp, float fuel, float moisture, float air, float speed, float threshold, float combustion) {
    fire::CellData d;
    d.HP = hp;
    d.fuel = fuel;
    d.moisture = moisture;
    d.airTemperature = air;
    d.propagationSpeed = speed;
    d.threshold = threshold;
    d.combustionValue = combustion;
    d.cellSize = 1;
    return d;
}

fire::SpawnPositions Spawns(std::vector<Vec2> positions) {
    return std::make_shared<const std::vector<Vec2>>(std::move(positions));
}

/// A lone cell at (4, 0, 6) on the terrain, with a grass remover beside it.
class FireCellTest : public FireTest {
protected:
    void LoadCell(double dt = kDt) {
        FireScene scene;
        scene.extraObjects =
            R"({"name": "Cell", "position": [4, 0, 6], "components": [{"type": "FireCell"}, {"type": "FireGrassRemover"}]})";
        Load(scene);
        Step(1, dt);  // the remover's setup; fixes the frame time the cell's steps use
    }
    fire::FireCell& Cell() const { return *world->FindByPath("/Cell")->GetComponent<fire::FireCell>(); }
    fire::FireGrassRemover* Remover() const {
        return world->FindByPath("/Cell")->GetComponent<fire::FireGrassRemover>();
    }
    void Setup(const fire::CellData& d, std::vector<Vec2> spawns = {{0, 0}}) {
        Cell().SetupCell(false, Template("FireVisual"), d, "Terrain", Spawns(std::move(spawns)));
    }
    nlohmann::json CellFields() const { return FieldsOf("/Cell", "FireCell"); }
    nlohmann::json VisualFields() const { return FieldsOf("/Cell/FireVisual", "FireVisualManager"); }
    size_t Visuals() const { return world->FindByPath("/Cell")->ChildCount(); }
};

// A cell's template and spawn positions come from its scene fields, and a copy of the cell
// shares them (they are held once, copied only for a cell given values of its own).
TEST_F(FireCellTest, ItsTemplateAndSpawnPositionsLoadFromTheSceneAndCopiesShareThem) {
    FireScene scene;
    scene.extraObjects = R"({"name": "Cell", "position": [4, 0, 6], "components": [{"type": "FireCell",
        "m_firePrefab": {"template": "FireVisual"}, "m_firesPositions": [[0.25, 0.75], [0.5, 0.5]]}]})";
    Load(scene);
    fire::FireCell* cell = world->FindObjectOfType<fire::FireCell>();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->common()->firePrefab.Get(), nullptr);
    EXPECT_EQ(cell->common()->firePrefab->TemplateName(), "FireVisual");
    ASSERT_TRUE(cell->common()->positions);
    EXPECT_EQ(*cell->common()->positions, (std::vector<Vec2>{{0.25f, 0.75f}, {0.5f, 0.5f}}));
    engine::Object* copy = world->Instantiate(cell->GetObject(), Vec3(8, 0, 8), engine::Quat::Identity(), nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(&*copy->GetComponent<fire::FireCell>()->common(), &*cell->common());
}

TEST_F(FireCellTest, WorkedExampleHeatsFiveStepsAndShowsExtinguishingOnTheFifteenthBurningStep) {
    LoadCell();
    Setup(Data(1.5f, 1.8f, 0.2f, 0, 20, 0.2f, 5));
    fire::FireCell& cell = Cell();
    EXPECT_EQ(cell.extinguishThreshold(), 1.8f * 0.2f);
    EXPECT_NEAR(cell.extinguishThreshold(), 0.36f, 1e-6f);
    EXPECT_EQ(cell.ignitionTemperature(), (1.5f - 0.f) + 0.2f);
    EXPECT_EQ(cell.fireTemperature(), 0.f + (20.f + 1.8f / 1.5f));
    EXPECT_NEAR(cell.fireTemperature(), 21.2f, 1e-5f);
    EXPECT_FALSE(cell.fireProcessHappening());

    for (int step = 1; step <= 5; ++step) {
        cell.HeatsUp();
        EXPECT_EQ(cell.isAlight(), step == 5) << "heating step " << step;
        EXPECT_TRUE(cell.fireProcessHappening());
    }
    EXPECT_EQ(Visuals(), 1u);
    // Once used up the ignition temperature takes no more heat.
    const float spent = cell.ignitionTemperature();
    EXPECT_LE(spent, 0.f);
    cell.HeatsUp();
    EXPECT_EQ(cell.ignitionTemperature(), spent);

    int requested = 0;
    for (int step = 1; step <= 15; ++step) {
        cell.GridUpdate(Remover());
        if (requested == 0 && VisualFields()["m_extinguishState"] == true) requested = step;
    }
    EXPECT_EQ(requested, 15);
    EXPECT_NEAR(cell.fuel(), 0.3f, 1e-5f);
    EXPECT_TRUE(cell.isAlight());

    int out = 0;
    for (int step = 16; step <= 25 && out == 0; ++step) {
        cell.GridUpdate(Remover());
        if (!cell.isAlight()) out = step;
    }
    EXPECT_GE(out, 18);
    EXPECT_LE(out, 19);
    EXPECT_TRUE(cell.isExtinguished());
    EXPECT_FALSE(cell.fireProcessHappening());
    EXPECT_FALSE(world->FindByPath("/Cell")->ActiveSelf());
}

TEST_F(FireCellTest, WarmAirLightsOnTheFirstHeatingStepAndOnlyTheIgnitionPhaseShows) {
    LoadCell();
    Setup(Data(1, 2, 0.5f, 1.5f, 20, 0.2f, 5));
    EXPECT_EQ(Cell().ignitionTemperature(), 0.f);
    Cell().HeatsUp();
    EXPECT_TRUE(Cell().isAlight());
    const nlohmann::json requested = VisualFields();
    EXPECT_EQ(requested["m_heatState"], false);
    EXPECT_EQ(requested["m_ignitionState"], true);
    Step();
    const nlohmann::json applied = VisualFields();
    EXPECT_EQ(applied["m_heatStateSet"], false);
    EXPECT_EQ(applied["m_ignitionStateSet"], true);
    engine::Object* visual = world->FindByPath("/Cell/FireVisual");
    EXPECT_TRUE(visual->FindChild("Smoke")->ActiveSelf());
    EXPECT_TRUE(visual->FindChild("Flames")->ActiveSelf());
    EXPECT_FALSE(visual->FindChild("Embers")->ActiveSelf());
}

TEST_F(FireCellTest, HitPointsOfZeroOrLessGiveNoFuelPerHitPointTerm) {
    LoadCell();
    for (float hp : {0.f, -1.f}) {
        Cell().fireTemperature(0);
        Setup(Data(hp, 3, 0, 0, 20, 0.2f, 5));
        EXPECT_EQ(Cell().fireTemperature(), 20.f) << "hit points " << hp;
    }
    // Setup adds to the rate the cell holds.
    Setup(Data(2, 3, 0, 0, 20, 0.2f, 5));
    EXPECT_EQ(Cell().fireTemperature(), 20.f + (20.f + 3.f / 2.f));
}

TEST_F(FireCellTest, InitialFireValuesRederiveIgnitionAndAddToTheRate) {
    LoadCell();
    Setup(Data(2, 3, 0.5f, 0, 20, 0.2f, 5));
    const float before = Cell().fireTemperature();
    Cell().SetInitialFireValues(1, 10);
    EXPECT_EQ(Cell().ignitionTemperature(), (2.f - 1.f) + 0.5f);
    EXPECT_EQ(Cell().fireTemperature(), before + (3.f / 2.f + 10.f));
}

struct BurnCase {
    const char* name;
    float fuel, threshold;
    int requestedOn;  ///< burning step of the first extinguish request, 0 for none
    int outOn;
};

class FireCellBurnTest : public FireCellTest, public testing::WithParamInterface<BurnCase> {};

// Steps of a quarter second at 4 fuel per second burn exactly 1 fuel each.
TEST_P(FireCellBurnTest, ExtinguishRequestAndGoingOut) {
    const BurnCase& c = GetParam();
    LoadCell(0.25);
    Setup(Data(1, c.fuel, 0, 5, 20, c.threshold, 4));
    Cell().HeatsUp();
    ASSERT_TRUE(Cell().isAlight());
    int requested = 0, out = 0;
    for (int step = 1; step <= 5 && out == 0; ++step) {
        Cell().GridUpdate(Remover());
        if (requested == 0 && VisualFields()["m_extinguishState"] == true) requested = step;
        if (Cell().isExtinguished()) out = step;
    }
    EXPECT_EQ(requested, c.requestedOn);
    EXPECT_EQ(out, c.outOn);
}

INSTANTIATE_TEST_SUITE_P(FireCell, FireCellBurnTest,
                         testing::Values(BurnCase{"FuelEqualToThresholdDoesNotSwitch", 2, 0.5f, 2, 2},
                                         BurnCase{"ZeroFractionExactlyEmptyNeverSwitches", 2, 0, 0, 2},
                                         BurnCase{"ZeroFractionBelowZeroSwitchesAsItGoesOut", 1.5f, 0, 2, 2},
                                         BurnCase{"FullFractionSwitchesOnTheFirstStep", 3, 1, 1, 3}),
                         [](const testing::TestParamInfo<BurnCase>& i) { return std::string(i.param.name); });

TEST_F(FireCellTest, StallRuleRetiresAHeatingCellAfter301UnchangedFramesEvenIfLitSince) {
    LoadCell();
    Setup(Data(100, 2, 0, 0, 20, 0.2f, 5));
    Step();
    Cell().HeatsUp();
    Step();  // sees the change
    Step(300);
    nlohmann::json f = CellFields();
    EXPECT_EQ(f["m_iginitionCounter"], 300);
    EXPECT_EQ(f["m_extinguish"], false);
    Step();
    f = CellFields();
    EXPECT_EQ(f["m_iginitionCounter"], 301);
    EXPECT_EQ(f["m_extinguish"], true);

    Cell().ignitionTemperature(0);
    Cell().HeatsUp();
    EXPECT_TRUE(Cell().isAlight());
    Manager()->dirty(false);
    Cell().GridUpdate(Remover());
    EXPECT_TRUE(Cell().isExtinguished());
    EXPECT_FALSE(world->FindByPath("/Cell")->ActiveSelf());
    // The grass around (4, 6) was replaced by burnt grass.
    EXPECT_TRUE(Manager()->dirty());
    EXPECT_EQ(Manager()->terrainMap()(6, 4), 0);
    EXPECT_EQ(Manager()->terrainReplacementMap()(6, 4), 1);
    EXPECT_EQ(Manager()->terrainAlpha()(6, 4, kScorch), 1.f);

    // Put out while alight: the flag stays as the burning step left it, the fire process is over.
    EXPECT_TRUE(Cell().isAlight());
    EXPECT_FALSE(Cell().fireProcessHappening());
    Cell().ignitionTemperature(-1);
    Cell().HeatsUp();
    EXPECT_FALSE(Cell().fireProcessHappening());
    EXPECT_EQ(Visuals(), 1u);
}

TEST_F(FireCellTest, ProgressResetsTheStallCounter) {
    LoadCell();
    Setup(Data(100, 2, 0, 0, 20, 0.2f, 5));
    Cell().HeatsUp();
    Step(200);
    Cell().HeatsUp();
    Step(200);
    EXPECT_EQ(CellFields()["m_extinguish"], false);
    EXPECT_EQ(CellFields()["m_iginitionCounter"], 199);
}

TEST_F(FireCellTest, NegativeRateRaisesTheIgnitionTemperatureUntilTheHeatingStops) {
    LoadCell();
    Setup(Data(1, 2, 0, 0, -60, 0.2f, 5));
    ASSERT_LT(Cell().fireTemperature(), 0.f);
    float last = Cell().ignitionTemperature();
    for (int i = 0; i < 350; ++i) {
        Cell().HeatsUp();
        Step();
        EXPECT_GT(Cell().ignitionTemperature(), last);
        last = Cell().ignitionTemperature();
    }
    EXPECT_EQ(CellFields()["m_extinguish"], false);
    Step(300);
    EXPECT_EQ(CellFields()["m_extinguish"], false);
    Step();
    EXPECT_EQ(CellFields()["m_extinguish"], true);
    EXPECT_FALSE(Cell().isAlight());
}

TEST_F(FireCellTest, HeatingAPutOutCellChangesItsIgnitionTemperatureOnly) {
    LoadCell();
    Setup(Data(1, 0.05f, 0, 0, 20, 0.2f, 5));
    Cell().ignitionTemperature(0);
    Cell().HeatsUp();
    Cell().GridUpdate(Remover());
    ASSERT_TRUE(Cell().isExtinguished());
    Cell().ignitionTemperature(1);
    Cell().HeatsUp();
    EXPECT_LT(Cell().ignitionTemperature(), 1.f);
    EXPECT_FALSE(Cell().isAlight());
    EXPECT_FALSE(Cell().fireProcessHappening());
    EXPECT_EQ(Visuals(), 1u);
    // Heat that uses the ignition temperature up still asks for ignition, which a put-out cell refuses.
    Cell().ignitionTemperature(0);
    Cell().HeatsUp();
    EXPECT_EQ(CellFields()["m_fireJustStarted"], true);
    EXPECT_FALSE(Cell().isAlight());
}

// A burning cell's frame tick and a put-out cell's would change nothing, so they sleep and heat
// from the neighbours does not wake them; whatever can change what the tick copies does.
TEST_F(FireCellTest, BurningAndPutOutCellsSleepUntilTheirTickCouldChangeSomething) {
    LoadCell();
    Setup(Data(1, 0.5f, 0, 0, 20, 0.2f, 1));
    fire::FireCell& cell = Cell();
    cell.ignitionTemperature(0);
    cell.HeatsUp();
    ASSERT_TRUE(cell.isAlight());
    Step();
    EXPECT_TRUE(cell.IsUpdateSleeping()) << "a burning cell's stall rule cannot apply";
    EXPECT_EQ(CellFields()["m_pIgnition"], 0.0);
    EXPECT_EQ(CellFields()["m_iginitionCounter"], 0);
    cell.HeatsUp();
    EXPECT_TRUE(cell.IsUpdateSleeping()) << "heat reaching a burning cell changes nothing";

    // A value its tick copies, set while it burns: the tick runs and copies it.
    cell.ignitionTemperature(0.25f);
    EXPECT_FALSE(cell.IsUpdateSleeping());
    Step();
    EXPECT_EQ(CellFields()["m_pIgnition"], 0.25);
    EXPECT_TRUE(cell.IsUpdateSleeping());
    cell.ignitionTemperature(0);
    Step();

    // Burning out wakes it; heat reaching it once out only flags it.
    for (int i = 0; i < 100 && !cell.isExtinguished(); ++i) cell.GridUpdate(Remover());
    ASSERT_TRUE(cell.isExtinguished());
    EXPECT_FALSE(cell.IsUpdateSleeping());
    cell.HeatsUp();
    EXPECT_EQ(CellFields()["m_fireJustStarted"], true);
    EXPECT_EQ(CellFields()["m_ignitionTemperature"], 0.0);
    EXPECT_FALSE(cell.isAlight());
}

TEST_F(FireCellTest, WithoutSpawnPositionsACellHeatsBurnsAndGoesOutUnseen) {
    LoadCell();
    Setup(Data(0.1f, 0.2f, 0, 0, 20, 0.2f, 5), {});
    Cell().HeatsUp();
    EXPECT_TRUE(Cell().isAlight());
    EXPECT_EQ(Visuals(), 0u);
    for (int i = 0; i < 3; ++i) Cell().GridUpdate(Remover());
    EXPECT_TRUE(Cell().isExtinguished());
}

TEST_F(FireCellTest, VisualsSitAtTheSpawnOffsetsInWorldUnits) {
    LoadCell();
    Setup(Data(1, 2, 0, 0, 20, 0.2f, 5), {{0.5f, 0.25f}, {-1, 2}});
    Cell().HeatsUp();
    engine::Object* cellObject = world->FindByPath("/Cell");
    ASSERT_EQ(cellObject->ChildCount(), 2u);
    const Vec3 a = cellObject->Child(0)->Position();
    const Vec3 b = cellObject->Child(1)->Position();
    EXPECT_EQ(a.x, 4.5f);
    EXPECT_EQ(a.y, 0.f);
    EXPECT_EQ(a.z, 6.25f);
    EXPECT_EQ(b.x, 3.f);
    EXPECT_EQ(b.z, 8.f);
    EXPECT_EQ(FieldsOf("/Cell/FireVisual", "FireVisualManager")["m_heatState"], true);
}

TEST_F(FireCellTest, NeverHeatedCellIsLeftAloneByDelete) {
    LoadCell();
    Setup(Data(1, 2, 0, 0, 20, 0.2f, 5));
    Cell().Delete();
    EXPECT_TRUE(world->FindByPath("/Cell")->ActiveSelf());
    EXPECT_FALSE(Cell().fireProcessHappening());
    Step(400);  // an idle cell is never retired
    EXPECT_EQ(CellFields()["m_extinguish"], false);
}

}  // namespace
}  // namespace fire_test

namespace fire_test {
namespace {

// Visual handles take memory only once made, so a cell must read, dump and clone the same
// before and after its visuals exist.
TEST_F(FireCellTest, VisualHandlesDumpOnePerSpawnPositionBeforeAndAfterTheyAreMade) {
    LoadCell();
    Setup(Data(1.5f, 1.8f, 0.2f, 0, 20, 0.2f, 5), {{0, 0}, {0.25f, 0.25f}, {-0.25f, 0}});
    EXPECT_EQ(CellFields()["m_fires"], nlohmann::json::parse("[null, null, null]"));

    engine::Object* before = world->Instantiate(*world->FindByPath("/Cell"));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetComponent<fire::FireCell>()->fireInCell(), false);

    Cell().HeatsUp();
    const nlohmann::json fires = CellFields()["m_fires"];
    ASSERT_EQ(fires.size(), 3u);
    for (const auto& f : fires) EXPECT_EQ(f, nlohmann::json::parse(R"({"object": "/Cell/FireVisual"})"));
    EXPECT_EQ(Visuals(), 3u);

    // A clone made now refers to visuals of its own, not to the source's.
    engine::Object* after = world->Instantiate(*world->FindByPath("/Cell"));
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->ChildCount(), 3u);
    world->DestroyImmediate(world->FindByPath("/Cell"));
    world->DestroyImmediate(before);
    ASSERT_EQ(world->FindByPath("/Cell"), after);
    const nlohmann::json cloned = CellFields()["m_fires"];
    ASSERT_EQ(cloned.size(), 3u);
    for (const auto& f : cloned) EXPECT_EQ(f, nlohmann::json::parse(R"({"object": "/Cell/FireVisual"})"));
    for (size_t i = 0; i < after->ChildCount(); ++i) EXPECT_FALSE(after->Child(i)->IsDestroyed());
}

}  // namespace
}  // namespace fire_test
