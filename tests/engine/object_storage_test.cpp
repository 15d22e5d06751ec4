// How the world stores objects and components, and the shortcuts it takes when cloning many:
// component lists that change shape, tag and template names held by the world, a source's
// remap table reused between clones, a parent's placement reused between clones, the order
// in which components made during a first-active run get theirs, the slot table, and component
// memory from the world's pools next to the heap's.
#include <cstring>
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/probe.h"

namespace engine_test {
namespace {

using engine::Handle;
using engine::Object;
using engine::Quat;
using engine::Vec3;
using Strings = std::vector<std::string>;

// Text and a number; built by appending (GCC 12 warns falsely about "x" + std::string at -O3).
std::string Named(std::string_view text, size_t n) {
    std::string s(text);
    s += std::to_string(n);
    return s;
}

bool SameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(Quat a, Quat b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- components coming and going -------------------------------------------------------------

struct ComponentCase {
    const char* name;
    int added;
    std::vector<int> destroyed;  ///< values of the markers destroyed, in this order
    int addedAfter;              ///< markers added afterwards, values 100, 101, ...
};

class ComponentListTest : public WorldTest, public testing::WithParamInterface<ComponentCase> {};

TEST_P(ComponentListTest, KeepsOrderAndOwnershipAsItChangesShape) {
    const ComponentCase& c = GetParam();
    Load("[]");
    Object* o = world->CreateObject("Holder");
    std::vector<int> expected;
    for (int i = 0; i < c.added; ++i) {
        o->AddComponent<Marker>()->m_value = i;
        expected.push_back(i);
    }
    for (int v : c.destroyed) {
        for (size_t i = 0; i < o->ComponentCount(); ++i)
            if (static_cast<Marker*>(o->ComponentAt(i))->m_value == v) {
                world->DestroyImmediate(o->ComponentAt(i));
                break;
            }
        std::erase(expected, v);
    }
    for (int i = 0; i < c.addedAfter; ++i) {
        o->AddComponent<Marker>()->m_value = 100 + i;
        expected.push_back(100 + i);
    }
    Step();  // frees what was destroyed
    std::vector<int> values;
    for (size_t i = 0; i < o->ComponentCount(); ++i) values.push_back(static_cast<Marker*>(o->ComponentAt(i))->m_value);
    EXPECT_EQ(values, expected);
    Marker* first = o->GetComponent<Marker>();
    EXPECT_EQ(first ? first->m_value : -1, expected.empty() ? -1 : expected.front());
    // The clone copies the list as it stands, in order.
    Object* clone = world->Instantiate(*o);
    ASSERT_EQ(clone->ComponentCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(static_cast<Marker*>(clone->ComponentAt(i))->m_value, expected[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ComponentListTest,
    testing::Values(ComponentCase{"none", 0, {}, 0}, ComponentCase{"one", 1, {}, 0}, ComponentCase{"one_gone", 1, {0}, 0},
                    ComponentCase{"one_gone_then_two", 1, {0}, 2}, ComponentCase{"two", 2, {}, 0},
                    ComponentCase{"two_first_gone", 2, {0}, 0}, ComponentCase{"two_last_gone", 2, {1}, 0},
                    ComponentCase{"five_middle_gone", 5, {2, 3}, 1}, ComponentCase{"five_all_gone_then_one", 5, {4, 0, 2, 1, 3}, 1},
                    ComponentCase{"nine_grown_past_the_first_array", 9, {0, 8}, 3}),
    [](const testing::TestParamInfo<ComponentCase>& i) { return std::string(i.param.name); });

// ---- tags and template names -------------------------------------------------------------------

TEST_F(WorldTest, TagNamesStayPutAndLookupsKnowTagsNobodyCarries) {
    Load(R"([{"name": "A", "tag": "Fire"}, {"name": "B"}])", R"("tags": ["Fire", "Unused"])");
    Object* a = Obj("/A");
    const std::string& tag = a->Tag();  // a reference handed out before many more names come
    for (int i = 0; i < 300; ++i) {
        world->DefineTag(Named("T", size_t(i)));
        Obj("/B")->SetTag(Named("T", size_t(i)));
    }
    EXPECT_EQ(tag, "Fire");
    EXPECT_EQ(Obj("/B")->Tag(), "T299");
    EXPECT_TRUE(Obj("/B")->CompareTag("T299"));

    engine::TagLookup unused = world->FindWithTag("Unused");
    EXPECT_TRUE(unused.tagDefined);
    EXPECT_EQ(unused.object, nullptr);
    EXPECT_TRUE(world->FindAllWithTag("Unused").empty());
    EXPECT_FALSE(world->FindWithTag("Nope").tagDefined);

    Obj("/B")->SetTag("Unused");
    EXPECT_EQ(world->FindWithTag("Unused").object, Obj("/B"));
    EXPECT_EQ(world->FindAllWithTag("Fire"), std::vector<Object*>{a});
    EXPECT_EQ(world->Instantiate(*a)->Tag(), "Fire");
}

TEST_F(WorldTest, TemplateNamesBelongToTemplateRootsAcrossReloads) {
    Load(R"([{"name": "A"}])", R"("templates": {"Bullet": {"name": "B", "children": [{"name": "Tip"}]},
                                              "Shell": {"name": "S"}})");
    for (int reload = 0; reload < 3; ++reload) {
        SCOPED_TRACE(Named("reload ", size_t(reload)));
        Object* bullet = world->FindTemplate("Bullet");
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(bullet->TemplateName(), "Bullet");
        EXPECT_EQ(bullet->Child(0)->TemplateName(), "");
        ASSERT_NE(world->FindTemplate("Shell"), nullptr);
        EXPECT_EQ(world->FindTemplate("Shell")->TemplateName(), "Shell");
        EXPECT_EQ(world->Instantiate(*bullet)->TemplateName(), "");
        // Objects made where freed template roots lived have no name of theirs.
        for (int i = 0; i < 20; ++i) EXPECT_EQ(world->CreateObject("N")->TemplateName(), "") << i;
        world->LoadScene("test");
        Step();
    }
}

// ---- one source cloned again and again ---------------------------------------------------------

enum class SourceChange { None, ChildDestroyed, ChildAdded, ComponentAdded, ComponentDestroyed };

struct SourceCase {
    const char* name;
    SourceChange change;
};

class RepeatedCloneTest : public WorldTest, public testing::WithParamInterface<SourceCase> {};

// Src's probe points at its child and at the child's probe; Src also has a marker. Between two
// clones the source changes; the second clone's references must point into the second clone
// (or read empty where the source's target is gone), never into the first.
TEST_P(RepeatedCloneTest, ReferencesFollowTheSourceAsItIsNow) {
    Load(R"([{"name": "Src", "components": [
                 {"type": "Probe", "m_label": "S", "m_target": {"object": "/Src/Kid"},
                  "m_peer": {"object": "/Src/Kid", "component": "Probe"}},
                 {"type": "Marker"}],
              "children": [{"name": "Kid", "components": [{"type": "Probe", "m_label": "K"}]}]}])");
    Object* src = Obj("/Src");
    Object* first = world->Instantiate(*src);
    ASSERT_EQ(first->GetComponent<Probe>()->m_target.Get(), first->Child(0));

    Probe* sp = src->GetComponent<Probe>();
    Object* expectTarget = nullptr;  // in the second clone, by path below it ("" for none)
    std::string expectTargetName = "Kid";
    bool expectPeer = true;
    switch (GetParam().change) {
        case SourceChange::None: break;
        case SourceChange::ChildDestroyed:
            world->DestroyImmediate(src->Child(0));
            expectTargetName.clear();
            expectPeer = false;
            break;
        case SourceChange::ChildAdded: {
            Object* extra = world->CreateObject("Extra", src);
            extra->AddComponent<Probe>()->m_label = "E";
            sp->m_target = extra;
            sp->m_peer = extra->GetComponent<Probe>();
            expectTargetName = "Extra";
            break;
        }
        case SourceChange::ComponentAdded: {
            Probe* second = src->AddComponent<Probe>();
            second->m_label = "S2";
            sp->m_peer = second;
            break;
        }
        case SourceChange::ComponentDestroyed:
            world->DestroyImmediate(src->GetComponent<Marker>());
            break;
    }
    Object* second = world->Instantiate(*src);
    Probe* cp = second->GetComponent<Probe>();
    ASSERT_NE(cp, nullptr);
    for (size_t i = 0; i < second->ChildCount(); ++i)
        if (second->Child(i)->Name() == expectTargetName) expectTarget = second->Child(i);
    EXPECT_EQ(cp->m_target.Get(), expectTarget);
    Probe* peer = cp->m_peer.Get();
    if (!expectPeer) {
        EXPECT_EQ(peer, nullptr);
    } else {
        ASSERT_NE(peer, nullptr);
        EXPECT_TRUE(peer->GetObject().IsDescendantOf(second)) << "points into " << peer->GetObject().Path();
        EXPECT_FALSE(peer->GetObject().IsDescendantOf(first));
    }
    // And the first clone is as it was.
    EXPECT_EQ(first->GetComponent<Probe>()->m_target.Get(), first->Child(0));
}

INSTANTIATE_TEST_SUITE_P(Changes, RepeatedCloneTest,
                         testing::Values(SourceCase{"unchanged", SourceChange::None},
                                         SourceCase{"child_destroyed", SourceChange::ChildDestroyed},
                                         SourceCase{"child_added", SourceChange::ChildAdded},
                                         SourceCase{"component_added", SourceChange::ComponentAdded},
                                         SourceCase{"component_destroyed", SourceChange::ComponentDestroyed}),
                         [](const testing::TestParamInfo<SourceCase>& i) { return std::string(i.param.name); });

// ---- many clones under one parent ---------------------------------------------------------------

enum class ParentChange { None, Rotated, Scaled, Moved, GrandparentRotated, GrandparentMoved, Reparented,
                          RotatedWithoutChildren, Replaced };

struct PlacementCase {
    const char* name;
    ParentChange change;
};

class PlacementTest : public WorldTest, public testing::WithParamInterface<PlacementCase> {};

// A clone placed at a world position and rotation under a parent gets exactly the local
// placement that SetRotation then SetPosition would give it, however the parent moved since
// the clone before.
TEST_P(PlacementTest, ClonesUnderAParentThatMovesGetExactPlacements) {
    Load(R"([{"name": "G", "position": [3, 1, -2], "rotation": [0, 30, 0], "children": [
                {"name": "P", "position": [1, 2, 3], "rotation": [10, 20, 30], "scale": [2, 1, 0.5]}]},
             {"name": "Other", "position": [-4, 0, 7], "rotation": [0, 0, 45]},
             {"name": "Src", "components": [{"type": "Marker"}]}])");
    Object* parent = Obj("/G/P");
    const Object& src = *Obj("/Src");
    const Quat q1 = Quat::FromEuler({5, 60, 0}), q2 = Quat::FromEuler({0, -15, 80});
    Object* before = world->Instantiate(src, Vec3(0.3f, 1.7f, -9.1f), q1, parent);
    world->Instantiate(src, Vec3(2.5f, 0.1f, 4.4f), q1, parent);
    switch (GetParam().change) {
        case ParentChange::None: break;
        case ParentChange::Rotated: parent->SetLocalRotation(Quat::FromEuler({0, 90, 0})); break;
        case ParentChange::Scaled: parent->SetLocalScale(Vec3(3, 3, 3)); break;
        case ParentChange::Moved: parent->SetPosition(Vec3(8, 8, 8)); break;
        case ParentChange::GrandparentRotated: Obj("/G")->SetLocalRotation(Quat::FromEuler({45, 0, 0})); break;
        case ParentChange::GrandparentMoved: Obj("/G")->SetLocalPosition(Vec3(-1, -1, -1)); break;
        case ParentChange::Reparented: parent->SetParent(Obj("/Other"), false); break;
        case ParentChange::RotatedWithoutChildren:
            while (parent->ChildCount() > 0) world->DestroyImmediate(parent->Child(0));
            parent->SetLocalRotation(Quat::FromEuler({0, 0, 70}));
            before = nullptr;
            break;
        case ParentChange::Replaced:
            world->DestroyImmediate(parent);
            Step();  // frees it, so the new parent may take its place in memory
            parent = world->CreateObject("P2", Obj("/Other"));
            parent->SetLocalRotation(Quat::FromEuler({20, 0, 0}));
            before = nullptr;
            break;
    }
    for (const auto& [p, q] : {std::pair{Vec3(1.25f, -3.5f, 7.75f), q2}, std::pair{Vec3(-6.1f, 0.2f, 0.9f), q1}}) {
        Object* clone = world->Instantiate(src, p, q, parent);
        ASSERT_EQ(clone->Parent(), parent);
        EXPECT_TRUE(SameBits(clone->Position(), p));
        EXPECT_TRUE(SameBits(clone->LocalPosition(), parent->InverseTransformPoint(p)));
        EXPECT_TRUE(SameBits(clone->LocalRotation(), (parent->Rotation().Inverse() * q).Normalized()));
    }
    if (before) {
        // Clones made earlier keep their local placement and follow the parent.
        EXPECT_TRUE(VecNear(before->Position(), parent->TransformPoint(before->LocalPosition())));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PlacementTest,
    testing::Values(PlacementCase{"unchanged", ParentChange::None}, PlacementCase{"rotated", ParentChange::Rotated},
                    PlacementCase{"scaled", ParentChange::Scaled}, PlacementCase{"moved", ParentChange::Moved},
                    PlacementCase{"grandparent_rotated", ParentChange::GrandparentRotated},
                    PlacementCase{"grandparent_moved", ParentChange::GrandparentMoved},
                    PlacementCase{"reparented", ParentChange::Reparented},
                    PlacementCase{"rotated_without_children", ParentChange::RotatedWithoutChildren},
                    PlacementCase{"replaced", ParentChange::Replaced}),
    [](const testing::TestParamInfo<PlacementCase>& i) { return std::string(i.param.name); });

// ---- components that join the first-active run -----------------------------------------------

struct JoinCase {
    const char* name;
    Strings parents;  ///< where A's Start puts clones, in this order
    bool reserve;     ///< make room first with ReserveClones
};

class JoinOrderTest : public WorldTest, public testing::WithParamInterface<JoinCase> {};

// Clones made in A's Start go after A in scene order, so they start in that same run, in
// scene order whatever order they were made in.
TEST_P(JoinOrderTest, ClonesMadeDuringStartsStartInSceneOrder) {
    const JoinCase& c = GetParam();
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]},
             {"name": "B", "components": [{"type": "Probe"}]},
             {"name": "C", "components": [{"type": "Probe"}]}])",
         R"("templates": {"T": {"name": "T", "components": [{"type": "Probe"}]}})", false);
    ProbeAt("/A")->onStart = [&](Probe&) {
        const Object& tmpl = *world->FindTemplate("T");
        if (c.reserve)
            for (const char* root : {"/A", "/B", "/C"}) world->ReserveClones(tmpl, c.parents.size(), Obj(root));
        for (size_t i = 0; i < c.parents.size(); ++i) {
            std::string path = "/";
            path += c.parents[i];
            Object* clone = world->Instantiate(tmpl, Obj(path));
            clone->GetComponent<Probe>()->m_label = Named(c.parents[i], i);
        }
    };
    Boot();
    Step();
    Strings expected;
    for (const std::string root : {"A", "B", "C"}) {
        expected.push_back(std::string(root) += ":Start");
        for (size_t i = 0; i < c.parents.size(); ++i)
            if (c.parents[i] == root) expected.push_back(Named(root, i) += ":Start");
    }
    EXPECT_EQ(EventsIn(1, "Start"), expected);
    Strings updates;
    for (const std::string& s : expected) updates.push_back(s.substr(0, s.size() - 5) += "Update");
    EXPECT_EQ(EventsIn(1, "Update"), updates);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, JoinOrderTest,
    testing::Values(JoinCase{"in_order", {"A", "B", "B", "C"}, false}, JoinCase{"backwards", {"C", "C", "B", "A"}, false},
                    JoinCase{"interleaved", {"C", "B", "C", "A", "B"}, false},
                    JoinCase{"interleaved_with_room_made", {"C", "B", "C", "A", "B"}, true},
                    JoinCase{"under_itself_only", {"A", "A", "A"}, true}),
    [](const testing::TestParamInfo<JoinCase>& i) { return std::string(i.param.name); });


// ---- the remap table ------------------------------------------------------------------------------

struct RemapCase {
    const char* name;
    std::vector<std::vector<uint32_t>> rounds;  ///< the source slots added by each clone, in order
};

class RemapTableTest : public testing::TestWithParam<RemapCase> {};

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

// Each round rewinds the table and adds its sources (mapped to values of that round); every
// source ever added is then found with the value it was given last, and no other is found.
TEST_P(RemapTableTest, FindsTheLastValueOfEverySourceInAnyOrder) {
    engine::SlotTable slots;
    engine::RemapTable table;
    std::map<uint32_t, uint32_t> expected;  // source index -> clone index
    uint32_t round = 0;
    for (const std::vector<uint32_t>& sources : GetParam().rounds) {
        ++round;
        table.Rewind();
        for (uint32_t src : sources) {
            const uint32_t to = round * 1000 + src;
            table.Add({&slots, src, 1}, {&slots, to, 1});
            expected[src] = to;
        }
        for (const auto& [src, to] : expected) {
            const engine::HandleId* found = table.Find({&slots, src, 1});
            ASSERT_NE(found, nullptr) << "round " << round << ", source " << src;
            EXPECT_EQ(found->index, to) << "round " << round << ", source " << src;
        }
        EXPECT_EQ(table.Find({&slots, 999, 1}), nullptr);
        // The same slot of another generation is another source.
        if (!sources.empty()) {
            EXPECT_EQ(table.Find({&slots, sources.front(), 2}), nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, RemapTableTest,
    testing::Values(RemapCase{"one_source_again", {{7}, {7}, {7}}},
                    RemapCase{"same_order", {{1, 2, 3}, {1, 2, 3}}},
                    RemapCase{"other_order", {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}}},
                    RemapCase{"one_more_in_the_middle", {{1, 2, 3}, {1, 9, 2, 3}, {1, 9, 2, 3}}},
                    RemapCase{"one_fewer", {{1, 2, 3}, {1, 3}}},
                    RemapCase{"grows_past_the_straight_search", {Range(0, 16), Range(0, 17), Range(0, 40)}},
                    RemapCase{"large_in_other_orders", {Range(0, 40), Range(20, 60), Range(0, 40)}},
                    RemapCase{"repeated_within_a_round", {{4, 4, 5}, {5, 4}}}),
    [](const testing::TestParamInfo<RemapCase>& i) { return std::string(i.param.name); });

// ---- scene order of two components ------------------------------------------------------------------

// Every pair of components of a small tree compares as their places in the scene's own walk:
// a parent's components before its children's, children and components in the order made.
TEST_F(WorldTest, SceneOrderOfAnyTwoComponentsIsTheirPlaceInTheWalk) {
    Load(R"([{"name": "A", "components": [{"type": "Marker"}, {"type": "Marker"}],
              "children": [{"name": "A1", "components": [{"type": "Marker"}],
                            "children": [{"name": "A11", "components": [{"type": "Marker"}]}]},
                           {"name": "A2", "components": [{"type": "Marker"}, {"type": "Marker"}]}]},
             {"name": "B", "components": [{"type": "Marker"}],
              "children": [{"name": "B1", "components": [{"type": "Marker"}]}]}])");
    // Made at run time, so their creation order is not their place: a child made under A1's
    // child after B's, and a component added to A after all the others.
    world->CreateObject("A12", Obj("/A/A1"))->AddComponent<Marker>();
    Obj("/A")->AddComponent<Marker>();
    std::vector<engine::Component*> walk;
    world->ForEachObject([&](Object& o) {
        for (size_t i = 0; i < o.ComponentCount(); ++i) walk.push_back(o.ComponentAt(i));
    });
    ASSERT_EQ(walk.size(), 10u);
    for (size_t i = 0; i < walk.size(); ++i)
        for (size_t k = 0; k < walk.size(); ++k)
            EXPECT_EQ(engine::SceneOrderBefore(walk[i], walk[k]), i < k)
                << walk[i]->GetObject().Path() << " #" << i << " against " << walk[k]->GetObject().Path() << " #" << k;
}

// ---- the slot table -----------------------------------------------------------------------------------

TEST(SlotTableTest, SlotsTellObjectsFromComponentsAndEndTheirHandles) {
    engine::SlotTable slots;
    alignas(8) char objectMemory[8], componentMemory[8];
    Object* object = reinterpret_cast<Object*>(objectMemory);
    engine::Component* component = reinterpret_cast<engine::Component*>(componentMemory);
    const uint32_t o = slots.Acquire(object, nullptr);
    const uint32_t c = slots.Acquire(nullptr, component);
    EXPECT_EQ(slots.At(o).object(), object);
    EXPECT_EQ(slots.At(o).component(), nullptr);
    EXPECT_EQ(slots.At(c).component(), component);
    EXPECT_EQ(slots.At(c).object(), nullptr);
    EXPECT_EQ(slots.LiveCount(), 2u);
    const uint32_t generation = slots.Generation(c);
    slots.Release(c);
    EXPECT_EQ(slots.At(c).target, nullptr);
    EXPECT_NE(slots.Generation(c), generation);
    EXPECT_EQ(slots.LiveCount(), 1u);
    // The slot is taken again, by an object now, under its new generation.
    EXPECT_EQ(slots.Acquire(object, nullptr), c);
    EXPECT_EQ(slots.At(c).object(), object);
    EXPECT_EQ(slots.At(c).generation, generation + 1);
}

// ---- where component memory comes from ---------------------------------------------------------------

// A component larger than the others (its own pool) and one whose constructor can fail.
class Bulky : public engine::Behaviour {
public:
    char m_bytes[200] = {};
    int m_value = 0;
    void Fields(engine::FieldVisitor& v) override { v("m_value", m_value); }
};

class Refuses : public engine::Behaviour {
public:
    static inline bool refuse = false;
    Refuses() {
        if (refuse) throw std::runtime_error("refused");
    }
};

enum class Ending { DestroyImmediate, DestroyAtFrameEnd, ObjectDestroyed, Reload, TearDown };

struct MemoryCase {
    const char* name;
    Ending ending;
};

class ComponentMemoryTest : public WorldTest, public testing::WithParamInterface<MemoryCase> {
protected:
    ComponentMemoryTest() {
        registry.Register<Bulky>("Bulky");
        registry.Register<Refuses>("Refuses");
    }
};

// Components loaded from the scene, added at run time and cloned (the memory of the last two
// is the world's) all end cleanly in every way a component ends; freed places are reused by
// the next ones and hold their values apart. The sanitizer build checks the memory itself.
TEST_P(ComponentMemoryTest, ComponentsFromEverySourceEndInEveryWay) {
    Load(R"([{"name": "Src", "components": [{"type": "Marker", "m_value": 1}, {"type": "Bulky", "m_value": 2}]}])");
    Object* src = Obj("/Src");
    std::vector<Object*> objects{src};
    for (int i = 0; i < 3; ++i) {
        Object* clone = world->Instantiate(*src);
        clone->GetComponent<Marker>()->m_value = 10 + i;
        clone->AddComponent<Bulky>()->m_value = 20 + i;
        objects.push_back(clone);
    }
    auto end = [&](engine::Component* c) {
        switch (GetParam().ending) {
            case Ending::DestroyImmediate: world->DestroyImmediate(c); break;
            case Ending::DestroyAtFrameEnd: world->Destroy(c); break;
            case Ending::ObjectDestroyed: world->Destroy(&c->GetObject()); break;
            case Ending::Reload: case Ending::TearDown: break;
        }
    };
    for (Object* o : objects) end(o->GetComponent<Bulky>());
    if (GetParam().ending == Ending::Reload) world->LoadScene("test");
    Step();
    if (GetParam().ending == Ending::TearDown) {
        world->TearDown();
        return;
    }
    // New components take the places freed; each keeps its own values.
    Object* holder = world->CreateObject("Holder");
    std::vector<Bulky*> made;
    for (int i = 0; i < 6; ++i) {
        made.push_back(holder->AddComponent<Bulky>());
        made.back()->m_value = 100 + i;
    }
    Object* again = world->Instantiate(*holder);
    ASSERT_EQ(again->ComponentCount(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(made[size_t(i)]->m_value, 100 + i);
        EXPECT_EQ(static_cast<Bulky*>(again->ComponentAt(size_t(i)))->m_value, 100 + i);
    }
    if (Object* s = Obj("/Src")) {
        EXPECT_EQ(s->GetComponent<Marker>()->m_value, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ComponentMemoryTest,
                         testing::Values(MemoryCase{"destroy_immediate", Ending::DestroyImmediate},
                                         MemoryCase{"destroy_at_frame_end", Ending::DestroyAtFrameEnd},
                                         MemoryCase{"object_destroyed", Ending::ObjectDestroyed},
                                         MemoryCase{"reload", Ending::Reload}, MemoryCase{"tear_down", Ending::TearDown}),
                         [](const testing::TestParamInfo<MemoryCase>& i) { return std::string(i.param.name); });

// A constructor that throws leaves no component and no memory behind, and the next one made
// in the same place works.
TEST_F(ComponentMemoryTest, AConstructorThatThrowsLeavesNothingBehind) {
    Load("[]");
    Object* o = world->CreateObject("Holder");
    Refuses::refuse = true;
    EXPECT_THROW(o->AddComponent<Refuses>(), std::runtime_error);
    Refuses::refuse = false;
    EXPECT_EQ(o->ComponentCount(), 0u);
    EXPECT_NE(o->AddComponent<Refuses>(), nullptr);
    EXPECT_EQ(o->ComponentCount(), 1u);
}


// ---- references held inside containers and records --------------------------------------------------

struct Link {
    Handle<Object> target;
    float weight = 0;
    void Fields(engine::FieldVisitor& v) {
        v("target", target);
        v("weight", weight);
    }
};

class Holder : public engine::Behaviour {
public:
    std::vector<Handle<Object>> m_list;
    std::array<Handle<Object>, 2> m_pair;
    std::map<std::string, Handle<Object>> m_named;
    std::vector<Link> m_links;
    std::vector<float> m_numbers;
    void Fields(engine::FieldVisitor& v) override {
        v("m_list", m_list);
        v("m_pair", m_pair);
        v("m_named", m_named);
        v("m_links", m_links);
        v("m_numbers", m_numbers);
    }
};

class HolderTest : public WorldTest {
protected:
    HolderTest() { registry.Register<Holder>("Holder"); }
};

// However deep a reference sits in a field, a clone's copy points into the clone; references
// out of the source stay, and plain values are copied as they are.
TEST_F(HolderTest, ReferencesInContainersAndRecordsPointIntoTheClone) {
    Load(R"([{"name": "Src", "children": [{"name": "Kid"}]}, {"name": "Outside"}])");
    Object* src = Obj("/Src");
    Object* kid = Obj("/Src/Kid");
    Object* outside = Obj("/Outside");
    Holder* h = src->AddComponent<Holder>();
    h->m_list = {kid, outside, src};
    h->m_pair = {Handle<Object>(outside), Handle<Object>(kid)};
    h->m_named = {{"kid", kid}, {"outside", outside}};
    h->m_links = {Link{kid, 0.5f}, Link{outside, 2}};
    h->m_numbers = {1, 2, 3};
    for (int round = 0; round < 2; ++round) {  // the second clone reuses the first one's table
        Object* clone = world->Instantiate(*src);
        Object* cloneKid = clone->Child(0);
        const Holder* c = clone->GetComponent<Holder>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_list[0].Get(), cloneKid);
        EXPECT_EQ(c->m_list[1].Get(), outside);
        EXPECT_EQ(c->m_list[2].Get(), clone);
        EXPECT_EQ(c->m_pair[0].Get(), outside);
        EXPECT_EQ(c->m_pair[1].Get(), cloneKid);
        EXPECT_EQ(c->m_named.at("kid").Get(), cloneKid);
        EXPECT_EQ(c->m_named.at("outside").Get(), outside);
        EXPECT_EQ(c->m_links[0].target.Get(), cloneKid);
        EXPECT_EQ(c->m_links[0].weight, 0.5f);
        EXPECT_EQ(c->m_links[1].target.Get(), outside);
        EXPECT_EQ(c->m_numbers, (std::vector<float>{1, 2, 3}));
    }
    EXPECT_EQ(h->m_list[0].Get(), kid);  // the source is as it was
}

}  // namespace
}  // namespace engine_test
