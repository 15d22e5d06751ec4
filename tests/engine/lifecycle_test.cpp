// Frame order and lifecycle of behaviours: creation, first-active step, ticks, physics steps,
// scene order, skipping, destruction and handles.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/probe.h"

namespace engine_test {
namespace {

using engine::Handle;
using engine::Object;
using Strings = std::vector<std::string>;

// Checks the engine's calling order by loading small JSON scenes and comparing the recorded
// handler calls, written as "label:event", with exact expected lists. A test loads its scene, may
// hang lambdas on probes found by path, usually advances with Step, and then reads the records by
// frame number or by event. Frame 0 holds what happens before the first Step, and calls made
// between two Steps are recorded under the frame that last ran. Load also boots the scene unless
// its third argument is false; a test passes false when a hook must be in place before Awake runs,
// and then calls Boot itself. The class adds nothing to its base and only gives these tests their
// own suite name.
class LifecycleTest : public WorldTest {};

// ---- creation and first-active steps ---------------------------------------------------------

TEST_F(LifecycleTest, EveryAwakeOfTheSceneRunsBeforeAnyStart) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}], "children": [
            {"name": "B", "components": [{"type": "Probe"}]}]},
        {"name": "C", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "C2"}]}
    ])");
    // OnEnable follows its own Awake directly instead of waiting for a separate pass over the
    // scene. The walk is depth first, so child B comes before root C, and two components on one
    // object keep their listed order.
    EXPECT_EQ(EventsIn(0), (Strings{"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable", "C:Awake", "C:OnEnable",
                                    "C2:Awake", "C2:OnEnable"}));
    Step();
    // No FixedUpdate appears here: after one frame the accumulated time is 1/60, about 0.0167 s,
    // which is still short of the 0.02 s step.
    EXPECT_EQ(EventsIn(1), (Strings{"A:Start", "B:Start", "C:Start", "C2:Start",                  // step 2
                                    "A:Update", "B:Update", "C:Update", "C2:Update",              // step 4
                                    "A:LateUpdate", "B:LateUpdate", "C:LateUpdate", "C2:LateUpdate",  // step 6
                                    "A:OnGUI", "B:OnGUI", "C:OnGUI", "C2:OnGUI"}));               // step 7
    Step();
    // After two frames 0.0333 s have accumulated, so one fixed step is due, and it runs ahead of
    // every Update. Start is absent because each behaviour had its own in frame 1.
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "B:FixedUpdate", "C:FixedUpdate", "C2:FixedUpdate",
                                    "A:Update", "B:Update", "C:Update", "C2:Update", "A:LateUpdate",
                                    "B:LateUpdate", "C:LateUpdate", "C2:LateUpdate", "A:OnGUI", "B:OnGUI",
                                    "C:OnGUI", "C2:OnGUI"}));
    EXPECT_EQ(Count("A:Awake"), 1);
    EXPECT_EQ(Count("A:Start"), 1);
}

TEST_F(LifecycleTest, AwakeSeesEveryOtherBehaviourCreatedButNoneStarted) {
    // The false argument holds back Boot, so the onAwake hook below can be installed while no
    // Awake has run yet.
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])", "", false);
    bool othersStarted = false;
    bool bFound = false;
    ProbeAt("/A")->onAwake = [&](Probe& self) {
        // B comes after A in the scene, so finding its component from A's Awake shows that the
        // whole scene is built before the first Awake is called.
        Probe* b = self.GetWorld().FindByPath("/B")->GetComponent<Probe>();
        bFound = b != nullptr;
        // The null test keeps a failed lookup from crashing here; bFound then reports the failure
        // on its own.
        othersStarted = b && b->HasStarted();
    };
    Boot();
    EXPECT_TRUE(bFound);
    EXPECT_FALSE(othersStarted);
    // Booting creates B but goes no further: Start belongs to the first Step, and this test never
    // takes one.
    EXPECT_TRUE(ProbeAt("/B")->IsAwake());
    EXPECT_FALSE(ProbeAt("/B")->HasStarted());
}

TEST_F(LifecycleTest, BehavioursOnInactiveObjectsWaitForTheirObjectToBecomeActive) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "Off", "active": false, "components": [{"type": "Probe"}], "children": [
            {"name": "Kid", "components": [{"type": "Probe"}]}]},
        {"name": "Parent", "active": false, "children": [
            {"name": "Self", "active": true, "components": [{"type": "Probe"}]}]}
    ])");
    // Neither Kid nor Self is created, although neither is switched off itself: an inactive
    // ancestor holds back everything below it.
    EXPECT_EQ(EventsIn(0), (Strings{"A:Awake", "A:OnEnable"}));
    Probe* off = ProbeAt("/Off");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->IsAwake());
    EXPECT_FALSE(ProbeAt("/Off/Kid")->IsAwake());
    // Frames 1 to 3 pass to show that waiting alone never creates a behaviour on an inactive
    // object.
    Step(3);
    EXPECT_EQ(Count("Off:Awake"), 0);
    EXPECT_EQ(Count("Kid:Awake"), 0);
    EXPECT_EQ(Count("Self:Awake"), 0);

    // Switching on the child of an inactive parent changes nothing: it is not active in the
    // hierarchy.
    Obj("/Parent/Self")->SetActive(false);
    Obj("/Parent/Self")->SetActive(true);
    EXPECT_FALSE(Obj("/Parent/Self")->ActiveInHierarchy());
    EXPECT_EQ(Count("Self:Awake"), 0);

    // Activated in frame 4 (here between frames): created at once, started in frame 5's step 2.
    Step();
    Obj("/Off")->SetActive(true);
    // SetActive runs the creation inside the call and carries it down to Kid, parent first. The
    // calls land in frame 4 because no later frame has begun.
    EXPECT_EQ(EventsIn(4, "Awake"), (Strings{"Off:Awake", "Kid:Awake"}));
    EXPECT_TRUE(off->IsAwake());
    EXPECT_FALSE(off->HasStarted());
    Step();
    EXPECT_EQ(EventsIn(5, "Start"), (Strings{"Off:Start", "Kid:Start"}));
    // Off and Kid tick in the same frame as their Start, at their places in scene order.
    EXPECT_EQ(EventsIn(5, "Update"), (Strings{"A:Update", "Off:Update", "Kid:Update"}));

    // Deactivating and activating again never repeats the creation or first-active step.
    Obj("/Off")->SetActive(false);
    // Disabling also happens inside the call, so it is recorded under frame 5, the last frame that
    // ran.
    EXPECT_EQ(EventsIn(5, "OnDisable"), (Strings{"Off:OnDisable", "Kid:OnDisable"}));
    Obj("/Off")->SetActive(true);
    Step();
    EXPECT_EQ(Count("Off:Awake"), 1);
    EXPECT_EQ(Count("Off:Start"), 1);
    // One OnEnable came with the creation and one with the second activation; unlike Awake and
    // Start, this handler repeats.
    EXPECT_EQ(Count("Off:OnEnable"), 2);

    // Activating the parent finally creates its active child.
    Obj("/Parent")->SetActive(true);
    // Self kept its own active flag from the switching above, so activating the parent alone is
    // enough.
    EXPECT_EQ(Count("Self:Awake"), 1);
}

TEST_F(LifecycleTest, ActivationDuringAnUpdateStartsInTheNextFrame) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "Off", "active": false, "components": [{"type": "Probe"}]}
    ])");
    ProbeAt("/A")->onUpdate = [](Probe& self) {
        // m_updates already includes the running Update, so the value 2 means frame 2.
        if (self.m_updates == 2) self.GetWorld().FindByPath("/Off")->SetActive(true);
    };
    Step(2);
    // Off is created in the middle of A's Update but gets no Update, LateUpdate or OnGUI in this
    // frame. A behaviour must have had its Start before it ticks, and this frame's start step is
    // already over.
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "A:Update", "Off:Awake", "Off:OnEnable", "A:LateUpdate",
                                    "A:OnGUI"}));
    Step();
    EXPECT_EQ(EventsIn(3, "Start"), (Strings{"Off:Start"}));
    EXPECT_EQ(EventsIn(3, "Update"), (Strings{"A:Update", "Off:Update"}));
}

TEST_F(LifecycleTest, DisabledBehaviourIsCreatedButStartsOnlyWhenEnabled) {
    Load(R"([{"name": "A", "components": [{"type": "Probe", "enabled": false}]}])");
    // Being disabled holds back OnEnable but not Awake, which depends only on the object being
    // active.
    EXPECT_EQ(EventsIn(0), (Strings{"A:Awake"}));
    Step(2);
    EXPECT_EQ(Count("A:Start"), 0);
    EXPECT_EQ(Count("A:Update"), 0);
    ProbeAt("/A")->SetEnabled(true);
    // OnEnable runs inside SetEnabled, between frames, so it is the only event under frame 2: the
    // disabled probe had no ticks there.
    EXPECT_EQ(EventsIn(2), (Strings{"A:OnEnable"}));
    Step();
    // Start precedes even the fixed step. One fixed step is due, since 3/60 = 0.05 s covers two
    // steps of 0.02 s and frame 2 already used the first.
    EXPECT_EQ(EventsIn(3), (Strings{"A:Start", "A:FixedUpdate", "A:Update", "A:LateUpdate", "A:OnGUI"}));
}

TEST_F(LifecycleTest, BehaviourAddedDuringStartStartsInTheSameFrame) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    ProbeAt("/A")->onStart = [](Probe& self) {
        Object* n = self.GetWorld().CreateObject("N");
        n->AddComponent<Probe>();
        self.GetObject().AddComponent<Probe>()->m_label = "A2";
    };
    Step();
    // A2 starts before N although N was created first, because pending starts are taken in scene
    // order and A2 sits on the earlier object A. Both also tick in this same frame.
    EXPECT_EQ(EventsIn(1), (Strings{"A:Start", "N:Awake", "N:OnEnable", "A:Awake", "A:OnEnable",
                                    // (A2's label is set after its Awake has run)
                                    "A2:Start", "N:Start", "A:Update", "A2:Update", "N:Update", "A:LateUpdate",
                                    "A2:LateUpdate", "N:LateUpdate", "A:OnGUI", "A2:OnGUI", "N:OnGUI"}));
}

TEST_F(LifecycleTest, StartChainsRepeatWithinStepTwo) {
    // Each Start adds the next behaviour; all of them start in frame 1.
    Load(R"([{"name": "A", "components": [{"type": "Probe", "m_count": 3}]}])", "", false);
    // The lambda captures itself by reference in order to hand itself on, so chain has to outlive
    // the Step that runs the starts. As a local of the test it does.
    std::function<void(Probe&)> chain = [&](Probe& self) {
        if (self.m_count == 0) return;
        // With m_count 3 this creates N3 holding 2, which creates N2 holding 1, which creates N1
        // holding 0, where the chain ends.
        Probe* next = self.GetWorld().CreateObject("N" + std::to_string(self.m_count))->AddComponent<Probe>();
        next->m_count = self.m_count - 1;
        // AddComponent has already run the new probe's Awake, but its Start comes later in the
        // step, so setting the hook here is early enough.
        next->onStart = chain;
    };
    ProbeAt("/A")->onStart = chain;
    Boot();
    Step();
    EXPECT_EQ(EventsIn(1, "Start"), (Strings{"A:Start", "N3:Start", "N2:Start", "N1:Start"}));
    EXPECT_EQ(EventsIn(1, "Update"), (Strings{"A:Update", "N3:Update", "N2:Update", "N1:Update"}));
}

TEST_F(LifecycleTest, BehaviourEnabledOrActivatedDuringStepTwoStartsInTheSameFrame) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "Early", "components": [{"type": "Probe", "enabled": false}]},
        {"name": "Off", "active": false, "components": [{"type": "Probe"}]}
    ])");
    ProbeAt("/A")->onStart = [](Probe& self) {
        self.GetWorld().FindByPath("/Off")->SetActive(true);  // later in the order
    };
    // Off is not created yet, but its component already exists and can take a hook.
    ProbeAt("/Off")->onStart = [](Probe& self) {
        self.GetWorld().FindByPath("/Early")->GetComponent<Probe>()->SetEnabled(true);  // earlier in the order
    };
    Step();
    // Early stands before Off in the scene yet starts last: it became ready only during Off's
    // Start, when the walk had already passed it. The start step must therefore look again until
    // nothing is waiting.
    EXPECT_EQ(EventsIn(1, "Start"), (Strings{"A:Start", "Off:Start", "Early:Start"}));
    // Once started, the three tick in scene order again, whatever order they started in.
    EXPECT_EQ(EventsIn(1, "Update"), (Strings{"A:Update", "Early:Update", "Off:Update"}));
}

TEST_F(LifecycleTest, SwitchedOffBeforeItsFirstStartWaitsForIt) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    // A's Start runs before B's turn, so B is already created and enabled but not yet started when
    // it is switched off.
    ProbeAt("/A")->onStart = [](Probe& self) { self.GetWorld().FindByPath("/B")->SetActive(false); };
    Step(2);
    EXPECT_EQ(Count("B:Start"), 0);
    Obj("/B")->SetActive(true);
    Step();
    // The missed Start is kept, not lost: B is active again after frame 2 and starts in frame 3,
    // exactly once.
    EXPECT_EQ(FramesOf("B:Start"), (std::vector<uint64_t>{3}));
}

TEST_F(LifecycleTest, BehaviourAddedDuringUpdateWaitsForTheNextFrame) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    ProbeAt("/A")->onUpdate = [](Probe& self) {
        // Acting only on the first Update keeps later frames from adding more components.
        if (self.m_updates != 1) return;
        self.GetWorld().FindByPath("/B")->AddComponent<Probe>();  // after B's own probe
        self.GetWorld().CreateObject("N")->AddComponent<Probe>();
    };
    Step();
    // The new probe on B takes its object's name as label, so its Awake also reads "B:Awake". The
    // single B:Update belongs to the old probe; the new one and N wait, although both stand later
    // in the order than the running A.
    EXPECT_EQ(EventsIn(1), (Strings{"A:Start", "B:Start", "A:Update", "B:Awake", "B:OnEnable", "N:Awake",
                                    "N:OnEnable", "B:Update", "A:LateUpdate", "B:LateUpdate", "A:OnGUI",
                                    "B:OnGUI"}));
    Step();
    // The one B:Start is the new probe's, as the old one started in frame 1. From here on two
    // entries named B appear in each tick step.
    EXPECT_EQ(EventsIn(2, "Start"), (Strings{"B:Start", "N:Start"}));
    EXPECT_EQ(EventsIn(2, "Update"), (Strings{"A:Update", "B:Update", "B:Update", "N:Update"}));
    EXPECT_EQ(EventsIn(2, "FixedUpdate"), (Strings{"A:FixedUpdate", "B:FixedUpdate", "B:FixedUpdate",
                                                   "N:FixedUpdate"}));
}

TEST_F(LifecycleTest, BehaviourAddedOnAnInactiveObjectIsCreatedWhenItBecomesActive) {
    Load(R"([{"name": "Off", "active": false}])");
    Step();
    Probe* p = Obj("/Off")->AddComponent<Probe>();
    ASSERT_NE(p, nullptr);
    // The component is attached and returned at once, but its Awake waits for the object to become
    // active.
    EXPECT_FALSE(p->IsAwake());
    EXPECT_EQ(Count("Off:Awake"), 0);
    Obj("/Off")->SetActive(true);
    EXPECT_EQ(EventsIn(1), (Strings{"Off:Awake", "Off:OnEnable"}));
}

TEST_F(LifecycleTest, BehaviourAddedByNameOrUnknownName) {
    Load(R"([{"name": "A"}])");
    EXPECT_NE(Obj("/A")->AddComponent("Probe"), nullptr);
    EXPECT_EQ(Obj("/A")->AddComponent("NoSuchType"), nullptr);
    // The exact list also shows that the unknown type name left no trace: only the one real Probe
    // was created, and at once because A is active.
    EXPECT_EQ(Events(), (Strings{"A:Awake", "A:OnEnable"}));
}

// ---- physics steps -------------------------------------------------------------------------

// The number of fixed steps that the accumulator rule allows by the end of each frame: every
// fixed step of length `step` whose end lies within the scaled time so far.
std::vector<int> ExpectedFixedSteps(int frames, double dt, double step) {
    std::vector<int> perFrame;
    long double t = 0;
    int done = 0;
    for (int f = 0; f < frames; ++f) {
        t += dt;
        // The small addition keeps a step that ends exactly at the frame's end from being lost to
        // rounding. Six frames of 1/60 s make 0.1 s, or 5 steps of 0.02 s; a quotient that lands a
        // hair below 5 would otherwise be floored to 4.
        int total = int(std::floor(t / step + 1e-7L));
        // The total counts from time zero, so a frame's share is the growth since the frame
        // before. With 0.05 s frames and 0.02 s steps the totals are 2, 5, 7 and the shares 2, 3,
        // 2.
        perFrame.push_back(total - done);
        done = total;
    }
    return perFrame;
}

std::vector<int> FixedStepsPerFrame(const std::vector<Record>& records, int frames) {
    std::vector<int> out(frames, 0);
    // Only the probe labelled A is counted, so the scene needs exactly one of that name. Frame n
    // goes to index n - 1, and the range test keeps frame 0 and frames past the end from writing
    // outside the vector.
    for (const Record& r : records)
        if (r.event == "A:FixedUpdate" && r.frame >= 1 && r.frame <= uint64_t(frames)) ++out[r.frame - 1];
    return out;
}

TEST_F(LifecycleTest, FixedStepsFollowTheAccumulatedTime) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    EXPECT_FLOAT_EQ(world->GetTime().fixedDeltaTime, 0.02f);
    Step(24);
    // dt 1/60 and step 0.02: 5 steps every 6 frames, none in frame 1.
    const std::vector<int> expected{0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};
    // The helper is checked against the handwritten list first, so a later test can rely on it for
    // its expected values. Frame 6 reaches 0.1 s and step 5; frame 7 reaches only 0.1167 s, still
    // 5 steps, hence its 0.
    EXPECT_EQ(ExpectedFixedSteps(24, kFrame, 0.02), expected);
    EXPECT_EQ(FixedStepsPerFrame(Records(), 24), expected);
}

TEST_F(LifecycleTest, SeveralFixedStepsInOneLongFrame) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    Step(6, 0.05);
    // 0.05 s holds two and a half steps: frame 1 runs 2 and carries 0.01 s over, which gives frame
    // 2 its third.
    const std::vector<int> expected{2, 3, 2, 3, 2, 3};
    EXPECT_EQ(ExpectedFixedSteps(6, 0.05, 0.02), expected);
    EXPECT_EQ(FixedStepsPerFrame(Records(), 6), expected);
    // All fixed steps of a frame come before its Update.
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "A:FixedUpdate", "A:FixedUpdate", "A:Update", "A:LateUpdate",
                                    "A:OnGUI"}));
}

TEST_F(LifecycleTest, FixedStepsUseTheScenesStepAndScaledTime) {
    // The second argument of Load adds further top-level fields to the scene, here its fixed step
    // length.
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])", R"("fixedTimestep": 0.05)");
    EXPECT_FLOAT_EQ(world->GetTime().fixedDeltaTime, 0.05f);
    world->GetTime().timeScale = 0.5f;
    Step(30);
    // Scaled frame time 1/120; a 0.05 s step every 6 frames.
    EXPECT_EQ(FixedStepsPerFrame(Records(), 30), ExpectedFixedSteps(30, kFrame * 0.5, 0.05));
    // 30 frames of 1/120 s make 0.25 s of scaled time, which is five steps of 0.05 s.
    EXPECT_EQ(Count("A:FixedUpdate"), 5);
    EXPECT_FLOAT_EQ(world->GetTime().deltaTime, float(kFrame * 0.5));
    EXPECT_FLOAT_EQ(world->GetTime().unscaledDeltaTime, float(kFrame));

    // With a scale of zero no scaled time accumulates, so the fixed steps stop. Update still runs
    // once per frame, giving 30 + 10 = 40 calls.
    world->GetTime().timeScale = 0;
    Step(10);
    EXPECT_EQ(Count("A:FixedUpdate"), 5);
    EXPECT_EQ(Count("A:Update"), 40);
}

TEST_F(LifecycleTest, FixedStepAsLongAsTheFrameRunsOncePerFrame) {
    // The scene's step is a 32-bit float (0.05f is a little more than 0.05); it still means
    // 0.05 s, so frames of 0.05 s get exactly one step each.
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])", R"("fixedTimestep": 0.05)");
    Step(20, 0.05);
    // Dividing 0.05 by the slightly larger float gives just under 1, so a plain floor would run no
    // step in frame 1 and leave every later one a frame late.
    EXPECT_EQ(FixedStepsPerFrame(Records(), 20), std::vector<int>(20, 1));
}

TEST_F(LifecycleTest, FixedStepOfATenthWithFramesOfAHundredth) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])", R"("fixedTimestep": 0.1)");
    Step(100, 0.01);
    std::vector<int> expected(100, 0);
    // Ten frames of 0.01 s make one step of 0.1 s, so frames 10, 20 and so on up to 100 have one
    // each. Neither number is exact in binary, which makes these boundaries sensitive to rounding.
    for (int f = 10; f <= 100; f += 10) expected[f - 1] = 1;
    EXPECT_EQ(FixedStepsPerFrame(Records(), 100), expected);
}

// ---- scene order and skipping --------------------------------------------------------------

// The budget of physics steps in one frame: beyond it the accumulated time is dropped, with a
// warning the first time only, and the next frame starts from nothing.
TEST_F(LifecycleTest, FixedStepsInOneFrameStopAtTheBudget) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])", R"("fixedTimestep": 0.0001)");
    Step(1, 1.0);  // 10 000 steps due
    EXPECT_EQ(Count("A:FixedUpdate"), engine::kMaxPhysicsStepsPerFrame);
    Step(1, 0.01);  // 100 steps, none left over from the frame before
    // 0.01 s holds 100 steps of 0.0001 s. If the time dropped in the first frame had been carried
    // over, this frame would hit the budget again.
    EXPECT_EQ(Count("A:FixedUpdate"), engine::kMaxPhysicsStepsPerFrame + 100);
    Step(1, 1.0);
    EXPECT_EQ(Count("A:FixedUpdate"), 2 * engine::kMaxPhysicsStepsPerFrame + 100);
    // The budget is reached twice, in frames 1 and 3, but only one warning may be logged. The
    // rfind call with position 0 tests whether the entry starts with this text, which spells out
    // the budget as 1000 and so must change together with the constant.
    int warnings = 0;
    for (const engine::LogEntry& e : world->GetLog().Entries())
        if (e.level == engine::LogLevel::Warning && e.text.rfind("Physics budget: 1000 fixed steps in one frame reached", 0) == 0)
            ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST_F(LifecycleTest, StepsRunInSceneOrder) {
    Load(R"([
        {"name": "R1", "components": [{"type": "Probe", "m_label": "R1a"}, {"type": "Probe", "m_label": "R1b"}],
         "children": [
            {"name": "C1", "components": [{"type": "Probe"}], "children": [
                {"name": "G", "components": [{"type": "Probe"}]}]},
            {"name": "C2", "components": [{"type": "Probe"}]}]},
        {"name": "R2", "components": [{"type": "Probe"}]}
    ])");
    Step();
    // Scene order is depth first: an object's own components, then each child with its whole
    // subtree, then the next root. G therefore comes before C2.
    const Strings order{"R1a", "R1b", "C1", "G", "C2", "R2"};
    auto with = [](const Strings& labels, const std::string& what) {
        Strings out;
        for (const auto& l : labels) out.push_back(l + ":" + what);
        return out;
    };
    EXPECT_EQ(EventsIn(1, "Start"), with(order, "Start"));
    EXPECT_EQ(EventsIn(1, "Update"), with(order, "Update"));
    EXPECT_EQ(EventsIn(1, "LateUpdate"), with(order, "LateUpdate"));
    EXPECT_EQ(EventsIn(1, "OnGUI"), with(order, "OnGUI"));

    // A component added at run time comes after its object's others and before its children;
    // an object moved under a new parent becomes its last child.
    Obj("/R1")->AddComponent<Probe>()->m_label = "R1c";
    Obj("/R1/C1")->SetParent(Obj("/R2"));
    // Frame 2 gives R1c its Start; the order is then checked in frame 3, where one fixed step is
    // due as well.
    Step(2);
    // C1 takes its child G along, so both now follow R2, while C2 stays under R1.
    EXPECT_EQ(EventsIn(3, "Update"), with(Strings{"R1a", "R1b", "R1c", "C2", "R2", "C1", "G"}, "Update"));
    EXPECT_EQ(EventsIn(3, "FixedUpdate"), with(Strings{"R1a", "R1b", "R1c", "C2", "R2", "C1", "G"}, "FixedUpdate"));
    EXPECT_EQ(world->Root(1)->Child(0)->Name(), "C1");
}

TEST_F(LifecycleTest, BehaviourSwitchedOffEarlierInTheSameStepIsSkipped) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]},
        {"name": "C", "components": [{"type": "Probe"}]},
        {"name": "D", "components": [{"type": "Probe"}]},
        {"name": "E", "components": [{"type": "Probe"}]},
        {"name": "F", "components": [{"type": "Probe"}]}
    ])");
    // The first frame gets every Start out of the way, so frame 2 shows nothing but ticks and the
    // effects of the hook.
    Step();
    ProbeAt("/A")->onUpdate = [](Probe& self) {
        if (self.m_updates != 2) return;
        engine::World& w = self.GetWorld();
        w.FindByPath("/B")->GetComponent<Probe>()->SetEnabled(false);  // switched off
        w.FindByPath("/C")->SetActive(false);                          // deactivated
        w.DestroyImmediate(w.FindByPath("/D"));                        // destroyed at once
        w.Destroy(w.FindByPath("/E"));                                 // at the end of the frame
    };
    Step();
    // The fixed step ran before A's Update, so B, C and D still appear in it. Their handlers then
    // run inside A's hook, which is why they come before E:Update. E keeps ticking through OnGUI
    // and has its handlers only at the frame's end.
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "B:FixedUpdate", "C:FixedUpdate", "D:FixedUpdate",
                                    "E:FixedUpdate", "F:FixedUpdate",  //
                                    "A:Update", "B:OnDisable", "C:OnDisable", "D:OnDisable", "D:OnDestroy",
                                    "E:Update", "F:Update",  //
                                    "A:LateUpdate", "E:LateUpdate", "F:LateUpdate",  //
                                    "A:OnGUI", "E:OnGUI", "F:OnGUI",  //
                                    "E:OnDisable", "E:OnDestroy"}));
    EXPECT_EQ(Obj("/D"), nullptr);
    EXPECT_EQ(Obj("/E"), nullptr);
    // Deactivating C only silences it; the object stays in the scene and can still be found by its
    // path.
    EXPECT_NE(Obj("/C"), nullptr);
    Step();
    EXPECT_EQ(EventsIn(3, "Update"), (Strings{"A:Update", "F:Update"}));
}

TEST_F(LifecycleTest, SwitchedOffInOneStepAndBackOnBeforeItsTurnIsCalled) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    Step();
    ProbeAt("/A")->onLateUpdate = [](Probe& self) {
        if (self.GetTime().frameCount != 2) return;
        Probe* b = self.GetWorld().FindByPath("/B")->GetComponent<Probe>();
        // Whether B is called is decided when its turn comes, not when the step begins or when B
        // is switched off. B has already started, so switching it back on brings no second Start
        // or wait.
        b->SetEnabled(false);
        b->SetEnabled(true);
    };
    Step();
    EXPECT_EQ(EventsIn(2, "LateUpdate"), (Strings{"A:LateUpdate", "B:LateUpdate"}));
}

TEST_F(LifecycleTest, SwitchedOffDuringAFixedStepIsSkippedInTheFollowingStepsOfTheFrame) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    ProbeAt("/A")->onFixedUpdate = [](Probe& self) {
        self.GetWorld().FindByPath("/B")->SetActive(false);
    };
    // 0.05 s covers two steps of 0.02 s. A's hook switches B off in the first, before B's turn, so
    // B has no fixed step at all and no Update, although it started earlier in this frame.
    Step(1, 0.05);  // two fixed steps
    EXPECT_EQ(EventsIn(1, "FixedUpdate"), (Strings{"A:FixedUpdate", "A:FixedUpdate"}));
    EXPECT_EQ(EventsIn(1, "Update"), (Strings{"A:Update"}));
}

TEST_F(LifecycleTest, BehaviourThatSwitchesItselfOffStopsAtOnce) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    ProbeAt("/A")->onUpdate = [](Probe& self) { self.SetEnabled(false); };
    Step(3);
    EXPECT_EQ(Count("A:Update"), 1);
    // The LateUpdate of the very frame in which A switched itself off is already skipped, not just
    // the ticks of later frames.
    EXPECT_EQ(Count("A:LateUpdate"), 0);
    EXPECT_EQ(Count("A:OnDisable"), 1);
}

// ---- destruction ---------------------------------------------------------------------------

TEST_F(LifecycleTest, DestroyAtOnceRunsHandlersInTheCall) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}], "children": [
        {"name": "B", "components": [{"type": "Probe"}]},
        {"name": "Off", "active": false, "components": [{"type": "Probe"}]}]}])");
    Step();
    Object* a = Obj("/A");
    // The handles are taken before the destruction, because the paths find nothing afterwards.
    Handle<Object> ha(a), hb(Obj("/A/B")), hoff(Obj("/A/Off"));
    Handle<Probe> pa(ProbeAt("/A")), pb(ProbeAt("/A/B"));
    Handle<engine::Component> pc(ProbeAt("/A/B"));
    world->DestroyImmediate(a);
    EXPECT_EQ(EventsIn(1, "OnDestroy"), (Strings{"A:OnDestroy", "B:OnDestroy"}));  // not Off: never created
    EXPECT_EQ(EventsIn(1, "OnDisable"), (Strings{"A:OnDisable", "B:OnDisable"}));
    for (const Handle<Object>& h : {ha, hb, hoff}) {
        EXPECT_EQ(h.Get(), nullptr);
        EXPECT_FALSE(h);
        EXPECT_TRUE(h == nullptr);
        // IsSet stays true after the target has gone, which tells a handle that once pointed
        // somewhere from one that never did; Get returns null in both cases.
        EXPECT_TRUE(h.IsSet());
    }
    EXPECT_EQ(pa.Get(), nullptr);
    EXPECT_EQ(pb.Get(), nullptr);
    EXPECT_EQ(pc.Get(), nullptr);
    EXPECT_EQ(world->RootCount(), 0u);
    // New objects may take the freed slots; old handles stay empty.
    for (int i = 0; i < 8; ++i) world->CreateObject("New" + std::to_string(i))->AddComponent<Marker>();
    EXPECT_EQ(ha.Get(), nullptr);
    EXPECT_EQ(hb.Get(), nullptr);
    EXPECT_EQ(pa.Get(), nullptr);
    EXPECT_EQ(pc.Get(), nullptr);
    // A further frame shows that the world still runs after its whole scene was destroyed.
    Step();
}

TEST_F(LifecycleTest, HandlesCompareByTargetAndConvert) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}, {"type": "Marker"}]}, {"name": "B"}])");
    Probe* p = ProbeAt("/A");
    Handle<Probe> hp(p);
    Handle<engine::Component> hc = hp;  // to a base type
    Handle<Probe> none;
    EXPECT_EQ(hc.Get(), p);
    EXPECT_TRUE(hp == Handle<Probe>(p));
    EXPECT_FALSE(none.IsSet());
    EXPECT_TRUE(none == nullptr);
    EXPECT_FALSE(Handle<Object>(Obj("/A")) == Handle<Object>(Obj("/B")));
    EXPECT_EQ(hp->Label(), "A");
    EXPECT_EQ(&*hp, p);
    // Only the component is destroyed here; object A and its Marker remain, as the last check of
    // this test confirms.
    world->DestroyImmediate(p);
    EXPECT_FALSE(hp);
    EXPECT_FALSE(hc);
    Handle<engine::Component> late = hp;  // converting an empty handle keeps its identity
    EXPECT_TRUE(late.IsSet());
    EXPECT_EQ(late.Id(), hp.Id());
    // Equality compares what the handles resolve to, not their identity, so an expired handle
    // equals one that was never set even though their IsSet differs.
    EXPECT_TRUE(hp == none);  // both read empty
    EXPECT_NE(Obj("/A")->GetComponent<Marker>(), nullptr);
}

TEST_F(LifecycleTest, DestroyAtTheEndOfTheFrame) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    Step();
    Handle<Object> hb(Obj("/B"));
    ProbeAt("/A")->onUpdate = [](Probe& self) {
        if (self.m_updates == 2) self.GetWorld().Destroy(self.GetWorld().FindByPath("/B"));
    };
    std::string dumpDuringTheFrame;
    ProbeAt("/A")->onGUI = [&](Probe& self) {
        // OnGUI comes after the Update in which B's destruction was requested, so a dump taken
        // here shows whether B is still part of the world.
        if (self.GetTime().frameCount == 2) dumpDuringTheFrame = self.GetWorld().Dump();
    };
    Step();
    EXPECT_NE(dumpDuringTheFrame.find("\"/B\""), std::string::npos);
    // Still in place and ticking for the rest of the frame; gone in step 8.
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "B:FixedUpdate", "A:Update", "B:Update", "A:LateUpdate",
                                    "B:LateUpdate", "A:OnGUI", "B:OnGUI", "B:OnDisable", "B:OnDestroy"}));
    EXPECT_EQ(hb.Get(), nullptr);
    // The quotes belong to the search text and match the complete path. Finding A in the same dump
    // shows that B's absence is not due to an empty dump.
    EXPECT_EQ(world->Dump().find("\"/B\""), std::string::npos);
    EXPECT_NE(world->Dump().find("\"/A\""), std::string::npos);
}

TEST_F(LifecycleTest, DestroyRequestedBetweenFramesHappensAtTheEndOfTheNextFrame) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    Step();
    world->Destroy(Obj("/A"));
    // The request made between frames is only noted; nothing happens before the next frame reaches
    // its end.
    EXPECT_NE(Obj("/A"), nullptr);
    Step();
    EXPECT_EQ(Obj("/A"), nullptr);
    EXPECT_EQ(FramesOf("A:OnDestroy"), (std::vector<uint64_t>{2}));
    // Frame 2 begins with A's ordinary tick, so the pending request takes nothing away from its
    // last frame.
    EXPECT_EQ(EventsIn(2).front(), "A:FixedUpdate");
}

TEST_F(LifecycleTest, DestroyAfterADelayHappensInTheFirstFrameAtWhoseEndItRanOut) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    Step();
    world->Destroy(Obj("/A"), 0.1);  // asked at time 1/60; due at 7/60
    // Frames 2 to 6 end at 6/60 s, one frame short of the due time.
    Step(5);
    EXPECT_NE(Obj("/A"), nullptr);
    Step();
    EXPECT_EQ(Obj("/A"), nullptr);
    EXPECT_EQ(FramesOf("A:OnDestroy"), (std::vector<uint64_t>{7}));
    EXPECT_EQ(EventsIn(7).back(), "A:OnDestroy");
    // A also gets its OnGUI in frame 7: an expired delay is acted on at the end of the frame, not
    // at its start.
    EXPECT_EQ(FramesOf("A:OnGUI").back(), 7u);
}

TEST_F(LifecycleTest, DelayedDestroyCountsScaledTime) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    world->GetTime().timeScale = 0.5f;
    world->Destroy(Obj("/A"), 0.1);  // asked at time 0: 12 frames of 1/120 scaled seconds
    // Eleven frames make 11/120 s, about 0.092 s, which is short of 0.1 s. Measured in unscaled
    // time, the object would already have gone in frame 6.
    Step(11);
    EXPECT_NE(Obj("/A"), nullptr);
    Step();
    EXPECT_EQ(Obj("/A"), nullptr);
    EXPECT_EQ(FramesOf("A:OnDestroy"), (std::vector<uint64_t>{12}));
}

TEST_F(LifecycleTest, RepeatedDelayedDestroyEarliestWins) {
    Load(R"([
        {"name": "Later", "components": [{"type": "Probe"}]},
        {"name": "Sooner", "components": [{"type": "Probe"}]}
    ])");
    Step();
    world->Destroy(Obj("/Later"), 5);
    world->Destroy(Obj("/Later"), 1);  // a sooner request moves it forward
    world->Destroy(Obj("/Sooner"), 1);
    world->Destroy(Obj("/Sooner"), 5);  // a later request never postpones
    Step(59);                           // time 60/60: 59/60 since the request
    EXPECT_NE(Obj("/Later"), nullptr);
    EXPECT_NE(Obj("/Sooner"), nullptr);
    Step();  // frame 61: one second since the request
    EXPECT_EQ(Obj("/Later"), nullptr);
    EXPECT_EQ(Obj("/Sooner"), nullptr);
    EXPECT_EQ(FramesOf("Later:OnDestroy"), (std::vector<uint64_t>{61}));
    EXPECT_EQ(FramesOf("Sooner:OnDestroy"), (std::vector<uint64_t>{61}));
    // 300 more frames carry the time past the five-second requests as well, so a request left
    // behind after the object's destruction would show up as a second OnDestroy.
    Step(300);
    EXPECT_EQ(Count("Later:OnDestroy"), 1);
    EXPECT_EQ(Count("Sooner:OnDestroy"), 1);
}

TEST_F(LifecycleTest, DelayedDestroyThenAtTheEndOfTheFrame) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])");
    Step();
    world->Destroy(Obj("/A"), 1);
    // A request without a delay is due at the end of the next frame and overrides the pending one
    // of a full second.
    world->Destroy(Obj("/A"));
    Step();
    EXPECT_EQ(Obj("/A"), nullptr);
    EXPECT_EQ(FramesOf("A:OnDestroy"), (std::vector<uint64_t>{2}));
}

TEST_F(LifecycleTest, DestroyedObjectsGoInTheOrderOfTheirRequests) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]},
        {"name": "C", "components": [{"type": "Probe"}]}
    ])");
    Step();
    world->Destroy(Obj("/C"));
    world->Destroy(Obj("/A"));
    world->Destroy(Obj("/B"), 3);
    world->Destroy(Obj("/B"));  // its earliest request is now the last one made
    Step();
    // The requests decide the order, not the scene. B's three-second request does not reserve a
    // place ahead of anything; the later immediate one puts it after C and A.
    EXPECT_EQ(EventsIn(2, "OnDestroy"), (Strings{"C:OnDestroy", "A:OnDestroy", "B:OnDestroy"}));
}

TEST_F(LifecycleTest, OnDestroyOnlyForBehavioursThatWereCreated) {
    Load(R"([
        {"name": "Root", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "Disabled", "enabled": false}],
         "children": [
            {"name": "Off", "active": false, "components": [{"type": "Probe"}]}]},
        {"name": "Lone", "active": false, "components": [{"type": "Probe"}]}
    ])");
    Step();
    world->Destroy(Obj("/Lone"));
    world->Destroy(Obj("/Root"));
    Step();
    // The disabled one was created (so it is destroyed) but never enabled (so never disabled).
    EXPECT_EQ(EventsIn(2, "OnDestroy"), (Strings{"Root:OnDestroy", "Disabled:OnDestroy"}));
    EXPECT_EQ(EventsIn(2, "OnDisable"), (Strings{"Root:OnDisable"}));
    EXPECT_EQ(Count("Off:OnDestroy"), 0);
    EXPECT_EQ(Count("Lone:OnDestroy"), 0);
    EXPECT_EQ(world->RootCount(), 0u);
}

TEST_F(LifecycleTest, DestroyingOneComponent) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "A2"}]}])");
    Step();
    Handle<Probe> first(ProbeAt("/A"));
    Handle<Object> obj(Obj("/A"));
    world->DestroyImmediate(first.Get());
    EXPECT_EQ(EventsIn(1, "OnDestroy"), (Strings{"A:OnDestroy"}));
    EXPECT_EQ(first.Get(), nullptr);
    // Destroying a component leaves its object in place, and A2 moves up to be the first Probe
    // that a lookup on A finds.
    EXPECT_NE(obj.Get(), nullptr);
    EXPECT_EQ(Obj("/A")->ComponentCount(), 1u);
    EXPECT_EQ(ProbeAt("/A")->Label(), "A2");

    world->Destroy(ProbeAt("/A"));
    Step();
    // A component destroyed without a delay follows the same rule as an object: it ticks through
    // the whole frame and goes at its end.
    EXPECT_EQ(EventsIn(2), (Strings{"A2:FixedUpdate", "A2:Update", "A2:LateUpdate", "A2:OnGUI", "A2:OnDisable",
                                    "A2:OnDestroy"}));
    EXPECT_EQ(Obj("/A")->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(Obj("/A")->ComponentCount(), 0u);
}

TEST_F(LifecycleTest, SelfDestructionFromATick) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "A2"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    Step();
    // The object is destroyed while its own probe is still inside Update, and the hook touches
    // nothing of it afterwards. The running step has to cope with losing the entry it is currently
    // calling.
    ProbeAt("/A")->onUpdate = [](Probe& self) { self.GetWorld().DestroyImmediate(&self.GetObject()); };
    Step();
    // A2 stood next in the order but is gone before its turn, while B behind it is still reached.
    EXPECT_EQ(EventsIn(2, "Update"), (Strings{"A:Update", "B:Update"}));
    EXPECT_EQ(EventsIn(2, "OnDestroy"), (Strings{"A:OnDestroy", "A2:OnDestroy"}));
    Step();
    EXPECT_EQ(EventsIn(3, "Update"), (Strings{"B:Update"}));
}

TEST_F(LifecycleTest, DestroyFromOnDestroyOfAnotherObject) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]},
        {"name": "C", "components": [{"type": "Probe"}]}
    ])");
    ProbeAt("/A")->onDestroy = [](Probe& self) {
        self.GetWorld().Destroy(self.GetWorld().FindByPath("/B"));  // asked in step 8: still this frame
        self.GetWorld().DestroyImmediate(self.GetWorld().FindByPath("/C"));
    };
    Step();
    world->Destroy(Obj("/A"));
    Step();
    // C is destroyed inside A's handler and so comes second. B's request arrives while the
    // end-of-frame step is already running and is still handled in it, after A.
    EXPECT_EQ(EventsIn(2, "OnDestroy"), (Strings{"A:OnDestroy", "C:OnDestroy", "B:OnDestroy"}));
    EXPECT_EQ(world->RootCount(), 0u);
}

TEST_F(LifecycleTest, HandlerDestroyingAnAncestorAtOnce) {
    Load(R"([{"name": "P", "components": [{"type": "Probe"}], "children": [
        {"name": "C", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "C2"}]}]}])");
    // This destroys the parent P while its child C is already being destroyed, so a second
    // destruction covering the same objects runs inside the first.
    ProbeAt("/P/C")->onDestroy = [](Probe& self) { self.GetWorld().DestroyImmediate(self.GetObject().Parent()); };
    Step();
    // The mark leaves out the events of the first frame, so the comparison sees only what the
    // destruction itself causes.
    const size_t mark = Mark();
    world->DestroyImmediate(Obj("/P/C"));
    // P's handlers fall between those of C and C2 because the nested call runs from C's OnDestroy.
    // Each probe has its handlers once, although both calls cover C and C2.
    EXPECT_EQ(EventsSince(mark), (Strings{"C:OnDisable", "C:OnDestroy", "P:OnDisable", "P:OnDestroy", "C2:OnDisable",
                                          "C2:OnDestroy"}));
    EXPECT_EQ(Count("C:OnDestroy"), 1);
    EXPECT_EQ(Count("C2:OnDestroy"), 1);
    EXPECT_EQ(Count("P:OnDestroy"), 1);
    EXPECT_EQ(world->RootCount(), 0u);
    Step();
}

TEST_F(LifecycleTest, HandlerDestroyingAComponentWhoseObjectIsGoing) {
    Load(R"([{"name": "A", "components": [{"type": "Probe"}, {"type": "Probe", "m_label": "A2"}]}])");
    // The first one's handler destroys the second, whose handlers have not run yet, and the
    // second one's handler destroys the first, whose handlers already ran.
    ProbeAt("/A")->onDestroy = [](Probe& self) {
        self.GetWorld().DestroyImmediate(self.GetObject().ComponentAt(1));
    };
    // A lookup by path gives the first Probe, so the second is taken by index. The cast holds
    // because the scene lists a Probe at position 1.
    static_cast<Probe*>(Obj("/A")->ComponentAt(1))->onDestroy = [](Probe& self) {
        self.GetWorld().DestroyImmediate(self.GetObject().ComponentAt(0));
    };
    Step();
    world->DestroyImmediate(Obj("/A"));
    // Each handler points back at the other component, so without a record of which handlers have
    // run the two would call each other without end.
    EXPECT_EQ(Count("A:OnDestroy"), 1);
    EXPECT_EQ(Count("A2:OnDestroy"), 1);
    EXPECT_EQ(Count("A2:OnDisable"), 1);
    EXPECT_EQ(world->RootCount(), 0u);
    Step();
}

TEST_F(LifecycleTest, HandlerMovingAnObjectUnderTheOneBeingDestroyed) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    // B becomes a child of A only after A's destruction has begun, so the list of objects to
    // remove cannot be fixed beforehand.
    ProbeAt("/A")->onDestroy = [](Probe& self) { self.GetWorld().FindByPath("/B")->SetParent(&self.GetObject()); };
    // B's path changes with the move, so its fate is followed through a handle instead.
    Handle<Object> b(Obj("/B"));
    Step();
    world->DestroyImmediate(Obj("/A"));
    EXPECT_EQ(b.Get(), nullptr);  // went with it
    EXPECT_EQ(world->RootCount(), 0u);
    Step();
}

TEST_F(LifecycleTest, ReparentingUnderAnObjectDestroyedThisFrameIsRefused) {
    Load(R"([
        {"name": "P", "components": [{"type": "Probe"}]},
        {"name": "C", "components": [{"type": "Probe"}]}
    ])");
    Step();
    Object* p = Obj("/P");
    Object* c = Obj("/C");
    Handle<Object> hc(c);
    world->DestroyImmediate(p);
    c->SetParent(p);  // p is gone: c must not follow it
    // The refused move is reported as an error, which this test expects, and c remains an active
    // root.
    ExpectError("destroyed");
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_TRUE(c->ActiveInHierarchy());
    Step(2);
    ASSERT_EQ(hc.Get(), c);
    EXPECT_EQ(Obj("/C"), c);
    // C ticks in all three frames, so neither the refused move nor the cleanup after P disturbs
    // it.
    EXPECT_EQ(FramesOf("C:Update"), (std::vector<uint64_t>{1, 2, 3}));
}

TEST_F(LifecycleTest, TemplatesKeepTheirComponents) {
    Load(R"([{"name": "A"}])", R"("templates": {"T": {"name": "T", "components": [{"type": "Probe"}]}})");
    Object* t = world->FindTemplate("T");
    world->Destroy(t->GetComponent<Probe>());
    // The frame gives the deferred request its chance to take effect before the immediate form is
    // tried on the same component.
    Step();
    world->DestroyImmediate(t->GetComponent<Probe>());
    ASSERT_NE(t->GetComponent<Probe>(), nullptr);
    // A template serves as the source for new objects, so an instance made afterwards must still
    // come with its Probe.
    EXPECT_NE(world->Instantiate(*t)->GetComponent<Probe>(), nullptr);
}

TEST_F(LifecycleTest, DestroyedTemplatesAndNullsAreIgnored) {
    Load(R"([{"name": "A"}])", R"("templates": {"T": {"name": "T", "components": [{"type": "Probe"}]}})");
    // Destroy and DestroyImmediate take objects as well as components, so the cast tells the
    // compiler which overload a bare null is meant for.
    world->Destroy(static_cast<Object*>(nullptr));
    world->DestroyImmediate(static_cast<Object*>(nullptr));
    world->Destroy(world->FindTemplate("T"));
    world->DestroyImmediate(world->FindTemplate("T"));
    Step();
    EXPECT_NE(world->FindTemplate("T"), nullptr);
    // An empty record shows that the template's Probe is never created as a live behaviour and
    // that the ignored requests ran no handler.
    EXPECT_EQ(Events(), Strings{});
}

}  // namespace
}  // namespace engine_test
