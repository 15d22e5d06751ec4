// The ignition location test at a grid's start-up, and the igniter's hand-over of place and
// size before it.
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

struct LocationCase {
    const char* name;
    float x, z;
    std::vector<float> fill;  ///< the whole alpha map
    std::vector<std::pair<int, int>> rockTexels;
    std::vector<std::pair<int, int>> emptyTexels;
    bool accepted;
};

class FireLocationTest : public FireTest, public testing::WithParamInterface<LocationCase> {};

// A grid at (8.5, 8.5) scans the alpha texels [7..9][7..9], row by z, the last being [9][9];
// its own point is texel [8][8].
TEST_P(FireLocationTest, AcceptsOrRejectsTheGround) {
    const LocationCase& c = GetParam();
    FireScene scene;
    scene.alpha = Alpha(16, 16, 4, c.fill);
    for (auto [r, col] : c.rockTexels) scene.alpha.Set(r, col, {0, 0, 1, 0});
    for (auto [r, col] : c.emptyTexels) scene.alpha.Set(r, col, {0, 0, 0, 0});
    scene.grid = GridAt(c.x, 0, c.z, 3, 3);
    Load(scene);
    Step();
    EXPECT_TRUE(LogTexts(engine::LogLevel::Warning).empty());
    EXPECT_TRUE(LogTexts(engine::LogLevel::Error).empty());
    if (c.accepted) {
        ASSERT_NE(Grid(), nullptr);
        EXPECT_TRUE(LiveGrid().gridCreated());
        EXPECT_EQ(Manager()->activeFireGrids(), 1);
    } else {
        EXPECT_EQ(world->FindByPath("/Terrain/FireGrid"), nullptr);  // gone at the end of the frame
        EXPECT_EQ(Manager()->activeFireGrids(), 0);
        EXPECT_EQ(world->Find("New Game Object"), nullptr);
    }
}

const std::vector<float> kGrassFill = {1, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    FireLocation, FireLocationTest,
    testing::Values(LocationCase{"Grass", 8.5f, 8.5f, kGrassFill, {}, {}, true},
                    LocationCase{"Rock", 8.5f, 8.5f, {0, 0, 1, 0}, {}, {}, false},
                    LocationCase{"ScorchIsTheLastLayer", 8.5f, 8.5f, {0, 0, 0, 1}, {}, {}, false},
                    LocationCase{"MixedGrassAndRockIsNotFullyCovered", 8.5f, 8.5f, {0.5f, 0, 0.5f, 0}, {}, {}, true},
                    LocationCase{"RockInTheLastScannedTexel", 8.5f, 8.5f, kGrassFill, {{9, 9}}, {}, false},
                    LocationCase{"RockInEarlierTexelsOnly", 8.5f, 8.5f, kGrassFill, {{7, 7}, {8, 9}, {9, 8}}, {}, true},
                    LocationCase{"RockJustOutsideTheWindow", 8.5f, 8.5f, kGrassFill, {{10, 10}, {9, 10}}, {}, true},
                    LocationCase{"NoWeightAtTheOwnPoint", 8.5f, 8.5f, kGrassFill, {}, {{8, 8}}, false},
                    // The own point reads x as the row: texel [5][9] for a grid at (5.5, 9.5).
                    LocationCase{"OwnPointIsRowXColumnZ", 5.5f, 9.5f, kGrassFill, {}, {{9, 5}}, true},
                    LocationCase{"OwnPointEmpty", 5.5f, 9.5f, kGrassFill, {}, {{5, 9}}, false},
                    // Near the corner the window is cut to texels [0..1][0..1].
                    LocationCase{"LowEdgeWindowEndsAtOne", 0.3f, 0.3f, kGrassFill, {{1, 1}}, {}, false},
                    LocationCase{"LowEdgeWindowExcludesTwo", 0.3f, 0.3f, kGrassFill, {{2, 2}}, {}, true},
                    // Near the far corner the upper bounds clamp to the last texel, [15][15].
                    LocationCase{"HighEdgeWindowEndsAtTheLastTexel", 15.5f, 15.5f, kGrassFill, {{15, 15}}, {}, false},
                    LocationCase{
                        "HighEdgeWindowStartsAtFourteen", 15.5f, 15.5f, kGrassFill, {{13, 15}, {15, 13}}, {}, true}),
    [](const testing::TestParamInfo<LocationCase>& i) { return std::string(i.param.name); });

class FireIgniterTest : public FireTest {};

TEST_F(FireIgniterTest, IgniterHandsOverPlaceTemplateAndSizeBeforeTheStartUpCapsIt) {
    FireScene scene;
    scene.sizeX = scene.sizeZ = 50;
    Load(scene);
    Step();
    engine::Object* object = world->CreateObject("FireGrid");
    fire::FireGrid* grid = object->AddComponent<fire::FireGrid>();
    ASSERT_NE(object->AddComponent<fire::FireGrassRemover>(), nullptr);
    grid->IgniterUpdate(Template("FireVisual"), engine::Vec3(8, 0, 8), 60, 3);
    nlohmann::json f = FieldsOf("/FireGrid", "FireGrid");
    EXPECT_EQ(f["m_widthCells"], 60);
    EXPECT_EQ(f["m_heightCells"], 3);
    EXPECT_EQ(f["m_firePrefab"], nlohmann::json::parse(R"({"template": "FireVisual"})"));
    EXPECT_EQ(object->Position().x, 8.f);
    EXPECT_EQ(object->Position().z, 8.f);

    Step();
    f = FieldsOf("/FireGrid", "FireGrid");
    EXPECT_EQ(f["m_widthCells"], 50);
    EXPECT_EQ(grid->width(), 50);
    EXPECT_EQ(grid->height(), 3);
    EXPECT_TRUE(grid->gridCreated());
    EXPECT_EQ(Manager()->activeFireGrids(), 1);
    // The centre cell lies at the igniter's point.
    EXPECT_EQ(grid->CellAt(25, 1)->position().x, 8.f);
    EXPECT_EQ(grid->CellAt(25, 1)->position().z, 8.f);
    EXPECT_EQ(world->FindByPath("/FireGrid/FireCell 76"), &grid->CellAt(25, 1)->GetObject());
}

}  // namespace
}  // namespace fire_test
