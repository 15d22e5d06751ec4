// Cloning with World::Instantiate: settings and run-time values, reference remapping, names,
// placement, parents and the clone's lifecycle.
#include <string>
#include <vector>

#include "engine/probe.h"

namespace engine_test {
namespace {

using engine::Handle;
using engine::Object;
using engine::Quat;
using engine::Vec3;
using Strings = std::vector<std::string>;

// Each probe's m_label prefixes its events in the log, so S, C, O and X tell the four scene probes
// apart. The references cover the cases a clone of Src must sort out: Src points down to Child,
// Child points up to Src and out to Outside, and Off points at the root Src and at a component on
// Outside. Off is inactive, so O gets no Awake while the scene stays as loaded. Src is moved,
// turned and scaled, so local and world placement differ for whatever lies below it.
constexpr const char* kScene = R"([
    {"name": "Src", "tag": "Enemy", "position": [1, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [
        {"type": "Probe", "m_label": "S", "m_count": 5, "m_speed": 2.5,
         "m_target": {"object": "/Src/Child"}, "m_peer": {"object": "/Src/Child", "component": "Probe"}},
        {"type": "Marker", "m_value": 3, "enabled": false}],
     "children": [
        {"name": "Child", "position": [0, 0, 1], "components": [
            {"type": "Probe", "m_label": "C", "m_target": {"object": "/Outside"},
             "m_peer": {"object": "/Src", "component": "Probe"}}]},
        {"name": "Off", "active": false, "components": [
            {"type": "Probe", "m_label": "O", "m_target": {"object": "/Src"},
             "m_peer": {"object": "/Outside", "component": "Probe"}}]}]},
    {"name": "Outside", "position": [0, 5, 0], "components": [{"type": "Probe", "m_label": "X"}]}
])";
// Paths starting with a dot are resolved from the template's root, not from the object that holds
// the field: the "." on Tip means Bullet, which CloneOfATemplate checks after cloning. One Bullet
// is four live slots, two objects and two probes, and the object budget test counts on that.
constexpr const char* kExtra = R"("tags": ["Enemy"],
    "templates": {"Bullet": {"name": "Bullet", "components": [
        {"type": "Probe", "m_label": "B", "m_target": {"object": "./Tip"},
         "m_peer": {"object": "./Tip", "component": "Probe"}}],
        "children": [{"name": "Tip", "components": [{"type": "Probe", "m_label": "T", "m_target": {"object": "."}}]}]}})";

class CloneTest : public WorldTest {
protected:
    // Loading already wakes the active scene objects in frame 0, so each test starts with one
    // S:Awake, C:Awake and X:Awake in the log, while Start and Update wait for the first Step.
    void SetUp() override { Load(kScene, kExtra); }
};

TEST_F(CloneTest, CopiesSettingsAndCurrentRunTimeValues) {
    Step(3);
    Object* src = Obj("/Src");
    Probe* s = src->GetComponent<Probe>();
    // The scene file says 5, so finding 42 in the clone proves that the live component is copied
    // and not the loaded settings.
    s->m_count = 42;  // changed at run time
    ASSERT_EQ(s->m_updates, 3);

    Object* clone = world->Instantiate(*src, Vec3(10, 0, 0), Quat::FromEuler({0, 45, 0}), Obj("/Outside"));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, src);
    EXPECT_EQ(clone->Name(), "Src");
    EXPECT_EQ(clone->Tag(), "Enemy");
    EXPECT_FALSE(clone->IsTemplate());

    Probe* cs = clone->GetComponent<Probe>();
    ASSERT_NE(cs, nullptr);
    EXPECT_NE(cs, s);
    EXPECT_EQ(cs->m_label, "S");
    EXPECT_EQ(cs->m_count, 42);
    // No Step has run since the clone was made, so it has had no Update of its own and the 3 can
    // only come from the copy.
    EXPECT_EQ(cs->m_updates, 3);
    EXPECT_EQ(cs->m_speed, 2.5f);
    EXPECT_TRUE(cs->Enabled());
    Marker* cm = clone->GetComponent<Marker>();
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(cm->m_value, 3);
    // The enabled flag belongs to the component and is copied with it, separately from the active
    // flag of the object, checked below on Off.
    EXPECT_FALSE(cm->Enabled());

    // Children, names and activation.
    ASSERT_EQ(clone->ChildCount(), 2u);
    EXPECT_EQ(clone->Child(0)->Name(), "Child");
    EXPECT_EQ(clone->Child(1)->Name(), "Off");
    EXPECT_FALSE(clone->Child(1)->ActiveSelf());
    EXPECT_FALSE(clone->Child(1)->ActiveInHierarchy());
    EXPECT_TRUE(clone->Child(0)->ActiveInHierarchy());
    EXPECT_EQ(clone->Child(0)->LocalPosition(), Vec3(0, 0, 1));

    // The source is untouched.
    EXPECT_EQ(s->m_count, 42);
    // Remapping must write to the clone's handles only; a change made through the source would
    // show up here.
    EXPECT_EQ(s->m_target.Get(), Obj("/Src/Child"));
    EXPECT_EQ(src->ChildCount(), 2u);
    Step();
}

TEST_F(CloneTest, InternalReferencesPointIntoTheCloneAndOutsideOnesStay) {
    Object* src = Obj("/Src");
    Object* outside = Obj("/Outside");
    Object* clone = world->Instantiate(*src);
    ASSERT_NE(clone, nullptr);
    Object* child = clone->Child(0);
    Object* off = clone->Child(1);
    Probe* cs = clone->GetComponent<Probe>();
    Probe* cc = child->GetComponent<Probe>();
    Probe* co = off->GetComponent<Probe>();

    // Child indices follow the source's order, so Child(0) is the copy of Child and Child(1) the
    // copy of Off.
    EXPECT_EQ(cs->m_target.Get(), child);  // Handle<Object> into the source → into the clone
    EXPECT_EQ(cs->m_peer.Get(), cc);       // Handle<Probe> into the source → into the clone
    EXPECT_EQ(cc->m_peer.Get(), cs);       // up to the clone's root
    EXPECT_EQ(co->m_target.Get(), clone);  // the source root itself
    EXPECT_EQ(cc->m_target.Get(), outside);                       // outside: unchanged
    EXPECT_EQ(co->m_peer.Get(), outside->GetComponent<Probe>());  // outside: unchanged

    // The source's references still point into the source.
    EXPECT_EQ(src->GetComponent<Probe>()->m_target.Get(), Obj("/Src/Child"));
    EXPECT_EQ(Obj("/Src/Child")->GetComponent<Probe>()->m_peer.Get(), src->GetComponent<Probe>());
}

TEST_F(CloneTest, CloneUnderItsOwnSourceRemapsToo) {
    Object* src = Obj("/Src");
    // Here the source is also the parent, so a copy that walked the children after attaching the
    // clone would find the clone among them.
    Object* clone = world->Instantiate(*src, src);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Parent(), src);
    // Child, Off and the new clone.
    EXPECT_EQ(src->ChildCount(), 3u);
    EXPECT_EQ(clone->ChildCount(), 2u);  // the clone is made before it is placed
    EXPECT_EQ(clone->Path(), "/Src/Src");
    // The source's own Child is now also a near relative of the clone, yet the handle must pick
    // the copy inside the clone.
    EXPECT_EQ(clone->GetComponent<Probe>()->m_target.Get(), clone->Child(0));
}

TEST_F(CloneTest, ActiveCloneIsCreatedAtOnceAndStartsInTheNextStepTwo) {
    Step(2);
    // The mark leaves out the events logged by loading and by the first two frames, which carry
    // the same labels.
    const size_t mark = Mark();
    world->Instantiate(*Obj("/Src"));
    // Awake and OnEnable run inside Instantiate, before it returns. Each component gets both calls
    // before the next one gets its first, and the parent's come before the child's.
    EXPECT_EQ(EventsSince(mark), (Strings{"S:Awake", "S:OnEnable", "C:Awake", "C:OnEnable"}));
    Step();
    // Frame 3 is the first Step after cloning. Only the clone's probes start in it, because the
    // source's had their Start in frame 1.
    EXPECT_EQ(EventsIn(3, "Start"), (Strings{"S:Start", "C:Start"}));
    // The clone is the last root, so its probes update after X; the first S and C are the
    // source's.
    EXPECT_EQ(EventsIn(3, "Update"), (Strings{"S:Update", "C:Update", "X:Update", "S:Update", "C:Update"}));
    EXPECT_EQ(Count("O:Awake"), 0);  // its object is inactive
}

TEST_F(CloneTest, CloneMadeDuringUpdateGetsNoTickThatFrame) {
    Step();
    // The hook is set after frame 1, when X has one update behind it. The count goes up before the
    // hook runs, so it reads 2 in frame 2 and 3 in frame 3, and exactly one clone is made.
    ProbeAt("/Outside")->onUpdate = [](Probe& self) {
        if (self.m_updates == 2) self.GetWorld().Instantiate(*self.GetWorld().FindByPath("/Src"));
    };
    Step();
    EXPECT_EQ(EventsIn(2, "Update"), (Strings{"S:Update", "C:Update", "X:Update"}));
    // The clone wakes within frame 2, although its Start, Update and LateUpdate are held back.
    EXPECT_EQ(EventsIn(2, "Awake"), (Strings{"S:Awake", "C:Awake"}));
    EXPECT_EQ(EventsIn(2, "LateUpdate"), (Strings{"S:LateUpdate", "C:LateUpdate", "X:LateUpdate"}));
    Step();
    // The Start that was put off comes with the next frame, and only for the clone.
    EXPECT_EQ(EventsIn(3, "Start"), (Strings{"S:Start", "C:Start"}));
}

TEST_F(CloneTest, CloneMadeDuringStartStartsInTheSameFrame) {
    // The hook has to be in place before the first Step, since X gets its Start in frame 1.
    ProbeAt("/Outside")->onStart = [](Probe& self) {
        self.GetWorld().Instantiate(*self.GetWorld().FindByPath("/Src"));
    };
    Step();
    // The pass over pending Starts also picks up components added while it runs: X's Start makes
    // the clone, and the clone's S and C follow in the same pass.
    EXPECT_EQ(EventsIn(1, "Start"), (Strings{"S:Start", "C:Start", "X:Start", "S:Start", "C:Start"}));
    // Having started in time, the clone also updates in frame 1, which makes one update for the
    // source and one for the clone.
    EXPECT_EQ(Count("S:Update"), 2);
}

TEST_F(CloneTest, InactiveCloneIsCreatedWhenActivated) {
    // The clone copies the inactive flag of Off, so Instantiate runs no Awake for it.
    Object* clone = world->Instantiate(*Obj("/Src/Off"));
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->ActiveInHierarchy());
    EXPECT_EQ(Count("O:Awake"), 0);
    clone->SetActive(true);
    // Awake runs inside SetActive, with no Step needed. The one event is the clone's, as the
    // source Off is still inactive.
    EXPECT_EQ(Count("O:Awake"), 1);
    EXPECT_EQ(Count("O:OnEnable"), 1);
    // An outside reference of a sub-tree clone: /Src is outside the clone of /Src/Off.
    EXPECT_EQ(clone->GetComponent<Probe>()->m_target.Get(), Obj("/Src"));
}

TEST_F(CloneTest, CloneUnderAnInactiveParentWaits) {
    Obj("/Outside")->SetActive(false);
    Object* clone = world->Instantiate(*Obj("/Src"), Obj("/Outside"));
    // The clone keeps its own active flag; only the inactive parent above it holds it back.
    EXPECT_TRUE(clone->ActiveSelf());
    EXPECT_FALSE(clone->ActiveInHierarchy());
    // This one is the source's Awake from loading. The clone adds its own only when Outside is
    // activated, again without a Step.
    EXPECT_EQ(Count("S:Awake"), 1);
    Obj("/Outside")->SetActive(true);
    EXPECT_EQ(Count("S:Awake"), 2);
    EXPECT_EQ(Count("C:Awake"), 2);
}

TEST_F(CloneTest, PlacedAtTheGivenWorldPlacementUnderAParent) {
    Object* parent = Obj("/Src");  // at (1,0,0), turned 90 about y, scale 2
    const Vec3 pos(3, 4, 5);
    const Quat rot = Quat::FromEuler({10, 20, 30});
    // The position and rotation are in world space, so the local values have to be worked out back
    // through the parent's turn and scale. Storing them as local values would put the clone
    // elsewhere.
    Object* clone = world->Instantiate(*Obj("/Outside"), pos, rot, parent);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Parent(), parent);
    EXPECT_EQ(parent->Child(parent->ChildCount() - 1), clone);  // the last child
    EXPECT_TRUE(VecNear(clone->Position(), pos));
    EXPECT_TRUE(SameRotation(clone->Rotation(), rot));
    EXPECT_EQ(clone->Name(), "Outside");

    Object* root = world->Instantiate(*Obj("/Src"), Vec3(-1, 2, -3), Quat::FromEuler({0, 180, 0}));
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(world->Root(world->RootCount() - 1), root);
    EXPECT_TRUE(VecNear(root->Position(), Vec3(-1, 2, -3)));
    EXPECT_TRUE(SameRotation(root->Rotation(), Quat::FromEuler({0, 180, 0})));
    // The given placement replaces only position and rotation; the scale still comes from the
    // source.
    EXPECT_EQ(root->LocalScale(), Vec3(2, 2, 2));
    // Its child keeps its local placement: 1 ahead, scaled by 2, facing -z.
    EXPECT_TRUE(VecNear(root->Child(0)->Position(), Vec3(-1, 2, -5)));
}

TEST_F(CloneTest, WithoutPlacementTheLocalPlacementIsKept) {
    Object* src = Obj("/Src");
    // Without a placement the local values are copied unchanged, so the world position moves with
    // the new parent: local (1, 0, 0) under Outside at (0, 5, 0) gives (1, 5, 0).
    Object* clone = world->Instantiate(*src, Obj("/Outside"));
    EXPECT_EQ(clone->Parent(), Obj("/Outside"));
    EXPECT_EQ(clone->LocalPosition(), src->LocalPosition());
    EXPECT_TRUE(SameRotation(clone->LocalRotation(), src->LocalRotation()));
    EXPECT_EQ(clone->LocalScale(), src->LocalScale());
    EXPECT_TRUE(VecNear(clone->Position(), Vec3(1, 5, 0)));
}

TEST_F(CloneTest, ClonesKeepTheNameAndPathsNameTheFirst) {
    Object* a = world->Instantiate(*Obj("/Src"));
    Object* b = world->Instantiate(*Obj("/Src"));
    EXPECT_EQ(a->Name(), "Src");
    EXPECT_EQ(b->Name(), "Src");
    // Looking up a path shared by several objects gives the first in root order, which is the
    // source, as clones are added behind it.
    EXPECT_EQ(Obj("/Src"), world->Root(0));
    EXPECT_NE(Obj("/Src"), a);
    // A path is therefore no unique key: this one leads back to the source and not to the clone.
    // Keep a Handle to refer to a particular clone.
    EXPECT_EQ(a->Path(), "/Src");
    EXPECT_EQ(world->Find("Src"), world->Root(0));
}

TEST_F(CloneTest, CloneOfATemplate) {
    Object* tmpl = world->FindTemplate("Bullet");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_TRUE(tmpl->IsTemplate());
    // A template is loaded but not woken, so cloning has to work from components that never had an
    // Awake.
    EXPECT_FALSE(tmpl->GetComponent<Probe>()->IsAwake());
    Object* clone = world->Instantiate(*tmpl, Vec3(0, 1, 0), Quat::Identity());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->IsTemplate());
    EXPECT_TRUE(clone->ActiveInHierarchy());
    EXPECT_EQ(clone->Name(), "Bullet");
    EXPECT_EQ(clone->Path(), "/Bullet");
    EXPECT_EQ(clone->TemplateName(), "");
    Object* tip = clone->FindChild("Tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Path(), "/Bullet/Tip");
    // References within the template are remapped like those within a scene object, so the clone
    // does not point back into the template.
    EXPECT_EQ(clone->GetComponent<Probe>()->m_target.Get(), tip);
    EXPECT_EQ(clone->GetComponent<Probe>()->m_peer.Get(), tip->GetComponent<Probe>());
    EXPECT_EQ(tip->GetComponent<Probe>()->m_target.Get(), clone);
    // No Step has run, so the clone's events still belong to frame 0, behind those from loading.
    EXPECT_EQ(EventsIn(0, "Awake"), (Strings{"S:Awake", "C:Awake", "X:Awake", "B:Awake", "T:Awake"}));
    // The template itself never runs and is not part of the scene.
    EXPECT_FALSE(tmpl->GetComponent<Probe>()->IsAwake());
    EXPECT_EQ(tmpl->GetComponent<Probe>()->m_target.Get(), tmpl->FindChild("Tip"));
    Step();
    EXPECT_EQ(Count("B:Start"), 1);
    EXPECT_NE(world->Dump().find("\"/Bullet/Tip\""), std::string::npos);
    // The template cannot be a parent.
    Object* orphan = world->Instantiate(*Obj("/Outside"), tmpl);
    // A template given as the parent does not make the call fail: the clone is made and becomes a
    // root of the scene.
    EXPECT_EQ(orphan->Parent(), nullptr);
    EXPECT_FALSE(orphan->IsTemplate());
}

TEST_F(CloneTest, DestroyedSourceOrParent) {
    Object* src = Obj("/Src");
    Object* outside = Obj("/Outside");
    Step();
    world->DestroyImmediate(outside);
    // A destroyed source gives null from both overloads, while a destroyed parent, below, only
    // makes the clone a root.
    EXPECT_EQ(world->Instantiate(*outside), nullptr);
    EXPECT_EQ(world->Instantiate(*outside, Vec3(), Quat()), nullptr);
    Object* clone = world->Instantiate(*src, outside);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Parent(), nullptr);
    // The clone's reference to the destroyed object reads empty.
    EXPECT_EQ(clone->Child(0)->GetComponent<Probe>()->m_target.Get(), nullptr);
    Step();
}

TEST_F(CloneTest, DestroyingTheCloneLeavesTheSource) {
    Step();
    Object* clone = world->Instantiate(*Obj("/Src"));
    // The handle is taken while the clone is alive, so that it can show afterwards that the clone
    // is gone.
    Handle<Object> hc(clone);
    world->Destroy(clone);
    // Destroy is followed by a Step before anything is checked, unlike DestroyImmediate in the
    // test above.
    Step();
    EXPECT_EQ(hc.Get(), nullptr);
    // The one event per label is the clone's; the source's probes must not get an OnDestroy.
    EXPECT_EQ(Count("S:OnDestroy"), 1);
    EXPECT_EQ(Count("C:OnDestroy"), 1);
    EXPECT_NE(Obj("/Src"), nullptr);
    EXPECT_EQ(Obj("/Src")->GetComponent<Probe>()->m_target.Get(), Obj("/Src/Child"));
}


// The world's clone budgets (engine/core/budgets.h): a template cloned inside clones of itself
// stops at the nesting budget, and no clone is made once the world has its budget of objects
// and components alive. Each refusal returns null and is logged the first time only.
TEST_F(CloneTest, ATemplateNestsInsideItsOwnClonesOnlyToTheBudget) {
    const Object* bullet = world->FindTemplate("Bullet");
    ASSERT_TRUE(bullet);
    Object* outer = nullptr;
    Object* parent = nullptr;
    // Each round hangs a new clone below the last one, and the first, with a null parent, becomes
    // a root. With the budget of 4 the chain ends at exactly four nested clones, with outer at the
    // top and parent at the bottom.
    for (int depth = 0; depth < engine::kMaxCloneNesting; ++depth) {
        parent = world->Instantiate(*bullet, parent);
        ASSERT_TRUE(parent) << depth;
        if (!outer) outer = parent;
    }
    EXPECT_EQ(world->Instantiate(*bullet, parent), nullptr);
    EXPECT_EQ(world->Instantiate(*bullet, parent->Child(0)), nullptr);  // below the deepest: as deep
    // Both refused calls above would make a fifth level, but one message is expected for them.
    ExpectError("Clone budget: a clone of Bullet would nest clones of the same template 5 deep, more than the budget of 4");
    // A clone of a clone counts as one of its template, with the clones already inside it.
    EXPECT_EQ(world->Instantiate(*parent, parent), nullptr);
    Object* other = world->Instantiate(*bullet);
    ASSERT_TRUE(other);
    // What counts is the depth of the whole result: other is one level and outer brings four,
    // which makes 5. Neither the target nor the source is over the budget by itself.
    EXPECT_EQ(world->Instantiate(*outer, other), nullptr);
    // Beside the chain, a copy of the whole chain at the root and other sources are not affected,
    // and nothing more is logged.
    EXPECT_TRUE(world->Instantiate(*bullet, parent->Parent()));
    // Four levels at the root are exactly the budget, which is still allowed.
    EXPECT_TRUE(world->Instantiate(*outer));
    // Src does not come from Bullet, so it adds no level even below the deepest clone.
    EXPECT_TRUE(world->Instantiate(*Obj("/Src"), parent));
    Step();
}

TEST_F(CloneTest, NoCloneIsMadeOnceTheWorldHasItsBudgetOfObjectsAlive) {
    const Object* bullet = world->FindTemplate("Bullet");
    ASSERT_TRUE(bullet);
    // The scene's own objects and components count as alive too, so the budget is set relative to
    // them.
    const size_t live = world->Slots().LiveCount();
    world->SetLiveBudget(live + 8);  // two bullets: two objects and two probes each
    EXPECT_TRUE(world->Instantiate(*bullet));
    EXPECT_TRUE(world->Instantiate(*bullet));
    // With the budget used up, a third Bullet would need 4 more slots. Repeating the call shows
    // that each attempt is refused, also under a parent.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(world->Instantiate(*bullet, Obj("/Src")), nullptr) << i;
    // A refused clone must leave nothing half made behind, so the count stays where the second
    // Bullet put it.
    EXPECT_EQ(world->Slots().LiveCount(), live + 8);
    ExpectError("Object budget: " + std::to_string(live + 8) + " objects and components alive and 4 more for a clone of " +
                "Bullet exceed the budget of " + std::to_string(live + 8) + "; the clone is not made");
    Step();
    // Room again once objects are gone.
    world->Destroy(world->Root(world->RootCount() - 1));
    // The last root is the second Bullet. Once this Step has finished its destruction, live + 4
    // slots are in use and the 4 of a new clone fit exactly.
    Step();
    EXPECT_TRUE(world->Instantiate(*bullet));
}

}  // namespace
}  // namespace engine_test
