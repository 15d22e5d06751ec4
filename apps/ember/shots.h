#pragma once
// Screenshots of `ember run`: --shots-at LIST renders those points of the run offscreen (no
// screen needed) to DIR/shot-<point>.png at the --screen size. Rendering only reads the
// world, so a run's dumps are the same with or without shots.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "apps/ember/analysis_hooks.h"
#include "engine/core/math.h"

namespace CLI {
class App;
}
namespace engine {
class World;
namespace window {
class Window;
}
}  // namespace engine

namespace ember {

struct ShotOptions {
    std::optional<std::string> shotsAt;   ///< --shots-at LIST
    std::optional<std::string> shotView;  ///< --shot-view X,Y,Z,RX,RY[,FOV]
    bool overlay = false;                 ///< --shot-overlay
};

/// Adds --shots-at and --shot-view to `ember run`.
void AddShotOptions(CLI::App& run, ShotOptions& options);

/// A place to take shots from instead of the scene's main camera.
struct ShotView {
    engine::Vec3 position;
    engine::Vec3 eulerDegrees;
    float fieldOfView = 60;
};
/// Parses --shot-view's X,Y,Z,RX,RY[,FOV]; false with the cause in error.
bool ParseShotView(const std::string& text, ShotView& view, std::string& error);

/// The shots of one run. Without the window layer (EMBER_WINDOW off) asking for shots is a
/// run failure that says so.
class RunShots {
public:
    RunShots();
    ~RunShots();
    /// Checks the list (a fault is a command-line error).
    bool Configure(const ShotOptions& options, const std::filesystem::path& outDir, std::string& error);
    bool Wanted() const { return m_points.Any(); }
    /// Opens the offscreen surface at the screen size (a failure is a run failure, status 1).
    bool Open(int width, int height, std::string& error);
    bool AtStart(engine::World& world, std::string& error);
    /// After each frame: the particles move on; a listed frame is drawn and written.
    bool AfterFrame(engine::World& world, std::string& error);
    bool AtEnd(engine::World& world, std::string& error);
    bool AtQuit(engine::World& world, std::string& error);

private:
    bool Shoot(engine::World& world, const std::string& label, std::string& error);

    RunPoints m_points;
    std::optional<ShotView> m_view;
    bool m_overlay = false;
    double m_drawMs = 0;     ///< the last shot's drawing, for the overlay
    double m_lastFrame = 0;  ///< steady-clock milliseconds at the end of the last frame
    double m_frameMs = 0;
    std::filesystem::path m_outDir;
    int m_width = 0, m_height = 0;
    std::shared_ptr<engine::window::Window> m_window;  // shared: its deleter is fixed where it is made, so builds without the window layer need no definition
};

/// Draws the world offscreen at width x height and writes the picture to path.
bool WriteShot(engine::window::Window& window, engine::World& world, int width, int height,
               const std::filesystem::path& path, std::string& error);

}  // namespace ember
