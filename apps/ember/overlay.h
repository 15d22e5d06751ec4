#pragma once
// The developer overlay: what a frame cost and what the scene holds, as lines of text that
// the renderer draws over everything (`ember play --overlay-key`, `ember run --shot-overlay`).
#include <cstddef>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace ember {

/// Figures measured outside the world; the rest comes from the world's own timings.
struct OverlayFigures {
    double frameMs = 0;    ///< wall time of the last whole frame (input, step, drawing)
    double drawMs = 0;     ///< drawing of the last frame drawn
    size_t particles = 0;  ///< the render side's living particles
    bool gles = false;     ///< drawn through OpenGL ES
};

/// The overlay's lines: frame time; physics, fire passes and drawing each on its own line
/// (from World::Timings, "-" while the world does not measure them); burning fire cells;
/// objects and particles.
std::vector<std::string> OverlayLines(engine::World& world, const OverlayFigures& figures);

}  // namespace ember
