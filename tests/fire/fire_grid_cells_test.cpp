// How a grid stores its cells for the pass: the flat index of alight cells keeps the order and
// contents of the sorted map it stands for, and the pass's remembered slopes and cells follow
// the world when cells move or go.
#include <map>
#include <string>
#include <vector>

#include "fire/fire_fixture.h"
#include "fire/fire_grid_cells.h"

namespace fire_test {
namespace {

using engine::Vec2;
using engine::Vec3;

struct ApplyCase {
    const char* name;
    std::vector<int32_t> before, add, remove, after;
};

class AlightIndexApplyTest : public testing::TestWithParam<ApplyCase> {};

TEST_P(AlightIndexApplyTest, MergesLikeTheMap) {
    const ApplyCase& k = GetParam();
    fire::AlightIndex index;
    std::map<int32_t, Vec2> before;
    for (int32_t key : k.before) before.emplace(key, Vec2(float(key), 0));
    index.Assign(before);
    std::vector<fire::AlightIndex::Entry> add;
    for (int32_t key : k.add) add.emplace_back(key, Vec2(float(key), 1));
    index.Apply(add, k.remove);
    std::vector<int32_t> keys;
    for (const auto& [key, where] : index) {
        keys.push_back(key);
        const bool added = std::find(k.add.begin(), k.add.end(), key) != k.add.end();
        EXPECT_EQ(where, Vec2(float(key), added ? 1.f : 0.f)) << key;
    }
    EXPECT_EQ(keys, k.after);
    for (int32_t key : k.after) EXPECT_TRUE(index.Contains(key)) << key;
    for (int32_t key : k.remove) EXPECT_FALSE(index.Contains(key)) << key;
}

INSTANTIATE_TEST_SUITE_P(Cases, AlightIndexApplyTest,
                         testing::Values(ApplyCase{"IntoEmpty", {}, {4, 9}, {}, {4, 9}},
                                         ApplyCase{"BeforeBetweenAndAfter", {5, 10}, {1, 7, 20}, {}, {1, 5, 7, 10, 20}},
                                         ApplyCase{"RemoveFirstMiddleLast", {1, 2, 3, 4, 5}, {}, {1, 3, 5}, {2, 4}},
                                         ApplyCase{"AddAndRemoveAtOnce", {2, 4, 6}, {3, 8}, {2, 6}, {3, 4, 8}},
                                         ApplyCase{"RemoveEverything", {2, 4}, {}, {2, 4}, {}},
                                         ApplyCase{"NothingToDo", {2, 4}, {}, {}, {2, 4}}),
                         [](const testing::TestParamInfo<ApplyCase>& i) { return std::string(i.param.name); });

/// A row of five cells whose centre burns for long; its neighbours need much heat.
class PassCellsTest : public FireTest {
protected:
    void LoadRow() {
        FireScene scene;
        for (Texture& t : scene.textures) {
            t.hpLower = t.hpHigher = 1000;
            t.fuelLower = t.fuelHigher = 1000;
        }
        scene.grid = GridAt(8, 0, 8, 5, 1);
        Load(scene);
        Step();
        ASSERT_TRUE(Cell(2, 0)->isAlight());
    }
};

// The centre's slopes are remembered from the first pass on; a neighbour lifted out of reach
// afterwards must stop receiving heat at once, and one put back must receive it again.
TEST_F(PassCellsTest, ACellMovedAfterTheFirstPassIsSeenWhereItIs) {
    LoadRow();
    fire::FireCell* east = Cell(3, 0);
    fire::FireCell* west = Cell(1, 0);
    Step();
    const Vec3 at = east->GetObject().Position();
    east->GetObject().SetPosition(at + Vec3(0, 5, 0));
    const float eastBefore = east->ignitionTemperature(), westBefore = west->ignitionTemperature();
    Step();
    EXPECT_EQ(east->ignitionTemperature(), eastBefore) << "blocked by the height step";
    EXPECT_LT(west->ignitionTemperature(), westBefore);
    east->GetObject().SetPosition(at);
    Step();
    EXPECT_LT(east->ignitionTemperature(), eastBefore);
}

// Moving the whole grid keeps every cell's neighbours level with it: the fire goes on.
TEST_F(PassCellsTest, AGridMovedWithItsCellsKeepsSpreading) {
    LoadRow();
    Step();
    Grid()->GetObject().SetPosition(Grid()->GetObject().Position() + Vec3(0, 3, 0));
    const float before = Cell(3, 0)->ignitionTemperature();
    Step();
    EXPECT_LT(Cell(3, 0)->ignitionTemperature(), before);
}

// A neighbour destroyed between passes is no longer heated (and never read: the sanitizer
// build would catch that).
TEST_F(PassCellsTest, ADestroyedNeighbourIsPassedOver) {
    LoadRow();
    Step();
    world->DestroyImmediate(&Cell(3, 0)->GetObject());
    EXPECT_EQ(LiveGrid().CellAt(3, 0), nullptr);
    const float before = Cell(1, 0)->ignitionTemperature();
    Step(3);
    EXPECT_LT(Cell(1, 0)->ignitionTemperature(), before);
    EXPECT_TRUE(Cell(2, 0)->isAlight());
}

}  // namespace
}  // namespace fire_test
