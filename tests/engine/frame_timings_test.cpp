// Frame timings: measured only when asked for, each part taking only its own time, started
// afresh every frame.
#include <chrono>
#include <thread>

#include "engine/core/frame_timings.h"
#include "engine/probe.h"

namespace engine_test {
namespace {

using engine::FrameTimings;
using namespace std::chrono_literals;

TEST(TimedSectionTest, AddsToItsOwnPartOnlyAndNothingWithoutTimings) {
    FrameTimings t;
    { engine::TimedSection s(&t, FrameTimings::kFirePass); std::this_thread::sleep_for(2ms); }
    EXPECT_GE(t.ms[FrameTimings::kFirePass], 2.0);
    EXPECT_EQ(t.ms[FrameTimings::kStep], 0.0);
    EXPECT_EQ(t.ms[FrameTimings::kPhysics], 0.0);
    { engine::TimedSection s(&t, FrameTimings::kFirePass); }
    EXPECT_GE(t.ms[FrameTimings::kFirePass], 2.0);  // sections of one frame add up
    { engine::TimedSection none(nullptr, FrameTimings::kStep); }
}

class WorldTimingsTest : public WorldTest {};

TEST_F(WorldTimingsTest, MeasuredOnlyWhenAskedAndPerFrame) {
    Load(R"([{"name": "P", "components": [{"type": "Probe"}]}])");
    Probe* p = ProbeAt("/P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(world->Timings(), nullptr);
    Step();
    EXPECT_EQ(world->Timings(), nullptr);

    world->MeasureTimings(true);
    ASSERT_NE(world->Timings(), nullptr);
    // A slow fixed tick shows in the physics part and in the step; a slow frame tick only in
    // the step.
    p->onFixedUpdate = [](Probe&) { std::this_thread::sleep_for(50ms); };
    Step(1, 0.02);
    const FrameTimings first = *world->Timings();
    EXPECT_GE(first.ms[FrameTimings::kPhysics], 50.0);
    EXPECT_GE(first.ms[FrameTimings::kStep], first.ms[FrameTimings::kPhysics]);
    EXPECT_EQ(first.ms[FrameTimings::kFirePass], 0.0);

    p->onFixedUpdate = nullptr;
    p->onUpdate = [](Probe&) { std::this_thread::sleep_for(3ms); };
    Step(1, 0.02);
    const FrameTimings second = *world->Timings();
    EXPECT_LT(second.ms[FrameTimings::kPhysics], 50.0);  // the last frame's, not a sum
    EXPECT_GE(second.ms[FrameTimings::kStep], 3.0);

    world->MeasureTimings(false);
    EXPECT_EQ(world->Timings(), nullptr);
}

}  // namespace
}  // namespace engine_test
