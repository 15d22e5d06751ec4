#pragma once
// Hints for scene authors: the ways a fire scene loads cleanly and still cannot burn as its
// author meant, each with the reason and the fix. Printed by the command line beside the log,
// never into it, so dumps do not change.
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace analysis {

/// Looks at a loaded world (started up or not) and returns one line per problem found, in scene
/// order; none for scenes without a FireManager.
std::vector<std::string> FireSceneHints(const engine::World& world);

}  // namespace analysis
