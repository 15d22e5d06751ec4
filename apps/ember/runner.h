#pragma once
// The `ember` command line: run and validate scenes.
#include <memory>
#include <string>

#include "engine/scene/registry.h"
#include "engine/store/settings_store.h"

namespace ember {

/// The settings store's default file ($XDG_DATA_HOME/ember/prefs.sqlite, ...).
std::string DefaultPrefsPath();
/// "WIDTHxHEIGHT" in whole pixels, each side 1 to 999999.
bool ParseScreen(const std::string& text, int& width, int& height);
/// Every type the runs know: the engine's, the fire system's, the demo's and the game's.
engine::TypeRegistry MakeRegistry();
/// Opens --prefs (empty: the default file, its folder made if missing).
std::unique_ptr<engine::SettingsStore> OpenPrefs(const std::string& prefs, std::string& error);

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
