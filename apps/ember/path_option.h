#pragma once
// A command-line check shared by every subcommand's file and folder options.
#include <CLI/CLI.hpp>
#include <string>

namespace ember {

/// Refuses an empty file or folder name: `--prefs ""` must not fall back to the default
/// store, nor `--input ""` to no input at all.
inline CLI::Validator NonEmptyPath() {
    return CLI::Validator(
        [](std::string& s) { return s.empty() ? std::string("expected a file or folder name, got an empty string") : std::string(); },
        "PATH", "non-empty path");
}

}  // namespace ember
