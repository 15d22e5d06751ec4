/*
 * Runs a scene interactively: it checks the flags, builds the world and its window, then loops
 * over polling input, stepping, feeding sound, drawing and waiting for the next time slot. The
 * order of the set-up matters: the scene is loaded without being started, then the settings store
 * is attached and the window opened, and only then does start-up run. A failure during set-up
 * returns an exit status before the loop; leaving the loop leads through the quit handlers to the
 * teardown.
 */
#include "apps/ember/play.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "apps/ember/overlay.h"
#include "apps/ember/runner.h"
#include "apps/ember/shots.h"
#include "engine/ads/ads.h"
#include "engine/audio/audio.h"
#include "engine/scene/world.h"
#include "engine/engine.h"
#include "engine/input/input.h"
#include "engine/store/settings_store.h"
#include "engine/window/live_input.h"
#include "engine/window/window.h"

namespace ember {

namespace fs = std::filesystem;

struct PlayCommand {
    CLI::App* command = nullptr;
    std::string scene;
    std::string prefs;
    std::string screen = "1080x1920";
    uint64_t seed = 0;
    std::string bindings;
    std::string out = "out";
    std::string shotKey = "f12";
    std::string overlayKey = "f3";
    // 0 means not given: the height then follows from --screen.
    int windowHeight = 0;
    std::optional<uint64_t> frames;
};

std::shared_ptr<PlayCommand> AddPlayCommand(CLI::App& app) {
    auto c = std::make_shared<PlayCommand>();
    CLI::App* p = app.add_subcommand("play", "Play a scene in a window, in real time, with keyboard and mouse");
    c->command = p;
    p->add_option("scene", c->scene, "Scene file (JSON)")->required();
    p->add_option("--prefs", c->prefs, "Persistent settings store (default " + DefaultPrefsPath() + ")");
    p->add_option("--screen", c->screen, "Screen size WxH in pixels for input and UI (default 1080x1920)");
    p->add_option("--seed", c->seed, "Seed of the shared random generator (default 0)");
    p->add_option("--bindings", c->bindings,
                  "Input bindings (default data/input-bindings.json of the working folder or of the source tree)");
    p->add_option("--out", c->out, "Folder of the pictures the shot key takes (default out)");
    p->add_option("--shot-key", c->shotKey, "Key that saves DIR/shot-<frame>.png at the --screen size (default f12)");
    p->add_option("--overlay-key", c->overlayKey, "Key that shows and hides the developer overlay (default f3)");
    p->add_option("--window-height", c->windowHeight,
                  "Height of the window in pixels (default: the --screen height, at most 960)");
    p->add_option("--frames", c->frames, "Quit after N frames (default: when the window closes or the scene quits)");
    return c;
}

namespace {

// Tries the working folder before the source tree. When neither has the file it still returns the
// relative name, so that loading fails on a path the user can recognise.
std::string FindBindings(const std::string& given) {
    if (!given.empty()) return given;
    for (const fs::path& p : {fs::path("data/input-bindings.json"), fs::path(EMBER_SOURCE_DIR) / "data/input-bindings.json"})
        if (fs::exists(p)) return p.string();
    return "data/input-bindings.json";
}

/// Plays the world's sounds through the sound card: each frame, the mix of the time it added,
/// the same mix as `ember run --audio-out`.
class SoundCard {
public:
    void Feed(engine::window::Window& window, engine::World& world) {
        // The sample position is computed from total time and not by adding up frame lengths, so
        // rounding cannot build up into drift between sound and world.
        const auto until = int64_t(world.GetTime().unscaledTime * engine::AudioService::kMixRate);
        // With no sounds the position still advances; otherwise the first sound to start would be
        // preceded by a mix of the whole silent stretch. The max keeps the position from ever
        // moving backwards.
        if (until <= m_mixed || engine::Audio(world).Sounds().empty()) {
            m_mixed = std::max(m_mixed, until);
            return;
        }
        std::vector<float> mix;
        engine::Audio(world).MixBlock(m_mixed, until - m_mixed, mix);
        std::vector<int16_t> samples(mix.size());
        // Clamping comes before the conversion because a loud mix can exceed 1: 1.5 becomes 32767
        // instead of overflowing 16 bits.
        for (size_t i = 0; i < mix.size(); ++i)
            samples[i] = int16_t(std::clamp(mix[i], -1.f, 1.f) * 32767.f);
        window.QueueAudio(samples, engine::AudioService::kMixRate);
        m_mixed = until;
    }

private:
    // Samples up to here are queued or skipped; the next block begins at this position.
    int64_t m_mixed = 0;
};

}  // namespace

std::optional<int> RunPlayCommand(const PlayCommand& c) {
    if (!*c.command) return std::nullopt;
    int sw = 0, sh = 0;
    if (!ParseScreen(c.screen, sw, sh)) {
        std::cerr << "ember play: --screen: expected WIDTHxHEIGHT in pixels, e.g. 1080x1920\n";
        return kExitUsage;
    }
    if (c.windowHeight < 0 || c.windowHeight > 16384) {
        std::cerr << "ember play: --window-height: expected 1 to 16384 pixels\n";
        return kExitUsage;
    }
    // Checked up front, since a misspelt key would simply never match a pressed one in the loop.
    for (const std::string* key : {&c.shotKey, &c.overlayKey})
        if (!engine::InputBindings::IsPhysicalName(*key)) {
            std::cerr << "ember play: \"" << *key << "\" is not a key name (docs/input-bindings.md)\n";
            return kExitUsage;
        }
    std::string error;
    engine::window::LiveInput live;
    if (!live.LoadBindings(FindBindings(c.bindings), error)) {
        std::cerr << error << "\n";
        return kExitBadFile;
    }

    engine::TypeRegistry registry = MakeRegistry();
    engine::World world(registry, c.seed);
    engine::AddEngineServices(world);
    engine::Input(world).SetScreenSize(sw, sh);
    engine::Ads(world).SetNetwork(std::make_unique<engine::LocalAdNetwork>(engine::AdFill::None));
    world.GetLog().SetSink([](const engine::LogEntry& e) { std::fputs((engine::FormatLogLine(e) + "\n").c_str(), stderr); });
    // Start-up is put off until the store and the window exist, so a failure to open either
    // returns before the scene has started.
    if (!world.LoadSceneFile(c.scene, error, {.startUp = false})) {
        std::cerr << error << "\n";
        return kExitBadFile;
    }
    auto store = OpenPrefs(c.prefs, error);
    if (!store) {
        std::cerr << "ember play: " << error << "\n";
        return kExitFailure;
    }
    engine::SetStore(world, std::move(store));

    engine::window::WindowOptions wo;
    wo.height = c.windowHeight > 0 ? c.windowHeight : std::min(sh, 960);
    // Keeps the screen's proportions, rounded to the nearest pixel: 1080x1920 at height 960 gives
    // 540. The max guards against a width of 0 for very narrow screens.
    wo.width = std::max(1, int(double(sw) * double(wo.height) / double(sh) + 0.5));
    wo.title = "ember - " + world.SceneName();
    auto window = engine::window::Window::Open(wo, error);
    if (!window) {
        std::cerr << "ember play: " << error << "\n";
        return kExitFailure;
    }
    std::cerr << "ember play: " << window->Renderer().Description() << "\n";

    SoundCard sound;
    bool overlay = false;
    OverlayFigures figures;
    figures.gles = window->IsGles();
    using Clock = std::chrono::steady_clock;
    // The time at which the coming frame's slot ends; it moves on by dt per frame.
    auto next = Clock::now();
    world.StartUp();
    while (!world.QuitRequested()) {
        if (c.frames && world.GetTime().frameCount >= *c.frames) break;
        // Read anew each frame, so a scene can change its rate while playing; zero or a negative
        // value means 60.
        const int rate = world.GetTime().targetFrameRate > 0 ? world.GetTime().targetFrameRate : 60;
        const double dt = 1.0 / double(rate);
        const auto frameStart = Clock::now();

        engine::window::FrameInput in = window->Poll();
        // This does not leave the loop at once: the current frame is still stepped and drawn
        // before the condition is tested again.
        if (in.closed) world.Quit();
        int ww = 1, wh = 1;
        window->DrawableSize(ww, wh);
        // Maps window pixels to --screen pixels, so the scene sees the same coordinates at any
        // window size. In a 540x960 window for a 1080x1920 screen, 270, 480 becomes 540, 960. The
        // max avoids a division by zero when the drawable area is empty.
        const engine::Vec2 point{in.pointer.x * float(sw) / float(std::max(ww, 1)),
                                 in.pointer.y * float(sh) / float(std::max(wh, 1))};
        live.Feed(world, in, point);
        bool shot = false;
        for (const std::string& key : in.pressed) {
            if (key == c.overlayKey) {
                overlay = !overlay;
                // Switched before the step below, so that measuring is already on for the first
                // frame that shows the overlay.
                world.MeasureTimings(overlay);
            }
            if (key == c.shotKey) shot = true;
        }

        world.Step(dt);
        const auto t1 = Clock::now();
        window->Renderer().Update(world);
        sound.Feed(*window, world);
        // Taken after the step, so both the picture and the frame number in its name belong to the
        // new state. A failed picture is reported and play goes on.
        if (shot) {
            std::error_code ec;
            fs::create_directories(c.out, ec);
            const fs::path file = fs::path(c.out) / ("shot-" + std::to_string(world.GetTime().frameCount) + ".png");
            if (WriteShot(*window, world, sw, sh, file, error)) std::cerr << "ember play: wrote " << file.string() << "\n";
            else std::cerr << "ember play: " << error << "\n";
        }
        figures.particles = window->Renderer().Particles().ParticleCount();
        // frameMs and drawMs still hold the previous frame's values here, because this frame's are
        // known only after Present; the first frame shows zeros. An empty list takes the overlay
        // away.
        window->Renderer().SetOverlay(overlay ? OverlayLines(world, figures) : std::vector<std::string>{});
        window->Renderer().BindWindow();
        window->Renderer().Draw(world, ww, wh);
        window->Present();
        const auto t2 = Clock::now();

        auto msOf = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        // Counted from the end of the step, so it includes the renderer's update, the sound and
        // any picture taken as well as drawing and Present. Neither figure includes the wait
        // below.
        figures.drawMs = msOf(t2 - t1);
        figures.frameMs = msOf(t2 - frameStart);
        // Real time: wait for the frame's slot; a frame that ran late does not make the next short.
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
        const auto now = Clock::now();
        // At 60 frames per second a frame that took 10 ms sleeps about 6.7 ms. One that took 30 ms
        // resets the slot to now, so the lost time is dropped and not caught up by a burst of fast
        // frames.
        if (next > now) std::this_thread::sleep_until(next);
        else next = now;
    }
    // Quit handlers run before the teardown, while the world they work on still exists, and also
    // when --frames ended the loop.
    world.RunQuitHandlers();
    world.TearDown();
    return kExitOk;
}

}  // namespace ember
