// Transform conventions of scene objects: Euler angles, placement under rotated and scaled
// parents, Translate, Rotate, RotateAround, LookAt, SetParent and DetachToRoot.
#include <cmath>
#include <string>

#include "engine/probe.h"

namespace engine_test {
namespace {

using engine::Object;
using engine::Quat;
using engine::Space;
using engine::Vec3;

// Checks how objects combine position, rotation and scale through their parents, against values
// worked out by hand. The axes read as x east, y up and z north, with z as forward, and angles are
// in degrees. Tests build objects in an empty scene or load a small one, change them and read the
// result back at once; only the last test steps a frame. The constants are the sine and cosine of
// 30 degrees and, as one value, those of 45. Computed results are compared with a tolerance,
// stored ones exactly.
const float kS30 = 0.5f;
const float kC30 = std::sqrt(3.0f) / 2;
const float kR2 = std::sqrt(0.5f);

class TransformTest : public WorldTest {
protected:
    Object* Make(const std::string& name, Object* parent = nullptr) { return world->CreateObject(name, parent); }
    // Starts without any roots, which the root count and root index in the DetachToRoot test rely
    // on.
    void SetUp() override { Load("[]"); }
};

TEST_F(TransformTest, PositiveYawTurnsForwardTowardsEast) {
    Object* o = Make("O");
    o->SetLocalEulerAngles({0, 90, 0});
    EXPECT_TRUE(VecNear(o->Forward(), {1, 0, 0}));
    EXPECT_TRUE(VecNear(o->Right(), {0, 0, -1}));
    EXPECT_TRUE(VecNear(o->Up(), {0, 1, 0}));
}

// A pitch of 30 takes forward from (0, 0, 1) to (0, -sin 30, cos 30), so a positive angle looks
// down.
TEST_F(TransformTest, PositivePitchTiltsForwardDown) {
    Object* o = Make("O");
    o->SetEulerAngles({30, 0, 0});
    EXPECT_TRUE(VecNear(o->Forward(), {0, -kS30, kC30}));
    EXPECT_TRUE(VecNear(o->Up(), {0, kC30, kS30}));
    EXPECT_TRUE(VecNear(o->EulerAngles(), {30, 0, 0}, 1e-3f));
}

TEST_F(TransformTest, PositiveRollTurnsEastTowardsUp) {
    Object* o = Make("O");
    o->SetEulerAngles({0, 0, 90});
    EXPECT_TRUE(VecNear(o->Right(), {0, 1, 0}));
    EXPECT_TRUE(VecNear(o->Forward(), {0, 0, 1}));
}

TEST_F(TransformTest, EulerAnglesApplyZThenXThenYAboutFixedAxes) {
    Object* o = Make("O");
    // Tells the orders apart: turning first would put forward on the x axis, where a pitch about
    // fixed x leaves it at (1, 0, 0).
    o->SetEulerAngles({30, 90, 0});
    // Tilted down by 30 first, then turned to face east.
    EXPECT_TRUE(VecNear(o->Forward(), {kC30, -kS30, 0}));
    // Turning first would send right to -z, which a roll about fixed z does not move, so right
    // would not end up pointing up.
    o->SetEulerAngles({0, 90, 90});
    // Rolled first (east to up), then turned: right is still up.
    EXPECT_TRUE(VecNear(o->Right(), {0, 1, 0}));
    EXPECT_TRUE(VecNear(o->Forward(), {1, 0, 0}));
}

TEST_F(TransformTest, EulerAnglesReadBackInZeroTo360) {
    Object* o = Make("O");
    // Straight up, yaw and roll turn about the same line, so many triples describe this rotation;
    // the one read back has both at 0.
    o->SetEulerAngles({-90, 0, 0});
    EXPECT_TRUE(VecNear(o->EulerAngles(), {270, 0, 0}, 1e-3f));
    // Only the negative angle is wrapped: -20 + 360 = 340.
    o->SetLocalEulerAngles({10, -20, 30});
    EXPECT_TRUE(VecNear(o->LocalEulerAngles(), {10, 340, 30}, 1e-3f));
}

TEST_F(TransformTest, SceneValuesAreLocalToTheParent) {
    Load(R"([{"name": "P", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 3, 4], "children": [
        {"name": "C", "position": [1, 1, 1], "rotation": [30, 0, 0], "scale": [0.5, 0.5, 0.5]}]}])");
    Object* p = Obj("/P");
    Object* c = Obj("/P/C");
    EXPECT_EQ(c->LocalPosition(), Vec3(1, 1, 1));
    EXPECT_TRUE(VecNear(c->LocalEulerAngles(), {30, 0, 0}, 1e-3f));
    // Scale (2,3,4) first, then the turn: (2,3,4) → (4,3,-2), then the offset.
    EXPECT_TRUE(VecNear(c->Position(), {5, 5, 1}));
    // The parent's rotation stands on the left, so the child's own rotation applies first.
    EXPECT_TRUE(SameRotation(c->Rotation(), Quat::FromEuler({0, 90, 0}) * Quat::FromEuler({30, 0, 0})));
    EXPECT_TRUE(VecNear(c->Forward(), {kC30, -kS30, 0}));
    // Scales multiply axis by axis, 2 x 0.5, 3 x 0.5 and 4 x 0.5, although the child is tilted
    // within its parent.
    EXPECT_TRUE(VecNear(c->LossyScale(), {1, 1.5f, 2}));
    // (0, 0, 1) scales to (0, 0, 4), turns to (4, 0, 0) and moves by (1, 2, 3) to (5, 2, 3).
    EXPECT_TRUE(VecNear(p->TransformPoint({0, 0, 1}), {5, 2, 3}));
    // The child's world position from above, which must lead back to its local (1, 1, 1).
    EXPECT_TRUE(VecNear(p->InverseTransformPoint({5, 5, 1}), {1, 1, 1}));
    EXPECT_TRUE(VecNear(p->TransformDirection({0, 0, 1}), {1, 0, 0}));  // no scale
    EXPECT_TRUE(VecNear(p->InverseTransformDirection({1, 0, 0}), {0, 0, 1}));
}

TEST_F(TransformTest, SettingWorldPlacementUnderAParent) {
    Object* p = Make("P");
    p->SetLocalPosition({10, 0, 0});
    p->SetLocalEulerAngles({0, 90, 0});
    p->SetLocalScale({2, 2, 2});
    Object* c = Make("C", p);
    c->SetPosition({10, 0, 2});  // 2 north of the parent, which faces east: 1 to its left
    EXPECT_TRUE(VecNear(c->Position(), {10, 0, 2}));
    // The world offset (0, 0, 2) turned back by 90 is (-2, 0, 0), and dividing by the scale of 2
    // gives -1.
    EXPECT_TRUE(VecNear(c->LocalPosition(), {-1, 0, 0}));
    c->SetRotation(Quat::Identity());
    EXPECT_TRUE(SameRotation(c->Rotation(), Quat::Identity()));
    // To face north under a parent turned by 90, the child needs -90, read back as 270.
    EXPECT_TRUE(VecNear(c->LocalEulerAngles(), {0, 270, 0}, 1e-3f));
    EXPECT_TRUE(VecNear(c->Forward(), {0, 0, 1}));
}

TEST_F(TransformTest, TranslateInSelfOrWorldAxes) {
    Object* o = Make("O");
    o->SetEulerAngles({0, 90, 0});
    o->Translate({0, 0, 1});  // Self by default: along its own forward (east)
    EXPECT_TRUE(VecNear(o->Position(), {1, 0, 0}));
    o->Translate({0, 0, 1}, Space::World);
    EXPECT_TRUE(VecNear(o->Position(), {1, 0, 1}));

    // Under a scaled and turned parent a world move is a world move, a self move follows the
    // object's own axes, and neither is scaled.
    Object* p = Make("P");
    p->SetLocalScale({2, 2, 2});
    p->SetLocalEulerAngles({0, 180, 0});
    Object* c = Make("C", p);
    // In the parent's space the move is (-1, 0, 0) after undoing the half turn, then half of that
    // for the scale of 2.
    c->Translate({1, 0, 0}, Space::World);
    EXPECT_TRUE(VecNear(c->Position(), {1, 0, 0}));
    EXPECT_TRUE(VecNear(c->LocalPosition(), {-0.5f, 0, 0}));
    c->Translate({0, 0, 1}, Space::Self);  // it faces -z with its parent
    EXPECT_TRUE(VecNear(c->Position(), {1, 0, -1}));
}

TEST_F(TransformTest, RotateInSelfOrWorldAxes) {
    Object* a = Make("A");
    a->SetEulerAngles({30, 0, 0});
    // Turning about its own up keeps forward in the object's tilted plane, so it lands exactly on
    // its former right, which the pitch had left at +x.
    a->Rotate({0, 90, 0}, Space::Self);  // about its own (tilted) up
    EXPECT_TRUE(VecNear(a->Forward(), {1, 0, 0}));
    Object* b = Make("B");
    b->SetEulerAngles({30, 0, 0});
    // About the world's up the downward tilt survives, and forward only swings round to the east.
    b->Rotate({0, 90, 0}, Space::World);  // about the world's up
    EXPECT_TRUE(VecNear(b->Forward(), {kC30, -kS30, 0}));
    Object* c = Make("C");
    c->Rotate({0, 1, 0}, 90, Space::World);
    EXPECT_TRUE(VecNear(c->Forward(), {1, 0, 0}));
    c->Rotate({1, 0, 0}, 30);  // about its own right, which is now -z
    EXPECT_TRUE(VecNear(c->Forward(), {kC30, -kS30, 0}));
}

TEST_F(TransformTest, RotateAroundAPoint) {
    Object* o = Make("O");
    o->SetPosition({1, 0, 0});
    o->RotateAround({0, 0, 0}, {0, 1, 0}, 90);
    EXPECT_TRUE(VecNear(o->Position(), {0, 0, -1}));
    EXPECT_TRUE(VecNear(o->Forward(), {1, 0, 0}));
    // The offset from the point is (0, 0, -1) - (0, 0, 1) = (0, 0, -2); half a turn makes it (0,
    // 0, 2), hence z = 3. The object's own facing turns with it.
    o->RotateAround({0, 0, 1}, {0, 1, 0}, 180);
    EXPECT_TRUE(VecNear(o->Position(), {0, 0, 3}));
    EXPECT_TRUE(VecNear(o->Forward(), {-1, 0, 0}));

    // Under a parent the point and axis are still world ones.
    Object* p = Make("P");
    p->SetLocalPosition({5, 0, 0});
    p->SetLocalEulerAngles({0, 0, 90});
    Object* c = Make("C", p);
    c->SetPosition({6, 0, 0});
    // The rolled parent's own up points along -x. An axis taken in the parent's space would lie
    // along the offset (1, 0, 0) and leave the child where it is.
    c->RotateAround({5, 0, 0}, {0, 1, 0}, 90);
    EXPECT_TRUE(VecNear(c->Position(), {5, 0, -1}));
}

TEST_F(TransformTest, LookAtPointsForwardAtTheTarget) {
    Object* o = Make("O");
    o->LookAt({1, 0, 0});
    EXPECT_TRUE(VecNear(o->Forward(), {1, 0, 0}));
    EXPECT_TRUE(VecNear(o->EulerAngles(), {0, 90, 0}, 1e-3f));
    o->LookAt({0, -1, 1});
    EXPECT_TRUE(VecNear(o->Forward(), {0, -kR2, kR2}));
    EXPECT_TRUE(VecNear(o->EulerAngles(), {45, 0, 0}, 1e-3f));
    EXPECT_TRUE(VecNear(o->Up(), {0, kR2, kR2}));
    // Looking at its own position changes nothing.
    o->LookAt(o->Position());
    // The direction to its own position has no length, so there is nothing to face and the last
    // rotation stays.
    EXPECT_TRUE(VecNear(o->Forward(), {0, -kR2, kR2}));

    Object* p = Make("P");
    p->SetLocalEulerAngles({0, 0, 45});
    p->SetLocalPosition({0, 3, 0});
    Object* c = Make("C", p);
    // The parent is rolled by 45, yet the child ends up level: LookAt takes its up from the world,
    // not from the parent.
    c->LookAt({4, 3, 0});
    EXPECT_TRUE(VecNear(c->Forward(), {1, 0, 0}));
    EXPECT_TRUE(VecNear(c->Up(), {0, 1, 0}));
}

TEST_F(TransformTest, SetParentKeepsTheWorldPlacement) {
    Object* a = Make("A");
    a->SetLocalPosition({1, 2, 3});
    a->SetLocalEulerAngles({0, 90, 0});
    a->SetLocalScale({2, 2, 2});
    Object* b = Make("B");
    b->SetLocalPosition({-4, 0, 1});
    b->SetLocalEulerAngles({20, 0, 0});
    Object* c = Make("C", a);
    c->SetLocalPosition({1, 1, 1});
    c->SetLocalEulerAngles({0, 0, 30});
    // Taken before the move, as the reference for what SetParent must preserve. The scales are
    // uniform, so the placement can be expressed exactly under the new parent.
    const Vec3 pos = c->Position();
    const Quat rot = c->Rotation();
    const Vec3 scale = c->LossyScale();

    c->SetParent(b);
    EXPECT_EQ(c->Parent(), b);
    EXPECT_EQ(b->Child(0), c);
    EXPECT_EQ(a->ChildCount(), 0u);
    EXPECT_TRUE(VecNear(c->Position(), pos));
    EXPECT_TRUE(SameRotation(c->Rotation(), rot));
    EXPECT_TRUE(VecNear(c->LossyScale(), scale));
    EXPECT_EQ(c->Path(), "/B/C");

    // Without keeping the world placement the local one stays.
    const Vec3 local = c->LocalPosition();
    // The local position relative to B is now read relative to A, so the object moves in the
    // world.
    c->SetParent(a, false);
    EXPECT_EQ(c->LocalPosition(), local);
    EXPECT_TRUE(VecNear(c->Position(), a->TransformPoint(local)));
}

TEST_F(TransformTest, DetachToRootKeepsTheWorldPlacement) {
    Object* a = Make("A");
    a->SetLocalPosition({1, 2, 3});
    a->SetLocalEulerAngles({0, 90, 0});
    a->SetLocalScale({2, 2, 2});
    Object* c = Make("C", a);
    c->SetLocalPosition({0, 0, 1});
    // A second root created after A: C landing at index 2 shows that it goes to the end of the
    // roots and not next to its old parent.
    Make("Z");
    c->DetachToRoot();
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(world->RootCount(), 3u);
    EXPECT_EQ(world->Root(2), c);  // the last root
    // (0, 0, 1) doubled and turned to the east is (2, 0, 0), plus A's position (1, 2, 3).
    EXPECT_TRUE(VecNear(c->Position(), {3, 2, 3}));
    EXPECT_TRUE(VecNear(c->LocalPosition(), {3, 2, 3}));
    EXPECT_TRUE(VecNear(c->LocalScale(), {2, 2, 2}));
    EXPECT_TRUE(VecNear(c->LocalEulerAngles(), {0, 90, 0}, 1e-3f));
    EXPECT_EQ(c->Path(), "/C");
    c->DetachToRoot();  // already a root: nothing changes
    EXPECT_EQ(world->Root(2), c);
}

TEST_F(TransformTest, ParentCannotBecomeItsOwnDescendant) {
    Object* a = Make("A");
    Object* b = Make("B", a);
    b->SetLocalPosition({1, 0, 0});
    // This would close a loop of A and B with no root above it, so the move is refused and both
    // links stay as they were.
    a->SetParent(b);
    ExpectError("Cannot move /A under /A/B.");
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(b->Parent(), a);
    // An object counts as lying under itself here, so this is refused too.
    a->SetParent(a);
    ExpectError("Cannot move /A under /A.");
}

TEST_F(TransformTest, MovingUnderAnInactiveParentDeactivates) {
    Load(R"([
        {"name": "Off", "active": false},
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "Late", "active": true, "components": [{"type": "Probe"}]}
    ])");
    Object* a = Obj("/A");
    a->SetParent(Obj("/Off"));
    EXPECT_FALSE(a->ActiveInHierarchy());
    // The object's own switch is untouched; only the parent's keeps it off, which is why detaching
    // is enough to enable it again.
    EXPECT_TRUE(a->ActiveSelf());
    EXPECT_EQ(Count("A:OnDisable"), 1);
    a->DetachToRoot();
    EXPECT_TRUE(a->ActiveInHierarchy());
    // Once when the scene loaded and once on leaving the inactive parent.
    EXPECT_EQ(Count("A:OnEnable"), 2);

    // A behaviour never created yet is created when its object is moved into the light.
    Obj("/Late")->SetActive(false);
    Step();
    Object* fresh = world->CreateObject("Fresh", Obj("/Off"));
    fresh->AddComponent<Probe>();
    // Adding a behaviour under an inactive parent does not run Awake; that waits until the object
    // is first active in the hierarchy.
    EXPECT_EQ(Count("Fresh:Awake"), 0);
    fresh->SetParent(nullptr);
    EXPECT_EQ(Count("Fresh:Awake"), 1);
}

}  // namespace
}  // namespace engine_test
