#include "apps/ember/shots.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>


namespace ember {

namespace fs = std::filesystem;

void AddShotOptions(CLI::App& run, ShotOptions& o) {
    run.add_option("--shots-at", o.shotsAt,
                   "Render these points offscreen to DIR/shot-<point>.png at the --screen size (same list as "
                   "--dump-at) (default none)");
    run.add_option("--shot-view", o.shotView,
                   "Take the shots from X,Y,Z turned by Euler angles RX,RY (degrees), optionally with a vertical "
                   "field of view FOV, instead of the scene's main camera (default: the main camera)");
    run.add_flag("--shot-overlay", o.overlay,
                 "Draw the developer overlay (frame, physics, fire-pass and draw times, burning cells, objects) "
                 "over the shots");
}

// Five or six comma-separated numbers are accepted, so "0,10,-20,30,0" works. The view is written
// only once the whole text has passed, and with five numbers its field of view is left as it was.
bool ParseShotView(const std::string& text, ShotView& view, std::string& error) {
    std::vector<float> v;
    size_t pos = 0;
    // The bound is inclusive so that a trailing comma gives one more, empty item, which is then
    // rejected.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        float f = std::strtof(item.c_str(), &end);
        // The end pointer catches leftovers such as "3m", and isfinite catches the "inf" and "nan"
        // that strtof accepts. A size of 6 here means a seventh number.
        if (item.empty() || end != item.c_str() + item.size() || !std::isfinite(f) || v.size() == 6) {
            error = "--shot-view: expected X,Y,Z,RX,RY or X,Y,Z,RX,RY,FOV as numbers, got \"" + text + "\"";
            return false;
        }
        v.push_back(f);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (v.size() < 5 || (v.size() == 6 && !(v[5] > 1 && v[5] < 179))) {
        error = "--shot-view: expected X,Y,Z,RX,RY or X,Y,Z,RX,RY,FOV (FOV between 1 and 179 degrees), got \"" + text + "\"";
        return false;
    }
    view.position = {v[0], v[1], v[2]};
    view.eulerDegrees = {v[3], v[4], 0};
    if (v.size() == 6) view.fieldOfView = v[5];
    return true;
}

// A malformed --shot-view is an error even without --shots-at. Without a list no points are set,
// so Wanted stays false.
bool RunShots::Configure(const ShotOptions& o, const fs::path& outDir, std::string& error) {
    m_outDir = outDir;
    if (o.shotView) {
        ShotView view;
        if (!ParseShotView(*o.shotView, view, error)) return false;
        m_view = view;
    }
    m_overlay = o.overlay;
    return !o.shotsAt || ParseRunPoints("--shots-at", *o.shotsAt, m_points, error);
}

#ifndef EMBER_HAVE_WINDOW
RunShots::RunShots() = default;
RunShots::~RunShots() = default;

// Fails only if shots were asked for, so other runs work in such a build. The fault shows up here
// rather than in Configure, which makes it a run failure instead of a usage error.
bool RunShots::Open(int, int, std::string& error) {
    if (!Wanted()) return true;
    error = "--shots-at: this ember was built without the window layer (EMBER_WINDOW=OFF)";
    return false;
}
// These succeed without doing anything, so the run can call them unconditionally.
bool RunShots::AtStart(engine::World&, std::string&) { return true; }
bool RunShots::AfterFrame(engine::World&, std::string&) { return true; }
bool RunShots::AtEnd(engine::World&, std::string&) { return true; }
bool RunShots::AtQuit(engine::World&, std::string&) { return true; }
#endif

}  // namespace ember
