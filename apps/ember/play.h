#pragma once
// `ember play SCENE.json`: the scene in a window, in real time, with the frame order of
// `ember run`, fed by the keyboard and mouse through the input bindings.
#include <memory>
#include <optional>

namespace CLI {
class App;
}

namespace ember {

struct PlayCommand;

/// Adds the `play` subcommand with its flags.
std::shared_ptr<PlayCommand> AddPlayCommand(CLI::App& app);
/// Runs it when it was given; nullopt otherwise.
std::optional<int> RunPlayCommand(const PlayCommand& command);

}  // namespace ember
