#pragma once
// Where a frame's wall-clock time goes, for the developer overlay and benchmarks. A world
// measures only while someone asked it to (World::MeasureTimings): a run that did not ask reads
// no clock, and nothing measured here reaches a dump, a log or the simulation.
#include <chrono>

namespace engine {

struct FrameTimings {
    enum Part { kStep, kPhysics, kFirePass, kPartCount };
    /// Milliseconds of the last frame, by part: the whole World::Step, its fixed steps
    /// (FixedUpdate ticks, the physics simulation and its contact handlers), and the fire
    /// grids' propagation passes.
    double ms[kPartCount] = {};

    void Reset() {
        for (double& v : ms) v = 0;
    }
};

/// Adds the time from its making to its end to one part; does nothing without timings.
class TimedSection {
public:
    using Clock = std::chrono::steady_clock;
    TimedSection(FrameTimings* timings, FrameTimings::Part part) : m_timings(timings), m_part(part) {
        if (m_timings) m_start = Clock::now();
    }
    ~TimedSection() {
        if (m_timings) m_timings->ms[m_part] += std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
    }
    TimedSection(const TimedSection&) = delete;
    TimedSection& operator=(const TimedSection&) = delete;

private:
    FrameTimings* m_timings;
    FrameTimings::Part m_part;
    Clock::time_point m_start{};
};

}  // namespace engine
