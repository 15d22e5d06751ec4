#pragma once
// The `ember` command line: run and validate scenes.
#include "engine/scene/registry.h"

namespace ember {

/// Every type a scene may name: the engine's, the fire system's, the demo's and the game's.
engine::TypeRegistry MakeRegistry();

/// Runs the command line; returns the process exit status (0 success, 1 other failure,
/// 2 bad command line, 3 invalid, missing or unreadable scene or input file).
int Main(int argc, char** argv);

/// Exit statuses of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;    ///< anything else
inline constexpr int kExitUsage = 2;      ///< bad command line
inline constexpr int kExitBadFile = 3;    ///< invalid, missing or unreadable input file

/// Whether --dt lies in the range a frame may last (engine/core/budgets.h).
bool FrameSecondsInRange(double dt);
/// What --dt must be, for the message of a value out of range.
inline constexpr const char* kFrameSecondsRule = "--dt: expected a number of seconds from 0.0001 to 10";

}  // namespace ember
