#pragma once
// The `ember ensemble` and `ember merge` subcommands: burn-probability ensembles on threads,
// MPI ranks and shards (docs/ensemble.md).
#include <memory>
#include <optional>

#include "engine/scene/registry.h"

namespace CLI {
class App;
}

namespace ember {

struct EnsembleCommands;

/// Adds the `ensemble` and `merge` subcommands with their flags to the command line.
std::shared_ptr<EnsembleCommands> AddEnsembleCommands(CLI::App& app);

/// After parsing: runs `ensemble` or `merge` if one was chosen and returns its exit status;
/// nothing otherwise.
std::optional<int> RunEnsembleCommands(const EnsembleCommands& commands, engine::TypeRegistry (*makeRegistry)());

}  // namespace ember
