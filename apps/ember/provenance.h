#pragma once
// What every run records about itself: ember's version, the command line, the scene's hash.
#include <cstdint>
#include <string>

#include "analysis/report.h"

namespace engine {
class World;
}

namespace ember {

inline constexpr const char* kEmberVersion = "0.15.0";

/// "ember 0.15.0 (GDAL 3.6.2)", for --version.
std::string VersionText();

/// The process's command line, set once by Main; arguments with blanks or quotes are quoted
/// for a POSIX shell.
void SetCommandLine(int argc, char** argv);
const std::string& CommandLine();

/// FNV-1a of a file's bytes as 16 hex digits; empty when it cannot be read.
std::string FileHash(const std::string& path);

/// The provenance of a run of this process.
analysis::Provenance MakeProvenance(const std::string& scene, uint64_t seed, double dt);

/// Prints the scene's hints (analysis/scene_hints.h) on standard error, one
/// "hint: SCENE: TEXT" line each.
void PrintSceneHints(const engine::World& world, const std::string& scene);

}  // namespace ember
