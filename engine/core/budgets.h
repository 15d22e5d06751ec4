#pragma once
// The engine's run-time budgets (docs/limits.md, "Run-time budgets"): what one frame, one
// clone and one world may cost at most, so that a scene that passes validation can still
// neither hang a run nor take all memory. A run that reaches a budget logs it once and goes on.
#include <cstddef>

namespace engine {

/// Seconds a frame may last (the runner's --dt), the same range a scene's fixedTimestep has.
constexpr double kMinFrameSeconds = 0.0001;
constexpr double kMaxFrameSeconds = 10;
/// Seconds one physics step may last: the bounds of a scene's fixedTimestep.
constexpr float kMinFixedStepSeconds = 0.0001f;
constexpr float kMaxFixedStepSeconds = 10.f;
/// Fixed physics steps in one frame; time beyond them is dropped. A frame of 10 s at the
/// default step of 0.02 s needs 500.
constexpr int kMaxPhysicsStepsPerFrame = 1000;
/// How deep a template may be cloned inside clones of itself (a clone whose behaviours clone
/// their own template again, and so on).
constexpr int kMaxCloneNesting = 4;
/// Objects and components alive in one world (each takes a handle slot). A fire cell is one
/// of each and costs about 400 bytes, so the budget stands for about 850 MB of cells: twice
/// the million cells of a 1000 x 1000 grid.
constexpr size_t kMaxLiveObjectsAndComponents = size_t(1) << 22;

}  // namespace engine
