// A mission frame headless: 200 enemy units driving closed spline paths (each with its compass
// icon, health bar, kinematic body and box), 50 rockets in flight, the compass placing every
// icon, the U-boat turning with the joystick held and the scene controller's reload timer. The
// figure is frames per second of World::Step on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_world.h"
#include "engine/ui/joystick.h"
#include "game/compass.h"
#include "game/scene_controller.h"
#include "game/shell_controller.h"

namespace {

// The setup check in BM_MissionFrame compares the compass markers and flying rockets with these
// two counts exactly, so changing either changes both the scene and what counts as a valid run.
constexpr int kUnits = 200;
constexpr int kShells = 50;

// Fixed notation with three decimals keeps the number valid JSON; the coordinates built here stay
// within a few hundred, far short of the 32-byte buffer.
std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// Builds the JSON of one unit. The health bar references are absolute paths made from p, so the
// unit's name, its parent "Level" and the children "Bar" and "Fill" must keep matching them.
std::string Unit(int i, bool driving) {
    const std::string p = "/Level/U" + std::to_string(i);
    // Units stand 1.8 degrees apart, with radii cycling from 60 to 195 in steps of 15. Unit 50
    // gets a = pi/2 and r = 60, so its path is centred on x = 60, z = 0.
    const double a = i * 2 * M_PI / kUnits, r = 60 + (i % 10) * 15;
    const double cx = r * std::sin(a), cz = r * std::cos(a);
    std::string points;
    // Six points, 60 degrees apart on a circle of radius 10 around the centre, form the loop. For
    // unit 50 the first is [60, 1, 10]. The separator is left out before the first point, since
    // JSON allows no stray comma.
    for (int k = 0; k < 6; ++k) {
        const double b = k * M_PI / 3;
        points += std::string(k ? ", " : "") + "[" + Num(cx + 10 * std::sin(b)) + ", 1, " + Num(cz + 10 * std::cos(b)) + "]";
    }
    // Durations run from 20 to 26 and the starting progress steps through thirteenths, so
    // neighbours are not in the same place on their loops. Unit 50 gets duration 21 and progress
    // 11/13, written as 0.846.
    return R"({"name": "U)" + std::to_string(i) + R"(", "tag": "Enemy", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "BoxCollider", "size": [3, 2, 6]},
      {"type": "SplineFollower", "enabled": )" + (driving ? "true" : "false") + R"(, "closed": true, "duration": )" + std::to_string(20 + i % 7) + R"(, "progress": )" +
           Num((i % 13) / 13.0) + R"(, "points": [)" + points + R"(]},
      {"type": "QuestMarker"},
      {"type": "EnemyController", "HealthCanv": {"object": ")" + p + R"(/Bar", "component": "CanvasGroupState"},
       "HealthBar": {"object": ")" + p + R"(/Bar/Fill"}}],
     "children": [{"name": "Bar", "components": [{"type": "CanvasGroup"}, {"type": "CanvasGroupState", "Open": false}],
                   "children": [{"name": "Fill", "components": [{"type": "Image"}]}]}]})";
}

// Assembles the whole scene as one JSON text. Only the followers' enabled flag depends on driving,
// so both benchmark arguments load the same objects and their difference is the cost of the
// followers.
std::string Scene(bool driving) {
    std::string units;
    // Each unit brings its own leading comma, because the list is appended after the Uboat entry
    // in the children of Level.
    for (int i = 0; i < kUnits; ++i) units += ", " + Unit(i, driving);
    return R"({"format": "ember-scene/1", "name": "mission-bench", "tags": ["Enemy"],
  "templates": {
    "Shell": {"name": "Shell", "components": [{"type": "RigidBody", "useGravity": false},
      {"type": "SphereCollider", "radius": 0.3},
      {"type": "ShellController", "@type": "Rocket", "StartYForce": 0, "MoveSpeed": 40, "Align": true}]},
    "Icon": {"name": "Icon", "components": [{"type": "RectTransform", "sizeDelta": [40, 40]}, {"type": "Image"},
      {"type": "QuestIcon", "_text": {"object": "./Label", "component": "Text"}}],
      "children": [{"name": "Label", "active": false, "components": [{"type": "Text"}]}]}},
  "objects": [
    {"name": "Game", "components": [{"type": "SceneController", "Menu": {"object": "/Canvas"},
      "CamSlider": {"object": "/Canvas/Mission/Zoom"}, "CamSliderValueText": {"object": "/Canvas/Mission/ZoomText"},
      "ReloadBtn": {"object": "/Canvas/Mission/Reload"}, "ReloadBtnFilled": {"object": "/Canvas/Mission/Reload/Fill"},
      "compass": {"object": "/Canvas/Mission/Compass", "component": "Compass"},
      "Levels": [{"object": "/Level"}], "SkipMenu": true}]},
    {"name": "Canvas", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
      "sizeDelta": [0, 0]}, {"type": "MenuController", "Windows": [{"object": "/Canvas/Map"},
      {"object": "/Canvas/Mission"}, {"object": "/Canvas/Win"}]}],
     "children": [{"name": "Map"}, {"name": "Win", "active": false},
      {"name": "Mission", "active": false, "children": [
        {"name": "Zoom", "components": [{"type": "Slider"}]}, {"name": "ZoomText", "components": [{"type": "Text"}]},
        {"name": "Reload", "active": false, "children": [{"name": "Fill", "components": [{"type": "Image"}]}]},
        {"name": "Compass", "components": [{"type": "RectTransform", "sizeDelta": [720, 60]}, {"type": "RawImage"},
          {"type": "Compass", "iconPrefab": {"template": "Icon"},
           "compassImage": {"object": "/Canvas/Mission/Compass", "component": "RawImage"}}]},
        {"name": "Joystick", "components": [{"type": "RectTransform"}, {"type": "Joystick", "horizontal": 0.5}]}]}]},
    {"name": "Level", "active": false, "components": [{"type": "LevelController", "UnitsCount": 1000}], "children": [
      {"name": "Uboat", "components": [{"type": "RigidBody", "isKinematic": true},
        {"type": "UboatController", "Cam": {"object": "/Level/Uboat/Cam", "component": "Camera"},
         "Shell": {"template": "Shell"}, "ShellSpawn": {"object": "/Level/Uboat/Spawn"},
         "TowerStart": {"object": "/Level/Uboat/Tower", "component": "AudioSource"},
         "TowerMove": {"object": "/Level/Uboat/Tower", "component": "AudioSource"}}],
       "children": [{"name": "Cam", "components": [{"type": "Camera"}, {"type": "ColorGrading", "enabled": false},
                      {"type": "CameraShake"}]},
                    {"name": "Spawn", "position": [0, 300, 4]},
                    {"name": "Tower", "components": [{"type": "AudioSource"}]}]})" +
           units + R"(]}]})";
}

// Loads the scene, brings it to a full battle outside the timed loop, checks that state and then
// times bare steps. Each early exit reports through SkipWithError and returns before the loop is
// entered.
void BM_MissionFrame(benchmark::State& state) {
    auto world = std::make_unique<engine::World>(bench::FullRegistry());
    engine::Value doc;
    std::string error;
    // Loading is tried only when parsing succeeded, so error holds the message of the step that
    // failed.
    if (!engine::ParseJson(Scene(state.range(0) != 0), doc, error) || !world->LoadSceneValue(doc, "mission-bench", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double dt = 1.0 / 60;
    world->Step(dt);  // the level spawns
    game::SceneController* scene = world->FindObjectOfType<game::SceneController>();
    // 50 rockets high above the units, fired one per frame as the U-boat turns, so they fly
    // apart and meet nothing.
    for (int i = 0; i < kShells; ++i) {
        // One shot and one step alternate, so the 50 rockets take 50 frames, about 0.83 s of
        // simulated time, before timing starts.
        scene->Attack();
        world->Step(dt);
    }
    // Counted before timing: a rocket already gone or a unit without its marker would make the
    // frame cheaper and the figure misleading, so a mismatch ends the run with an error.
    const size_t shells = world->FindObjectsOfType<game::ShellController>().size();
    const size_t markers = world->FindObjectOfType<game::Compass>()->Markers().size();
    if (shells != size_t(kShells) || markers != size_t(kUnits)) {
        state.SkipWithError("the mission did not set up");
        return;
    }
    // The world is not reset between iterations; each timed step carries on from the one before.
    for (auto _ : state) world->Step(dt);
    // kIsRate divides the iteration count by the measured time, CPU time here since real time is
    // not asked for: 6000 steps in 2 s show as 3000.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["units"] = double(markers);
    // Counted again after the loop, so a value below 50 tells that rockets disappeared during
    // timing and later frames carried less work.
    state.counters["shells"] = double(world->FindObjectsOfType<game::ShellController>().size());
}

}  // namespace

// Argument 1: the units drive; 0: the same units parked (their followers off), the baseline
// that shows what the paths cost.
BENCHMARK(BM_MissionFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
