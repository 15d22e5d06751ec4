// World-level behaviour: look-ups, activation, quit handlers, exceptions, time and frame
// counting, scene reloads, and the fixture's own error checking.
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/store/settings_store.h"
#include "engine/probe.h"

namespace engine_test {
namespace {

using engine::Handle;
using engine::Object;
using engine::Routine;
using engine::WaitForFrame;
using Strings = std::vector<std::string>;
using Frames = std::vector<uint64_t>;

// The look-up tests share this tree and count on its exact contents: an inactive root comes before
// the active one, two siblings are both called Leaf, and the inactive Off sits beside Mid. Adding
// an object or component changes the expected counts and first matches below.
class WorldLookupTest : public WorldTest {
protected:
    void SetUp() override {
        // The last argument declares the scene's tags; Unused is declared but carried by no
        // object, which the tag tests need.
        Load(R"([
            {"name": "Hidden", "active": false, "tag": "Enemy", "components": [
                {"type": "Probe", "m_label": "H"}, {"type": "Marker", "m_value": 1}]},
            {"name": "Top", "tag": "Enemy", "components": [{"type": "Marker", "m_value": 2}], "children": [
                {"name": "Mid", "components": [{"type": "OtherMarker"}], "children": [
                    {"name": "Leaf", "tag": "Player", "components": [{"type": "Probe", "m_label": "L"}]},
                    {"name": "Leaf", "components": [{"type": "Probe", "m_label": "L2"}]}]},
                {"name": "Off", "active": false, "tag": "Player", "components": [{"type": "Marker", "m_value": 3}]}]}
        ])", R"("tags": ["Enemy", "Player", "Unused"])");
    }
};

// Hidden comes first in the scene, so a search that counts inactive objects finds its Marker 1 and
// Probe H, while the default search passes over them to Marker 2 and Probe L.
TEST_F(WorldLookupTest, FindObjectOfTypeWithAndWithoutInactiveObjects) {
    Marker* m = world->FindObjectOfType<Marker>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_value, 2);
    Marker* any = world->FindObjectOfType<Marker>(true);
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->m_value, 1);
    EXPECT_EQ(world->FindObjectOfType<Probe>()->Label(), "L");
    EXPECT_EQ(world->FindObjectOfType<Probe>(true)->Label(), "H");

    EXPECT_EQ(world->FindObjectsOfType<Marker>().size(), 1u);
    std::vector<int> values;
    for (Marker* x : world->FindObjectsOfType<Marker>(true)) values.push_back(x->m_value);
    // The results come in scene order, parents before their children: Hidden 1, Top 2, Off 3.
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(world->FindObjectsOfType<Probe>().size(), 2u);
    // Asking for the base type matches every listed component: two on Hidden, and one each on Top,
    // Mid, both Leafs and Off.
    EXPECT_EQ(world->FindObjectsOfType<engine::Component>(true).size(), 7u);

    // Destroyed components and templates are never found.
    world->DestroyImmediate(Obj("/Top")->GetComponent<Marker>());
    // The Markers that remain, 1 and 3, both sit on inactive objects, so the default search comes
    // back empty while the one including inactive objects still counts two.
    EXPECT_EQ(world->FindObjectOfType<Marker>(), nullptr);
    EXPECT_EQ(world->FindObjectsOfType<Marker>(true).size(), 2u);
}

// A null object alone is ambiguous, so the result also carries tagDefined: it stays true for a
// declared tag without an active carrier and is false for an undeclared one.
TEST_F(WorldLookupTest, FindWithTagTellsAnUndefinedTagFromNoCarrier) {
    engine::TagLookup enemy = world->FindWithTag("Enemy");
    EXPECT_TRUE(enemy.tagDefined);
    EXPECT_EQ(enemy.object, Obj("/Top"));  // the inactive carrier before it does not count

    engine::TagLookup unused = world->FindWithTag("Unused");
    EXPECT_TRUE(unused.tagDefined);
    EXPECT_EQ(unused.object, nullptr);

    engine::TagLookup nope = world->FindWithTag("Nope");
    EXPECT_FALSE(nope.tagDefined);
    EXPECT_EQ(nope.object, nullptr);

    EXPECT_TRUE(world->FindWithTag("Untagged").tagDefined);
    // Untagged is defined without being declared by the scene, and it matches objects given no
    // tag; Mid is the first of them.
    EXPECT_EQ(world->FindWithTag("Untagged").object, Obj("/Top/Mid"));

    std::vector<Object*> players = world->FindAllWithTag("Player");
    // Off carries the tag too but is inactive, so it joins the result only after the SetActive
    // below.
    EXPECT_EQ(players, (std::vector<Object*>{Obj("/Top/Mid/Leaf")}));
    Obj("/Top/Off")->SetActive(true);
    EXPECT_EQ(world->FindAllWithTag("Player").size(), 2u);
    // Switching off the common ancestor hides both carriers although their own active flags are
    // still set: the search goes by the state in the hierarchy.
    Obj("/Top")->SetActive(false);
    EXPECT_TRUE(world->FindAllWithTag("Player").empty());
    EXPECT_EQ(world->FindWithTag("Player").object, nullptr);
    EXPECT_TRUE(world->FindWithTag("Player").tagDefined);
}

TEST_F(WorldLookupTest, TagsAreSetOnlyWhenDefined) {
    Object* mid = Obj("/Top/Mid");
    mid->SetTag("Unused");
    EXPECT_EQ(mid->Tag(), "Unused");
    EXPECT_TRUE(mid->CompareTag("Unused"));
    EXPECT_EQ(world->FindWithTag("Unused").object, mid);
    // A refused tag is logged as an error and the previous one stays. The error has to be claimed
    // with ExpectError, or the fixture's check would report it as unexpected.
    mid->SetTag("Nope");
    ExpectError("Tag: Nope is not defined.");
    EXPECT_EQ(mid->Tag(), "Unused");
    // Tags can also be defined while the world runs; the same SetTag call then succeeds.
    world->DefineTag("Nope");
    mid->SetTag("Nope");
    EXPECT_EQ(mid->Tag(), "Nope");
}

TEST_F(WorldLookupTest, FindByNameAndPath) {
    // Two objects are called Leaf; the search by name returns the first one in scene order.
    EXPECT_EQ(world->Find("Leaf"), Obj("/Top/Mid")->Child(0));
    EXPECT_EQ(world->Find("Hidden"), nullptr);  // inactive
    EXPECT_EQ(world->Find("Off"), nullptr);
    EXPECT_NE(Obj("/Hidden"), nullptr);  // paths find inactive objects too
    EXPECT_EQ(Obj("/Top/Mid/Leaf"), Obj("/Top/Mid")->Child(0));  // the first sibling of a name
    EXPECT_EQ(Obj("/Top/Nothing"), nullptr);
    // A path has to start with a slash; without it even an existing root is not found.
    EXPECT_EQ(Obj("Top"), nullptr);
    EXPECT_EQ(Obj("/Top/Mid/Leaf")->Path(), "/Top/Mid/Leaf");
    EXPECT_EQ(Obj("/Top")->FindChild("Mid"), Obj("/Top/Mid"));
    EXPECT_EQ(Obj("/Top/Mid/Leaf")->Root(), Obj("/Top"));
    EXPECT_TRUE(Obj("/Top/Mid/Leaf")->IsDescendantOf(Obj("/Top")));
    EXPECT_FALSE(Obj("/Top")->IsDescendantOf(Obj("/Top/Mid")));
}

TEST_F(WorldLookupTest, GetComponentInParent) {
    Object* leaf = Obj("/Top/Mid/Leaf");
    EXPECT_EQ(leaf->GetComponentInParent<Probe>(), leaf->GetComponent<Probe>());  // itself first
    EXPECT_EQ(leaf->GetComponentInParent<OtherMarker>(), Obj("/Top/Mid")->GetComponent<OtherMarker>());
    // The climb does not stop at the direct parent: neither Leaf nor Mid has a Marker, so Top's is
    // returned.
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(), Obj("/Top")->GetComponent<Marker>());
    // The search goes upwards only. Both Probes of this tree lie below Top, so it finds none.
    EXPECT_EQ(Obj("/Top")->GetComponentInParent<Probe>(), nullptr);
    // Off is inactive, yet its own Marker is returned; its parent's would have given 2.
    EXPECT_EQ(Obj("/Top/Off")->GetComponentInParent<Marker>()->m_value, 3);
    Probe* l = leaf->GetComponent<Probe>();
    EXPECT_EQ(l->GetComponentInParent<Marker>()->m_value, 2);  // the component shortcut

    std::vector<Marker*> markers;
    // The object itself is included: the single hit is Top's own Marker, since Off's is left out
    // until inactive objects are asked for.
    Obj("/Top")->GetComponentsInChildren(markers);
    EXPECT_EQ(markers.size(), 1u);
    // Emptied so that the count of two, Top's and Off's, cannot include the earlier hit.
    markers.clear();
    Obj("/Top")->GetComponentsInChildren(markers, true);
    EXPECT_EQ(markers.size(), 2u);
    std::vector<Probe*> probes;
    Obj("/Top")->GetComponentsInChildren(probes);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]->Label(), "L");
    EXPECT_EQ(probes[1]->Label(), "L2");
}

// ---- activation ------------------------------------------------------------------------------

TEST_F(WorldTest, SetActiveCascadesThroughTheHierarchy) {
    // Q starts switched off below an active parent, so it must stay silent through all the
    // toggling of P.
    Load(R"([{"name": "P", "components": [{"type": "Probe"}], "children": [
        {"name": "C", "components": [{"type": "Probe"}], "children": [
            {"name": "G", "components": [{"type": "Probe"}]}]},
        {"name": "Q", "active": false, "components": [{"type": "Probe"}]}]}])");
    Step();
    Object* p = Obj("/P");
    Object* c = Obj("/P/C");
    Object* g = Obj("/P/C/G");
    size_t mark = Mark();
    p->SetActive(false);
    // Only P's own flag changes; C and G keep theirs and become inactive through the hierarchy,
    // which is what lets them come back with P later.
    EXPECT_FALSE(p->ActiveSelf());
    EXPECT_TRUE(c->ActiveSelf());
    EXPECT_TRUE(g->ActiveSelf());
    EXPECT_FALSE(c->ActiveInHierarchy());
    EXPECT_FALSE(g->ActiveInHierarchy());
    EXPECT_FALSE(g->GetComponent<Probe>()->IsActiveAndEnabled());
    // The handlers run at once inside SetActive, parent before child. Q has no OnDisable because
    // it was never enabled.
    EXPECT_EQ(EventsSince(mark), (Strings{"P:OnDisable", "C:OnDisable", "G:OnDisable"}));
    Step();
    // An inactive tree gets no callbacks at all in a full frame, not even Update.
    EXPECT_TRUE(EventsIn(2).empty());

    // A child switched off on its own stays off when its parent comes back.
    c->SetActive(false);
    // C was already inactive through P, so clearing its own flag changes nothing effective and
    // calls no handler.
    EXPECT_TRUE(EventsIn(2).empty());
    mark = Mark();
    p->SetActive(true);
    EXPECT_TRUE(p->ActiveInHierarchy());
    EXPECT_FALSE(c->ActiveInHierarchy());
    EXPECT_FALSE(g->ActiveInHierarchy());
    EXPECT_EQ(EventsSince(mark), (Strings{"P:OnEnable"}));
    mark = Mark();
    c->SetActive(true);
    // G's own flag was never cleared, so switching C on enables G along with it.
    EXPECT_EQ(EventsSince(mark), (Strings{"C:OnEnable", "G:OnEnable"}));
    EXPECT_TRUE(g->GetComponent<Probe>()->IsActiveAndEnabled());
    EXPECT_FALSE(Obj("/P/Q")->ActiveInHierarchy());
    // Setting the same state again does nothing.
    mark = Mark();
    c->SetActive(true);
    Obj("/P/Q")->SetActive(false);
    EXPECT_TRUE(EventsSince(mark).empty());
}

TEST_F(WorldTest, CreatedObjectsTakeTheirParentsActivation) {
    Load(R"([{"name": "Off", "active": false}, {"name": "On"}])");
    EXPECT_FALSE(world->CreateObject("A", Obj("/Off"))->ActiveInHierarchy());
    EXPECT_TRUE(world->CreateObject("B", Obj("/On"))->ActiveInHierarchy());
    EXPECT_TRUE(world->CreateObject("C")->ActiveInHierarchy());
    EXPECT_EQ(Obj("/Off/A")->Parent(), Obj("/Off"));
    // An object created without a parent becomes the last root: Off is 0, On is 1 and C is 2.
    EXPECT_EQ(world->Root(2)->Name(), "C");
}

// ---- quitting ------------------------------------------------------------------------------

TEST_F(WorldTest, QuitHandlersRunInSceneOrder) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "A2"}], "children": [
            {"name": "B", "components": [{"type": "Probe"}]},
            {"name": "Never", "active": false, "components": [{"type": "Probe"}]}]},
        {"name": "C", "components": [{"type": "Probe"}]}
    ])");
    Step(2);
    world->CreateObject("D")->AddComponent<Probe>();
    // Quit only records a request. Frame 3 still finishes, and the handlers run when
    // RunQuitHandlers is called, so the caller decides when they do.
    ProbeAt("/A")->onUpdate = [](Probe& self) { self.GetWorld().Quit(); };
    EXPECT_FALSE(world->QuitRequested());
    Step();
    EXPECT_TRUE(world->QuitRequested());
    world->RunQuitHandlers();
    // The order is depth first, with components in their order on the object: A, A2, the child B,
    // then C, and D last as the newest root. Never was inactive throughout and is not told.
    EXPECT_EQ(EventsIn(3, "OnApplicationQuit"),
              (Strings{"A:OnApplicationQuit", "A2:OnApplicationQuit", "B:OnApplicationQuit", "C:OnApplicationQuit",
                       "D:OnApplicationQuit"}));
    // Every object is still in place afterwards; tearing down runs the destruction handlers.
    EXPECT_NE(Obj("/A/B"), nullptr);
    world->TearDown();
    EXPECT_EQ(EventsIn(3, "OnDestroy"), (Strings{"A:OnDestroy", "A2:OnDestroy", "B:OnDestroy", "C:OnDestroy",
                                                 "D:OnDestroy"}));
    EXPECT_EQ(world->RootCount(), 0u);
}

TEST_F(WorldTest, TearDownRunsEveryDestructionHandlerOnce) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "A2"}]},
        {"name": "B", "components": [{"type": "Probe"}], "children": [{"name": "C", "components": [{"type": "Probe"}]}]}
    ])");
    // Handlers that destroy other objects at once, before and after themselves in the order.
    ProbeAt("/B")->onDestroy = [](Probe& self) {
        self.GetWorld().DestroyImmediate(self.GetWorld().FindByPath("/A"));
        self.GetWorld().DestroyImmediate(self.GetWorld().FindByPath("/B/C"));
    };
    // Component 1 on A is A2, destroyed here while A's own destruction is still under way.
    ProbeAt("/A")->onDestroy = [](Probe& self) {
        self.GetWorld().DestroyImmediate(self.GetObject().ComponentAt(1));
    };
    Step();
    world->TearDown();
    // Exactly one OnDisable and one OnDestroy per Probe: being reached both by a handler and by
    // the tear-down itself must not repeat or skip either.
    for (const char* label : {"A", "A2", "B", "C"}) {
        EXPECT_EQ(Count(std::string(label) + ":OnDestroy"), 1) << label;
        EXPECT_EQ(Count(std::string(label) + ":OnDisable"), 1) << label;
    }
    EXPECT_EQ(world->RootCount(), 0u);
}

// ---- exceptions ------------------------------------------------------------------------------

TEST_F(WorldTest, ExceptionFromUpdateIsLoggedAndTheRunGoesOn) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "A2"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    // The hook throws on the second update, which falls in frame 2, and behaves again in frame 3.
    ProbeAt("/A")->onUpdate = [](Probe& self) {
        if (self.m_updates == 2) throw std::runtime_error("update failed on purpose");
    };
    Step(3);
    ExpectError("update failed on purpose");
    const engine::LogEntry* error = nullptr;
    for (const auto& e : world->GetLog().Entries())
        if (e.level == engine::LogLevel::Error) error = &e;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->frame, 2u);
    // The entry names the step and the object's path besides the exception's own text, so the log
    // shows which script failed.
    EXPECT_NE(error->text.find("Update"), std::string::npos) << error->text;
    EXPECT_NE(error->text.find("/A"), std::string::npos) << error->text;
    // The exception ends just the one call: the other Probes still update in frame 2, and A itself
    // still gets its LateUpdate.
    EXPECT_EQ(EventsIn(2, "Update"), (Strings{"A:Update", "A2:Update", "B:Update"}));
    EXPECT_EQ(EventsIn(2, "LateUpdate"), (Strings{"A:LateUpdate", "A2:LateUpdate", "B:LateUpdate"}));
    // Throwing does not disable the component; A is updated in frame 3 as well.
    EXPECT_EQ(Count("A:Update"), 3);
}

TEST_F(WorldTest, ExceptionsFromOtherStepsAreLoggedToo) {
    // The false holds back the start of the world until Boot, because hooks for awake and enable
    // would come too late once the objects had been created.
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}, {"name": "B", "components": [{"type": "Probe"}]}])",
         "", false);
    Probe* a = ProbeAt("/A");
    // Builds a hook that throws a text naming its step, so each error can be claimed separately
    // below. It keeps only the pointer, which is fine for string literals.
    auto fail = [](const char* what) {
        return [what](Probe&) { throw std::runtime_error(std::string(what) + " failed on purpose"); };
    };
    a->onAwake = fail("awake");
    a->onEnable = fail("enable");
    a->onStart = fail("start");
    a->onFixedUpdate = fail("fixed");
    a->onLateUpdate = fail("late");
    a->onGUI = fail("gui");
    a->onDisable = fail("disable");
    a->onDestroy = fail("destroy");
    a->onQuit = fail("quit");
    Boot();
    Step(2);
    world->RunQuitHandlers();
    // Destroy takes effect during the next Step, which gives the disable and destroy hooks their
    // turn to throw.
    world->Destroy(Obj("/A"));
    Step();
    for (const char* what : {"awake", "enable", "start", "fixed", "late", "gui", "quit", "disable", "destroy"})
        EXPECT_GE(ClaimErrors(std::string(what) + " failed on purpose"), 1) << what;
    EXPECT_EQ(Count("B:Update"), 3);
    EXPECT_EQ(Obj("/A"), nullptr);
}

TEST_F(WorldTest, ExceptionsOfAnyTypeAreLogged) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}, {"name": "B", "components": [{"type": "Probe"}]}])");
    ProbeAt("/A")->onUpdate = [](Probe& self) {
        // Neither an int nor a string literal derives from std::exception, so there is no what()
        // text; the log can still name the step, the component type and the path.
        if (self.m_updates == 1) throw 42;
    };
    ProbeAt("/A")->onLateUpdate = [](Probe& self) {
        if (self.m_updates == 1) throw "a string";
    };
    Step(2);
    ExpectError("Exception in Update of Probe on /A");
    ExpectError("Exception in LateUpdate of Probe on /A");
    EXPECT_EQ(Count("B:Update"), 2);
    EXPECT_EQ(Count("B:LateUpdate"), 2);
}

// ---- time and frames --------------------------------------------------------------------------

TEST_F(WorldTest, TimeAndFrameCounting) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    EXPECT_EQ(world->GetTime().frameCount, 0u);
    EXPECT_EQ(world->GetTime().time, 0.0);
    Step(3);
    EXPECT_EQ(world->GetTime().frameCount, 3u);
    EXPECT_DOUBLE_EQ(world->GetTime().time, 3 * kFrame);
    world->GetTime().timeScale = 2;
    Step(2);
    EXPECT_EQ(world->GetTime().frameCount, 5u);
    // Three frames at scale 1 and two at scale 2 make 3 + 2 * 2 = 7 frame lengths of scaled time,
    // against 5 unscaled.
    EXPECT_DOUBLE_EQ(world->GetTime().time, 7 * kFrame);
    EXPECT_DOUBLE_EQ(world->GetTime().unscaledTime, 5 * kFrame);
    EXPECT_EQ(world->GetTime().deltaTime, float(2 * kFrame));
    EXPECT_EQ(world->GetTime().unscaledDeltaTime, float(kFrame));
    EXPECT_EQ(FramesOf("A:Start"), (Frames{1}));
    engine::Value dump;
    std::string error;
    ASSERT_TRUE(engine::ParseJson(world->Dump(), dump, error)) << error;
    ASSERT_NE(dump.Find("frame"), nullptr);
    EXPECT_EQ(dump.Find("frame")->AsInt(), 5);
    // The dump reports scaled time, 7 frame lengths, beside a frame number of 5.
    EXPECT_DOUBLE_EQ(dump.Find("time")->AsDouble(), 7 * kFrame);
}

// ---- scene reloads ----------------------------------------------------------------------------

Routine Ticks(Probe* self) {
    // Records one tick when started and one in each later frame. The loop has no end of its own,
    // so it stops only when the routine is ended from outside, as the reload does.
    for (;;) {
        self->Record("tick");
        co_await WaitForFrame{};
    }
}

TEST_F(WorldTest, SceneReloadAtTheEndOfTheFrame) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}], "children": [
            {"name": "B", "components": [{"type": "Probe"}]}]},
        {"name": "Off", "active": false, "components": [{"type": "Probe"}]},
        {"name": "Was", "active": false, "components": [{"type": "Probe"}]},
        {"name": "Gone", "components": [{"type": "Probe"}]}
    ])");
    ASSERT_EQ(world->SceneName(), "test");
    // Stored settings belong outside the scene; the value is read back after the reload to show
    // that it survives.
    ASSERT_TRUE(engine::Store(*world).SetInt("best", 7));
    ProbeAt("/A")->onStart = [](Probe& self) { self.StartRoutine(Ticks(&self)); };
    // The reload is asked for in the middle of frame 3's updates, yet the old objects must live to
    // the end of that frame.
    ProbeAt("/A")->onUpdate = [](Probe& self) {
        if (self.m_updates == 3) self.GetWorld().LoadScene("test");
    };
    Obj("/Was")->SetActive(true);   // created,
    Obj("/Was")->SetActive(false);  // then switched off
    // Leaves a delayed destruction pending across the reload. It must not strike the new object of
    // the same name.
    world->Destroy(Obj("/Gone"), 10);
    Step(2);
    // Taken before the reload to show that handles to old objects turn null instead of passing to
    // the new A at the same path.
    Handle<Object> oldA(Obj("/A"));
    Handle<Probe> oldProbe(ProbeAt("/A"));
    Step();
    // Frame 3 runs to its end; then the old scene's handlers, then the new scene's creation.
    const Strings f3 = EventsIn(3);
    const auto gui = std::find(f3.begin(), f3.end(), "A:OnGUI");
    ASSERT_NE(gui, f3.end());
    // All OnDisable calls come before the first OnDestroy. Was has only an OnDestroy, being
    // created but already switched off; Off was never created and gets neither. In the new scene
    // both are inactive again, so neither wakes.
    EXPECT_EQ(Strings(gui, f3.end()), (Strings{"A:OnGUI", "B:OnGUI", "Gone:OnGUI",  //
                                               "A:OnDisable", "B:OnDisable", "Gone:OnDisable",  //
                                               "A:OnDestroy", "B:OnDestroy", "Was:OnDestroy", "Gone:OnDestroy",
                                               "A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable", "Gone:Awake",
                                               "Gone:OnEnable"}))
        << testing::PrintToString(f3);
    const Strings created = EventsIn(3, "Awake");
    EXPECT_EQ(created, (Strings{"A:Awake", "B:Awake", "Gone:Awake"}));
    EXPECT_EQ(EventsIn(3, "tick"), (Strings{"A:tick"}));

    EXPECT_EQ(oldA.Get(), nullptr);
    EXPECT_EQ(oldProbe.Get(), nullptr);
    ASSERT_NE(Obj("/A"), nullptr);
    // The new objects wake in frame 3 but start in frame 4, so the flag is still false here.
    EXPECT_FALSE(ProbeAt("/A")->HasStarted());
    EXPECT_EQ(ProbeAt("/A")->m_updates, 0);  // the scene's values again
    EXPECT_FALSE(Obj("/Was")->ActiveSelf());  // as the file says
    // Reloading does not reset the clock: frame count and time run on from the old scene.
    EXPECT_EQ(world->GetTime().frameCount, 3u);
    EXPECT_EQ(engine::Store(*world).GetInt("best"), 7);

    Step();
    EXPECT_EQ(world->GetTime().frameCount, 4u);
    EXPECT_DOUBLE_EQ(world->GetTime().time, 4 * kFrame);
    EXPECT_EQ(EventsIn(4, "Start"), (Strings{"A:Start", "B:Start", "Gone:Start"}));
    // The onStart hook was set on the old Probe and is not part of the scene, so the new A starts
    // no routine; a tick in frame 4 could only come from the old one.
    EXPECT_EQ(FramesOf("A:tick"), (Frames{1, 2, 3}));  // the old routine ended with its scene
    EXPECT_EQ(FramesOf("A:Update"), (Frames{1, 2, 3, 4}));
    // The old scene's delayed destruction went with it.
    Step(700);
    EXPECT_NE(Obj("/Gone"), nullptr);
    // The single OnDestroy is the one from the reload itself.
    EXPECT_EQ(Count("Gone:OnDestroy"), 1);
    EXPECT_EQ(engine::Store(*world).GetInt("best"), 7);
}

TEST_F(WorldTest, ReloadAfterADestructionOfTheSameFrame) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    Step();
    // A is already due for destruction when the reload clears the scene, so two paths lead to its
    // OnDestroy; it must run once, and the new A must not be caught by the old request.
    world->Destroy(Obj("/A"));
    world->LoadScene("test");
    Step();
    EXPECT_EQ(EventsIn(2, "OnDestroy"), (Strings{"A:OnDestroy"}));
    EXPECT_EQ(EventsIn(2, "Awake"), (Strings{"A:Awake"}));
    EXPECT_NE(Obj("/A"), nullptr);
}

TEST_F(WorldTest, LoadingAnotherSceneByNameIsAnError) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    // The loaded scene is called test, so any other name is refused: the error is logged at once
    // and the running scene stays, as the missing OnDestroy shows.
    world->LoadScene("elsewhere");
    ExpectError("Scene \"elsewhere\" cannot be loaded");
    Step();
    EXPECT_EQ(Count("A:OnDestroy"), 0);
}

// ---- the fixture's error check -----------------------------------------------------------------

TEST_F(WorldTest, UnexpectedEngineErrorsFailTheTest) {
    Load(R"([{"name": "A"}])");
    Obj("/A")->SetTag("Undefined");
    // The macro passes only if the check inside it fails with this text, so the fixture's own
    // failure becomes the expected result.
    EXPECT_NONFATAL_FAILURE(CheckNoUnexpectedErrors(), "unexpected engine error");
    // Reported once only; a claimed error is not reported at all.
    CheckNoUnexpectedErrors();
    Obj("/A")->SetTag("AlsoUndefined");
    ExpectError("AlsoUndefined");
    CheckNoUnexpectedErrors();
    // Claiming an error that was not logged is a failure too, so a stale ExpectError cannot go
    // unnoticed.
    EXPECT_NONFATAL_FAILURE(ExpectError("an error that never happened"), "expected an engine error");
}

TEST_F(WorldTest, BadSceneTextIsReportedByTheHelper) {
    std::string error;
    // A scene that cannot be built gives a null world and the reason in error, both for an unknown
    // component type and for the cut-off JSON below.
    EXPECT_EQ(BuildWorld(registry, SceneJson(R"([{"name": "A", "components": [{"type": "Nope"}]}])"), error),
              nullptr);
    EXPECT_NE(error.find("unknown component type \"Nope\""), std::string::npos) << error;
    EXPECT_EQ(BuildWorld(registry, "{", error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace engine_test
