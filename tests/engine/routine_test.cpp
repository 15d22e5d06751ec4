// Routines: run at once to the first wait, resume in step 5, end with their owner.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/probe.h"

namespace engine_test {
namespace {

using engine::Routine;
using engine::RoutineRef;
using engine::WaitForFrame;
using engine::WaitForRoutine;
using engine::WaitForSeconds;
using Strings = std::vector<std::string>;
using Frames = std::vector<uint64_t>;

// Routines are free functions: the owner outlives every resume, so a plain pointer is safe.
Routine Frames3(Probe* self, std::string name) {
    // The name is taken by value because the coroutine keeps its parameters across waits; a
    // reference to the caller's temporary would dangle after the first one. Started in frame n, it
    // records "-0" in n, "-1" in n + 1, "-2" in n + 2 and "-end" in n + 3, provided that n's step
    // 5 is not still to come for it.
    self->Record(name + "-0");
    co_await WaitForFrame{};
    self->Record(name + "-1");
    co_await WaitForFrame{};
    self->Record(name + "-2");
    co_await WaitForFrame{};
    self->Record(name + "-end");
}

// The two events mark the frame in which the wait begins and the one in which it ends.
Routine Seconds(Probe* self, double s) {
    self->Record("wait");
    co_await WaitForSeconds{s};
    self->Record("resume");
}

// Has no end of its own, so it stops only from outside. It ticks once at the start and once per
// resume: after two frames there are two ticks.
Routine Forever(Probe* self) {
    for (;;) {
        self->Record("tick");
        co_await WaitForFrame{};
    }
}

Routine DestroysItsOwnerAtOnce(Probe* self) {
    co_await WaitForFrame{};
    self->Record("before");
    // From here on self must not be used, as its object is gone. The body is still running,
    // though, and goes on to the next wait, from which it must never come back.
    self->GetWorld().DestroyImmediate(&self->GetObject());
    co_await WaitForFrame{};
    self->Record("never");
}

Routine DestroysItsOwnerAtTheEndOfTheFrame(Probe* self) {
    co_await WaitForFrame{};
    self->Record("before");
    self->GetWorld().Destroy(&self->GetObject());
    self->Record("after");  // the owner lives until step 8
    co_await WaitForFrame{};
    self->Record("never");
}

Routine Awaits(Probe* self, RoutineRef other) {
    self->Record("waiting");
    // Whether this suspends at all depends on the ref: an unset one lets the body run straight on,
    // a finished one costs a frame.
    co_await WaitForRoutine{other};
    self->Record("done");
}

Routine Throws(Probe* self) {
    co_await WaitForFrame{};
    self->Record("throwing");
    // Thrown after a wait, so it leaves the body during a resume in step 5 and not inside the
    // StartRoutine call.
    throw std::runtime_error("routine failed on purpose");
}

Routine Immediate(Probe* self) {
    self->Record("immediate");
    // The co_return is what makes this function a coroutine, as it has no wait. It is over by the
    // time StartRoutine returns.
    co_return;
}

class RoutineTest : public WorldTest {
protected:
    // Start-up is done when this returns, but Start has not run: hooks set afterwards still catch
    // the Start of frame 1.
    void LoadOne() { Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])"); }
};

TEST_F(RoutineTest, RunsAtOnceToTheFirstWaitThenResumesInStepFiveOfTheNextFrame) {
    LoadOne();
    ProbeAt("/A")->onStart = [](Probe& self) { self.StartRoutine(Frames3(&self, "r")); };
    Step();
    // "r-0" comes directly after Start because the body runs inside the StartRoutine call. The
    // same frame's step 5 then leaves the routine alone; otherwise "r-1" would follow Update here
    // already.
    EXPECT_EQ(EventsIn(1), (Strings{"A:Start", "A:r-0", "A:Update", "A:LateUpdate", "A:OnGUI"}));
    Step();
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "A:Update", "A:r-1", "A:LateUpdate", "A:OnGUI"}));
    Step(2);
    EXPECT_EQ(FramesOf("A:r-2"), (Frames{3}));
    EXPECT_EQ(FramesOf("A:r-end"), (Frames{4}));
}

TEST_F(RoutineTest, StartedFromStepFiveOrLaterWaitsAFullFrame) {
    LoadOne();
    ProbeAt("/A")->onLateUpdate = [](Probe& self) {
        // LateUpdate runs in every frame, so without the check each one would start another
        // routine.
        if (self.GetTime().frameCount == 1) self.StartRoutine(Frames3(&self, "r"));
    };
    Step(3);
    EXPECT_EQ(FramesOf("A:r-0"), (Frames{1}));
    EXPECT_EQ(FramesOf("A:r-1"), (Frames{2}));
    EXPECT_EQ(FramesOf("A:r-2"), (Frames{3}));
}

TEST_F(RoutineTest, StartedDuringStartUp) {
    // The false holds back start-up until Boot, which leaves time to set the Awake hook.
    Load(R"([{"name": "A", "components": [{"type": "Probe"}]}])", "", false);
    ProbeAt("/A")->onAwake = [](Probe& self) { self.StartRoutine(Seconds(&self, 0.05)); };
    Boot();
    // Start-up counts as frame 0. The routine's first part falls between Awake and OnEnable
    // because it runs within the Awake hook.
    EXPECT_EQ(EventsIn(0), (Strings{"A:Awake", "A:wait", "A:OnEnable"}));
    Step(3);  // time 0 at the wait; 3/60 = 0.05 at the end of frame 3
    EXPECT_EQ(FramesOf("A:resume"), (Frames{3}));
}

struct SecondsCase {
    double seconds;
    // Frame n ends at time n/60. A wait of 0.1 begun at 1/60 is due at 7/60, so frame 7; one of
    // 0.02 is due at about 0.037, after frame 2 ends at 0.033, so frame 3.
    uint64_t frame;  ///< the resume frame of a wait begun in frame 1 (time 1/60)
};

class WaitForSecondsTest : public RoutineTest, public testing::WithParamInterface<SecondsCase> {};

TEST_P(WaitForSecondsTest, ResumesInTheFirstFrameAtWhoseEndTheTimeHasPassed) {
    LoadOne();
    const double s = GetParam().seconds;
    ProbeAt("/A")->onStart = [s](Probe& self) { self.StartRoutine(Seconds(&self, s)); };
    // Runs three frames past the expected one, so that a second resume would be caught as well as
    // a late one.
    Step(int(GetParam().frame) + 3);
    EXPECT_EQ(FramesOf("A:resume"), (Frames{GetParam().frame}));
    EXPECT_EQ(EventsIn(GetParam().frame, "resume").size(), 1u);
    // Resumed between Update and LateUpdate.
    const Strings f = EventsIn(GetParam().frame);
    // Gives an event's index in the frame, or the list's size if it is missing, so a missing
    // resume fails the second comparison.
    auto at = [&](const std::string& e) { return std::find(f.begin(), f.end(), e) - f.begin(); };
    EXPECT_LT(at("A:Update"), at("A:resume"));
    EXPECT_LT(at("A:resume"), at("A:LateUpdate"));
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitForSecondsTest,
                         testing::Values(SecondsCase{0, 2},           // never the same frame
                                         SecondsCase{-1, 2},          // nor for a negative wait
                                         SecondsCase{1.0 / 120, 2},   // less than a frame
                                         SecondsCase{1.0 / 60, 2},    // exactly one frame
                                         SecondsCase{0.02, 3},        // a little more than one
                                         SecondsCase{0.1, 7},         // six frames of 1/60
                                         SecondsCase{1.0, 61}));

TEST_F(RoutineTest, TimeScaleStretchesWaitsForSeconds) {
    LoadOne();
    // Set before the first step, so frame 1 is scaled too and the wait begins at time 1/120.
    world->GetTime().timeScale = 0.5f;
    ProbeAt("/A")->onStart = [](Probe& self) { self.StartRoutine(Seconds(&self, 0.1)); };
    Step(20);
    EXPECT_EQ(FramesOf("A:resume"), (Frames{13}));  // 12 frames of 1/120 after frame 1
}

TEST_F(RoutineTest, TimeScaleZeroHoldsWaitsForSecondsButNotForFrames) {
    LoadOne();
    world->GetTime().timeScale = 0;
    ProbeAt("/A")->onStart = [](Probe& self) {
        self.StartRoutine(Seconds(&self, 0.01));
        self.StartRoutine(Frames3(&self, "f"));
    };
    // Time stands still for ten frames, yet the routine that counts frames ends in frame 4 as
    // usual.
    Step(10);
    EXPECT_EQ(Count("A:resume"), 0);
    EXPECT_EQ(FramesOf("A:f-end"), (Frames{4}));
    world->GetTime().timeScale = 1;
    Step();
    // Frame 11 is the first to add time. Its 1/60 is more than the 0.01 asked for, so one frame is
    // enough.
    EXPECT_EQ(FramesOf("A:resume"), (Frames{11}));
}

TEST_F(RoutineTest, TimeScaleChangedDuringTheWait) {
    LoadOne();
    ProbeAt("/A")->onStart = [](Probe& self) { self.StartRoutine(Seconds(&self, 0.1)); };
    Step(3);  // 2/60 of the wait passed
    // The wait follows scaled time as it passes. A resume frame worked out once at the start would
    // ignore this change and come in frame 7.
    world->GetTime().timeScale = 2;
    Step(10);
    // 4/60 more are needed: two frames of 2/60.
    EXPECT_EQ(FramesOf("A:resume"), (Frames{5}));
}

TEST_F(RoutineTest, ResumedInTheOrderTheyWereStarted) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    ProbeAt("/B")->onStart = [](Probe& self) { self.StartRoutine(Frames3(&self, "b")); };
    ProbeAt("/A")->onUpdate = [](Probe& self) {
        // The counter already includes the current update when the hook runs: "a-1" in frame 2
        // shows that the start was in frame 1.
        if (self.m_updates == 1) self.StartRoutine(Frames3(&self, "a"));  // after B's, in step 4
    };
    Step(2);
    // Everywhere else in the frame A comes before B. Only the routines are turned round, which
    // shows that they follow the order of their starts and not that of their owners.
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "B:FixedUpdate", "A:Update", "B:Update", "B:b-1", "A:a-1",
                                    "A:LateUpdate", "B:LateUpdate", "A:OnGUI", "B:OnGUI"}));
}

TEST_F(RoutineTest, RoutineStartedByARoutineRunsAtOnceAndResumesNextFrame) {
    LoadOne();
    ProbeAt("/A")->onStart = [](Probe& self) {
        // A function can't be defined inside another, but a local struct can have a static one.
        // Unlike a capturing lambda it has no closure that could be gone when the coroutine
        // resumes.
        struct Local {
            static Routine Outer(Probe* p) {
                co_await WaitForFrame{};
                p->Record("outer");
                // Starts a routine while step 5 is going through the routines. The new one runs to
                // its first wait at once but must not be picked up again by the same pass:
                // "inner-1" belongs to frame 3.
                p->StartRoutine(Frames3(p, "inner"));
                co_await WaitForFrame{};
                p->Record("outer-end");
            }
        };
        self.StartRoutine(Local::Outer(&self));
    };
    Step(4);
    EXPECT_EQ(EventsIn(2, "outer"), (Strings{"A:outer"}));
    EXPECT_EQ(FramesOf("A:inner-0"), (Frames{2}));
    EXPECT_EQ(FramesOf("A:inner-1"), (Frames{3}));
    EXPECT_EQ(FramesOf("A:outer-end"), (Frames{3}));
}

TEST_F(RoutineTest, WaitForRoutineResumesWhenTheOtherEnds) {
    LoadOne();
    // The hook captures these by reference, so they must live until the Start of frame 1 has run;
    // out here they can also be checked between steps.
    RoutineRef other, waiter;
    ProbeAt("/A")->onStart = [&](Probe& self) {
        other = self.StartRoutine(Frames3(&self, "o"));
        waiter = self.StartRoutine(Awaits(&self, other));
    };
    Step(2);
    EXPECT_TRUE(world->IsRoutineRunning(other));
    EXPECT_TRUE(world->IsRoutineRunning(waiter));
    Step(3);
    EXPECT_EQ(FramesOf("A:o-end"), (Frames{4}));
    // Works within one step because the waiter was started second: when its turn comes, the other
    // has already ended.
    EXPECT_EQ(FramesOf("A:done"), (Frames{4}));  // later in the same step 5
    const Strings f4 = EventsIn(4);
    EXPECT_LT(std::find(f4.begin(), f4.end(), "A:o-end"), std::find(f4.begin(), f4.end(), "A:done"));
    EXPECT_FALSE(world->IsRoutineRunning(other));
    EXPECT_FALSE(world->IsRoutineRunning(waiter));
}

TEST_F(RoutineTest, WaitForAStoppedOrFinishedRoutine) {
    LoadOne();
    RoutineRef forever, finished;
    ProbeAt("/A")->onStart = [&](Probe& self) {
        forever = self.StartRoutine(Forever(&self));
        finished = self.StartRoutine(Immediate(&self));
        self.StartRoutine(Awaits(&self, finished));      // already over: resumes next frame
        self.StartRoutine(Awaits(&self, RoutineRef{}));  // nothing to wait for: goes on at once
    };
    Step();
    EXPECT_FALSE(world->IsRoutineRunning(finished));
    // The first "waiting" waits for the finished routine and stays suspended. The second has the
    // unset ref, so the "done" right behind it is its own; the other's "done" follows in frame 2.
    EXPECT_EQ(EventsIn(1), (Strings{"A:Start", "A:tick", "A:immediate", "A:waiting", "A:waiting", "A:done",
                                    "A:Update", "A:LateUpdate", "A:OnGUI"}));
    Step();
    EXPECT_EQ(FramesOf("A:done"), (Frames{1, 2}));
    ProbeAt("/A")->StartRoutine(Awaits(ProbeAt("/A"), forever));
    Step(2);
    EXPECT_EQ(Count("A:done"), 2);
    // A stop counts as an end for whoever is waiting. The waiter begun after frame 2 is held
    // through frames 3 and 4 and goes on in frame 5, the first step after the stop.
    ProbeAt("/A")->StopRoutine(forever);
    EXPECT_FALSE(world->IsRoutineRunning(forever));
    const int ticks = Count("A:tick");
    Step();
    EXPECT_EQ(Count("A:tick"), ticks);
    EXPECT_EQ(FramesOf("A:done"), (Frames{1, 2, 5}));
}

TEST_F(RoutineTest, StopAllRoutines) {
    LoadOne();
    ProbeAt("/A")->onStart = [](Probe& self) {
        self.StartRoutine(Forever(&self));
        self.StartRoutine(Frames3(&self, "r"));
    };
    Step(2);
    ProbeAt("/A")->StopAllRoutines();
    Step(3);
    // Both routines had run in frames 1 and 2, which gives two ticks and the events "r-0" and
    // "r-1". Nothing may be added in the three frames that follow.
    EXPECT_EQ(Count("A:tick"), 2);
    EXPECT_EQ(Count("A:r-1"), 1);
    EXPECT_EQ(Count("A:r-2"), 0);
}

TEST_F(RoutineTest, RoutinesEndWhenTheirOwnerIsDestroyedAtOnce) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    RoutineRef r;
    ProbeAt("/A")->onStart = [&](Probe& self) { r = self.StartRoutine(Forever(&self)); };
    Step(2);
    world->DestroyImmediate(Obj("/A"));
    // Asked before any further step: the routine ends within DestroyImmediate and not at the next
    // step 5.
    EXPECT_FALSE(world->IsRoutineRunning(r));
    Step(3);
    EXPECT_EQ(Count("A:tick"), 2);
}

TEST_F(RoutineTest, RoutinesEndWhenTheirOwnerComponentIsDestroyed) {
    LoadOne();
    ProbeAt("/A")->onStart = [](Probe& self) { self.StartRoutine(Forever(&self)); };
    Step(2);
    // Destroys the component alone and leaves its object, so a routine is tied to the component
    // that started it.
    world->Destroy(ProbeAt("/A"));
    Step();  // still resumed in step 5, destroyed in step 8
    EXPECT_EQ(FramesOf("A:tick"), (Frames{1, 2, 3}));
    Step(3);
    EXPECT_EQ(Count("A:tick"), 3);
}

TEST_F(RoutineTest, RoutinesEndWhenAnEarlierRoutineDestroysTheirOwner) {
    Load(R"([
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ])");
    ProbeAt("/A")->onStart = [](Probe& self) {
        struct Local {
            static Routine Killer(Probe* p) {
                co_await WaitForFrame{};
                // A starts first, so this routine is resumed first in frame 2 and B's would be
                // next in the same step 5. The pass has to notice that an entry it hasn't reached
                // yet is gone; otherwise B would tick in frame 2.
                p->GetWorld().DestroyImmediate(p->GetWorld().FindByPath("/B"));
            }
        };
        self.StartRoutine(Local::Killer(&self));
    };
    ProbeAt("/B")->onStart = [](Probe& self) { self.StartRoutine(Forever(&self)); };
    Step(4);
    EXPECT_EQ(FramesOf("B:tick"), (Frames{1}));
}

TEST_F(RoutineTest, OwnerDestroyingItselfAtOnceFromItsRoutine) {
    LoadOne();
    RoutineRef r;
    ProbeAt("/A")->onStart = [&](Probe& self) { r = self.StartRoutine(DestroysItsOwnerAtOnce(&self)); };
    Step(2);
    // OnDisable and OnDestroy run inside the DestroyImmediate call, in the middle of step 5. The
    // frame goes on without A, so it has no LateUpdate and no OnGUI.
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "A:Update", "A:before", "A:OnDisable", "A:OnDestroy"}));
    EXPECT_EQ(Obj("/A"), nullptr);
    EXPECT_FALSE(world->IsRoutineRunning(r));
    Step(3);
    EXPECT_EQ(Count("A:never"), 0);
}

TEST_F(RoutineTest, OwnerDestroyingItselfAtTheEndOfTheFrameFromItsRoutine) {
    LoadOne();
    RoutineRef r;
    ProbeAt("/A")->onStart = [&](Probe& self) { r = self.StartRoutine(DestroysItsOwnerAtTheEndOfTheFrame(&self)); };
    Step(2);
    // In contrast to destroying at once, the frame is completed: the body runs on to its wait, A
    // still gets LateUpdate and OnGUI, and OnDisable and OnDestroy come last.
    EXPECT_EQ(EventsIn(2), (Strings{"A:FixedUpdate", "A:Update", "A:before", "A:after", "A:LateUpdate", "A:OnGUI",
                                    "A:OnDisable", "A:OnDestroy"}));
    EXPECT_FALSE(world->IsRoutineRunning(r));
    Step(3);
    EXPECT_EQ(Count("A:never"), 0);
}

TEST_F(RoutineTest, OwnerDestroyedFromItsOwnRoutineBeforeTheFirstWait) {
    LoadOne();
    ProbeAt("/A")->onStart = [](Probe& self) {
        struct Local {
            static Routine Now(Probe* p) {
                // Runs inside StartRoutine, which itself runs inside A's Start, so the owner goes
                // away under both calls. StartRoutine must still return, with a ref that is not
                // running.
                p->GetWorld().DestroyImmediate(&p->GetObject());
                co_await WaitForFrame{};
                p->Record("never");
            }
        };
        RoutineRef r = self.StartRoutine(Local::Now(&self));
        EXPECT_FALSE(self.GetWorld().IsRoutineRunning(r));
    };
    Step(3);
    EXPECT_EQ(Count("A:never"), 0);
    EXPECT_EQ(Obj("/A"), nullptr);
}

TEST_F(RoutineTest, StartOnADestroyedComponentDoesNothing) {
    LoadOne();
    Probe* p = ProbeAt("/A");
    p->onDestroy = [](Probe& self) {
        RoutineRef r = self.StartRoutine(Forever(&self));
        // Accepts either an unset ref or one whose routine is already over; what may not happen is
        // that it stays alive on a component being destroyed.
        EXPECT_FALSE(r.IsSet() && self.GetWorld().IsRoutineRunning(r));
    };
    world->DestroyImmediate(p);
    Step(3);
    // Leaves open whether the body got as far as its first wait: one tick is accepted, but a
    // second would mean that it was resumed.
    EXPECT_LE(Count("A:tick"), 1);
}

TEST_F(RoutineTest, ExceptionInARoutineIsLoggedAndTheRunGoesOn) {
    LoadOne();
    RoutineRef r;
    ProbeAt("/A")->onStart = [&](Probe& self) { r = self.StartRoutine(Throws(&self)); };
    Step(3);
    ExpectError("routine failed on purpose");
    EXPECT_EQ(FramesOf("A:throwing"), (Frames{2}));
    EXPECT_EQ(world->GetLog().Entries().back().frame, 3u);
    EXPECT_FALSE(world->IsRoutineRunning(r));
    // Update comes before step 5, so the one in frame 3 is the first after the throw in frame 2.
    // Three updates show that neither the world nor the owner was stopped by it.
    EXPECT_EQ(Count("A:Update"), 3);
}

}  // namespace
}  // namespace engine_test
