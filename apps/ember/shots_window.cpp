// The shots of `ember run`, drawn offscreen by the window layer.
#include "apps/ember/shots.h"

#include <chrono>

#include "apps/ember/overlay.h"
#include "engine/scene/world.h"
#include "engine/window/window.h"

namespace ember {

namespace fs = std::filesystem;

RunShots::RunShots() = default;
RunShots::~RunShots() = default;

// Leaves m_window null when no shots are wanted, and the methods called during the run take that
// as their sign to do nothing.
bool RunShots::Open(int width, int height, std::string& error) {
    if (!Wanted()) return true;
    m_width = width;
    m_height = height;
    std::error_code ec;
    fs::create_directories(m_outDir, ec);
    if (ec || !fs::is_directory(m_outDir)) {
        error = "cannot create output folder " + m_outDir.string();
        return false;
    }
    engine::window::WindowOptions o;
    o.width = width;
    o.height = height;
    o.offscreen = true;
    m_window = engine::window::Window::Open(o, error);
    if (!m_window) {
        error = "--shots-at: " + error;
        return false;
    }
    // Set once, before the first shot. Without --shot-view no override is set.
    if (m_view) m_window->Renderer().SetViewOverride(engine::gl::Renderer::View{m_view->position, m_view->eulerDegrees, m_view->fieldOfView});
    return true;
}

// The offscreen target must be bound before drawing, and the pixels are read back before the PNG
// is written. Any failure leaves its reason in error.
bool WriteShot(engine::window::Window& window, engine::World& world, int width, int height, const fs::path& path,
               std::string& error) {
    engine::gl::Renderer& r = window.Renderer();
    if (!r.BindOffscreen(width, height, error)) return false;
    r.Draw(world, width, height);
    std::vector<uint8_t> rgba;
    r.ReadPixels(width, height, rgba);
    return engine::window::WritePng(path.string(), width, height, rgba, error);
}

namespace {
// Counts from an arbitrary origin, so only differences between two calls mean anything.
double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Needs an open window, which the callers check. The overlay has to be set before the picture is
// drawn, so its draw time is that of the previous shot, and 0 on the first.
bool RunShots::Shoot(engine::World& world, const std::string& label, std::string& error) {
    engine::gl::Renderer& r = m_window->Renderer();
    if (m_overlay) {
        OverlayFigures f{m_frameMs, m_drawMs, r.Particles().ParticleCount(), m_window->IsGles()};
        r.SetOverlay(OverlayLines(world, f));
    }
    const double start = NowMs();
    const bool ok = WriteShot(*m_window, world, m_width, m_height, m_outDir / ("shot-" + label + ".png"), error);
    // The measured span covers reading the pixels back and writing the PNG as well as drawing.
    m_drawMs = NowMs() - start;
    return ok;
}

// Timings are switched on only for the overlay, which shows them. The clock is read here so that
// the first frame has a starting point.
bool RunShots::AtStart(engine::World& world, std::string& error) {
    if (!m_window) return true;
    if (m_overlay) world.MeasureTimings(true);
    m_lastFrame = NowMs();
    return !m_points.start || Shoot(world, "start", error);
}

bool RunShots::AfterFrame(engine::World& world, std::string& error) {
    if (!m_window) return true;
    const double now = NowMs();
    // Wall time between two calls, so it includes whatever the run did in between, such as writing
    // dumps or the previous shot.
    m_frameMs = now - m_lastFrame;
    m_lastFrame = now;
    // Runs on frames without a shot too; otherwise the particles would stand still between the
    // listed frames.
    m_window->Renderer().Update(world);
    const uint64_t frame = world.GetTime().frameCount;
    return !m_points.frames.count(frame) || Shoot(world, std::to_string(frame), error);
}

// True when there is nothing to do, so only a shot that was tried and failed stops the run.
bool RunShots::AtEnd(engine::World& world, std::string& error) {
    return !m_window || !m_points.end || Shoot(world, "end", error);
}

bool RunShots::AtQuit(engine::World& world, std::string& error) {
    return !m_window || !m_points.quit || Shoot(world, "quit", error);
}

}  // namespace ember
