// How a grid stores its cells for the pass: the flat index of alight cells keeps the order and
// contents of the sorted map it stands for, and the pass's remembered slopes and cells follow
// the world when cells move or go.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fire/fire_fixture.h"
#include "engine/core/fields.h"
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
                                         ApplyCase{"NothingToDo", {2, 4}, {}, {}, {2, 4}},
                                         ApplyCase{"RemoveAKeyNotThere", {2, 4}, {}, {3}, {2, 4}},
                                         ApplyCase{"LongRunsBetweenChanges", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 10}, {5}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}},
                                         ApplyCase{"TheLargestKeys", {2147483646}, {2147483647}, {2147483646}, {2147483647}}),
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

// Once the pass has reached the burning centre, its values live in the grid's table. A clone
// of it carries the values, not the table's home: each burns on its own.
TEST_F(PassCellsTest, ACloneOfAHomedCellCarriesItsValuesNotItsHome) {
    LoadRow();
    Step();
    fire::FireCell* centre = Cell(2, 0);
    ASSERT_TRUE(centre->state().Homed());
    engine::Object* copy = world->Instantiate(centre->GetObject(), Vec3(40, 0, 40), engine::Quat::Identity(), nullptr);
    ASSERT_NE(copy, nullptr);
    fire::FireCell* clone = copy->GetComponent<fire::FireCell>();
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->state().Homed());
    EXPECT_EQ(clone->fuel(), centre->fuel());
    EXPECT_TRUE(clone->isAlight());
    clone->fireTemperature(-7);
    EXPECT_NE(centre->fireTemperature(), -7.f);
    const float fuel = centre->fuel();
    Step();
    EXPECT_LT(centre->fuel(), fuel) << "the original still burns in its grid";
    EXPECT_EQ(clone->fuel(), fuel) << "nothing steps the clone";
}

// The grid goes first: every cell it homed takes its values back and keeps them.
TEST_F(PassCellsTest, TheValuesOutliveTheGridThatHomedThem) {
    LoadRow();
    Step(3);
    fire::FireCell* centre = Cell(2, 0);
    fire::FireCell* east = Cell(3, 0);
    ASSERT_TRUE(centre->state().Homed());
    ASSERT_TRUE(east->state().Homed());
    const float fuel = centre->fuel(), ignition = east->ignitionTemperature();
    world->DestroyImmediate(Grid());
    ASSERT_EQ(Grid(), nullptr);
    Step();  // the grid's memory goes at the end of the frame
    EXPECT_FALSE(centre->state().Homed());
    EXPECT_FALSE(east->state().Homed());
    EXPECT_EQ(centre->fuel(), fuel);
    EXPECT_TRUE(centre->isAlight());
    EXPECT_EQ(east->ignitionTemperature(), ignition);
    Step(2);  // the cells tick on without their grid (and without touching its freed table)
    EXPECT_EQ(centre->fuel(), fuel);
    EXPECT_EQ(east->ignitionTemperature(), ignition);
}

// The table's own bookkeeping: a cell is homed at the first place it is put, read through the
// cell at a second, given back when its place is taken, and ends its home when it goes.
TEST_F(PassCellsTest, HomesFollowTheirCells) {
    LoadRow();
    engine::Object* a = world->CreateObject("a");
    engine::Object* b = world->CreateObject("b");
    fire::FireCell* first = a->AddComponent<fire::FireCell>();
    fire::FireCell* second = b->AddComponent<fire::FireCell>();
    first->fireTemperature(3);
    auto table = std::make_unique<fire::PassCells>();
    table->Resize(3, 1);
    fire::CellSlot& s0 = table->At(0, 0);
    fire::CellSlot& s1 = table->At(1, 0);
    fire::CellSlot& s2 = table->At(2, 0);

    table->Place(0, 0, first);
    table->Place(1, 0, first);
    EXPECT_TRUE(s0.Homed());
    EXPECT_FALSE(s1.Homed());
    EXPECT_TRUE(s1.HasCell());
    EXPECT_EQ(&table->State(s1, 1, 0), &s0.home) << "the second place reads the first one's home";
    table->State(s1, 1, 0).fireTemperature = 5;
    EXPECT_EQ(first->fireTemperature(), 5.f);

    table->Place(0, 0, second);  // the place is taken: first takes its values back
    EXPECT_FALSE(first->state().Homed());
    EXPECT_EQ(first->fireTemperature(), 5.f);
    EXPECT_TRUE(second->state().Homed());
    table->Place(0, 0, nullptr);
    EXPECT_FALSE(s0.HasCell());
    EXPECT_FALSE(second->state().Homed());

    table->Place(2, 0, second);
    ASSERT_TRUE(s2.Homed());
    world->DestroyImmediate(b);  // the cell goes first (its memory at the end of the frame) and ends its home
    Step();
    EXPECT_FALSE(s2.Homed());

    table->Place(2, 0, first);
    table->State(s2, 2, 0).fuel = 9;
    table.reset();  // the table goes first and gives the values back
    EXPECT_FALSE(first->state().Homed());
    EXPECT_EQ(first->fuel(), 9.f);
}

// The values every cell of a grid has in common are held once: the cells share them, a dump
// reads them without copying, and a cell given a value of its own (here its template, as a
// scene or a remap would) gets its own copy while the others keep theirs.
TEST_F(PassCellsTest, TheCellsOfAGridShareTheirCommonValuesUntilOneChanges) {
    LoadRow();
    fire::FireCell* a = Cell(0, 0);
    fire::FireCell* b = Cell(4, 0);
    ASSERT_NE(a->common()->firePrefab.Get(), nullptr);
    EXPECT_EQ(&*a->common(), &*b->common());
    EXPECT_EQ(a->common()->grid.Get(), Grid());
    EXPECT_EQ(b->common()->positions, Manager()->cellFireSpawnPositions());

    std::string text;
    engine::JsonWriter w(text);
    engine::DumpVisitor dump(w);
    w.BeginObject();
    a->Fields(dump);
    w.EndObject();
    EXPECT_NE(text.find("m_firePrefab"), std::string::npos);
    EXPECT_EQ(&*a->common(), &*b->common()) << "a dump reads, it copies nothing";

    engine::Object* other = world->CreateObject("Other template");
    fire::CellCommon own = a->common();
    own.Set(other, a->common()->positions);
    a->ShareCommon(own);
    EXPECT_NE(&*a->common(), &*b->common());
    EXPECT_EQ(a->common()->firePrefab.Get(), other);
    EXPECT_NE(b->common()->firePrefab.Get(), other);
    EXPECT_EQ(a->common()->grid.Get(), Grid()) << "the rest is copied along";
}

}  // namespace
}  // namespace fire_test
