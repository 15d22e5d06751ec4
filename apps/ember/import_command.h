#pragma once
// `ember import`: a scene from an elevation raster, a fuel raster and a fuel table
// (docs/import.md).
#include <memory>
#include <optional>

namespace CLI {
class App;
}

namespace ember {

struct ImportCommand;
/// Adds `ember import` with its flags.
std::shared_ptr<ImportCommand> AddImportCommand(CLI::App& app);
/// Runs it when it was chosen and returns its exit status; nothing otherwise.
std::optional<int> RunImportCommand(const ImportCommand& command);

}  // namespace ember
