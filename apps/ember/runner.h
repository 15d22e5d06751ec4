#pragma once
// The `ember` command line: run and validate scenes.
namespace ember {

/// Runs the command line; returns the process exit status (0 success, 1 other failure,
/// 2 bad command line, 3 invalid, missing or unreadable scene or input file).
int Main(int argc, char** argv);

}  // namespace ember
