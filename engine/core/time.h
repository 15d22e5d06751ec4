#pragma once
// Frame time of a world. Time is the double sum of frame times; what behaviours see as the
// frame time is the 32-bit float of dt times the time scale.
#include <cstdint>

namespace engine {

struct Time {
    double time = 0;                 ///< scaled seconds since start-up
    double unscaledTime = 0;         ///< unscaled seconds since start-up
    float deltaTime = 0;             ///< scaled seconds of this frame (float of dt * timeScale)
    float unscaledDeltaTime = 0;     ///< unscaled seconds of this frame
    float timeScale = 1;             ///< factor from unscaled to scaled time
    float fixedDeltaTime = 0.02f;    ///< seconds of one physics step
    uint64_t frameCount = 0;         ///< frames begun; 0 during start-up
    int targetFrameRate = -1;        ///< stored for the platform; the headless runner does not sleep
    bool inFixedStep = false;        ///< true while physics ticks run
};

/// Tolerance for "the time reached S" tests: sums of frame times drift by a few ulps.
constexpr double kTimeEpsilon = 1e-9;

}  // namespace engine
