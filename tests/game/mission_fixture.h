#pragma once
// A mission scene for the game's combat tests: the scene flow of scene_flow_fixture.h plus a
// HUD (compass strip, joystick, reload indicator), a U-boat with its camera, tower sounds and
// shell spawn, enemy units and the shell, explosion and icon templates.
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/render/color_grading.h"
#include "engine/ui/joystick.h"
#include "game/camera_shake.h"
#include "game/compass.h"
#include "game/enemy_controller.h"
#include "game/explosion_controller.h"
#include "game/shell_controller.h"
#include "game/uboat_controller.h"
#include "game/scene_flow_fixture.h"

namespace game_test {

/// One enemy unit: a kinematic body with a box, a parked or driving path, sound, marker,
/// health bar, three fires and two holes (all inactive), and extra EnemyController fields.
inline std::string Enemy(const std::string& name, const std::string& position, const std::string& fields = "",
                         bool parked = true) {
    const std::string p = "/" + name;
    return R"({"name": ")" + name + R"(", "tag": "Enemy", "position": )" + position + R"(, "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "BoxCollider", "size": [2, 2, 2]},
      {"type": "SplineFollower", "enabled": )" + (parked ? "false" : "true") + R"(, "points": [)" + position + ", " +
           position + R"(], "duration": 12},
      {"type": "AudioSource"}, {"type": "QuestMarker"},
      {"type": "EnemyController", )" + fields + R"("NormalModel": {"object": ")" + p + R"(/Normal"},
       "DestroyedModel": {"object": ")" + p + R"(/Wreck"},
       "HealthCanv": {"object": ")" + p + R"(/Bar", "component": "CanvasGroupState"},
       "HealthBar": {"object": ")" + p + R"(/Bar/Fill"},
       "Fires": [{"object": ")" + p + R"(/F0"}, {"object": ")" + p + R"(/F1"}, {"object": ")" + p + R"(/F2"}],
       "Holes": [{"object": ")" + p + R"(/H0"}, {"object": ")" + p + R"(/H1"}]}],
     "children": [{"name": "Normal"}, {"name": "Wreck", "active": false},
       {"name": "Bar", "components": [{"type": "CanvasGroup"}, {"type": "CanvasGroupState", "Open": false}],
        "children": [{"name": "Fill", "components": [{"type": "Image"}]}]},
       {"name": "F0", "active": false}, {"name": "F1", "active": false}, {"name": "F2", "active": false},
       {"name": "H0", "active": false}, {"name": "H1", "active": false}]})";
}

/// A plain world with the engine's and the game's types, for scenes without the game flow.
class GameTypesTest : public engine_test::WorldTest {
protected:
    GameTypesTest() {
        engine::RegisterEngineTypes(registry);
        game::RegisterTypes(registry);
    }
};

class MissionTest : public GameFlowTest {
protected:
    static constexpr const char* kTemplates = R"("tags": ["Enemy"], "templates": {
      "Shell": {"name": "Shell", "components": [{"type": "RigidBody", "useGravity": false},
        {"type": "SphereCollider", "radius": 0.2},
        {"type": "ShellController", "@type": "Rocket", "StartYForce": 0, "MoveSpeed": 30,
         "Explosion": {"template": "Explosion"}, "Part": {"object": "./Trail"}}],
        "children": [{"name": "Trail", "components": [{"type": "ParticleSystem"}]}]},
      "Explosion": {"name": "Explosion", "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 4},
        {"type": "ExplosionController"}]},
      "Icon": {"name": "Icon", "components": [{"type": "RectTransform", "sizeDelta": [30, 30]}, {"type": "Image"},
        {"type": "QuestIcon", "_text": {"object": "./Label", "component": "Text"}}],
        "children": [{"name": "Label", "active": false, "components": [{"type": "Text"}]}]}
    })";

    /// The U-boat, the HUD and the given further root objects (JSON items, each followed by ", ").
    static std::string MissionObjects(const std::string& more = "", const std::string& uboatFields = "") {
        GameOptions o;
        o.Levels(1);
        o.controllerFields = R"("ReloadBtn": {"object": "/Hud/Reload"}, "ReloadBtnFilled": {"object": "/Hud/Reload/Fill"},
            "compass": {"object": "/Hud/Strip", "component": "Compass"}, )";
        std::string objects = Objects(o);
        objects.pop_back();  // the closing bracket
        return objects + R"(, {"name": "Hud", "children": [
      {"name": "Strip", "components": [{"type": "RectTransform", "sizeDelta": [720, 40]}, {"type": "RawImage"},
        {"type": "Compass", "iconPrefab": {"template": "Icon"}, "compassImage": {"object": "/Hud/Strip"}}]},
      {"name": "Stick", "components": [{"type": "RectTransform", "anchoredPosition": [-300, -700]}, {"type": "Joystick"}]},
      {"name": "Reload", "active": false, "children": [{"name": "Fill", "components": [{"type": "Image"}]}]}]},
    )" + more + R"({"name": "Uboat", "components": [{"type": "RigidBody", "isKinematic": true},
      {"type": "UboatController", )" + uboatFields + R"("Cam": {"object": "/Uboat/Cam", "component": "Camera"},
       "Shell": {"template": "Shell"}, "ShellSpawn": {"object": "/Uboat/Spawn"},
       "TowerStart": {"object": "/Uboat/TowerStart"}, "TowerMove": {"object": "/Uboat/TowerMove"}}],
     "children": [{"name": "Cam", "components": [{"type": "Camera"}, {"type": "ColorGrading", "enabled": false},
         {"type": "CameraShake"}]},
       {"name": "Spawn", "position": [0, 1, 3]},
       {"name": "TowerStart", "components": [{"type": "AudioSource", "clip": {"asset": "sounds/impact0.wav"}}]},
       {"name": "TowerMove", "components": [{"type": "AudioSource", "enabled": false, "loop": true,
         "playOnAwake": true, "clip": {"asset": "sounds/impact1.wav"}}]}]}])";
    }

    /// Loads the scene and runs its first frame, in which the stored mission (level 0) spawns.
    void LoadMission(const std::string& objects) {
        LoadFileOk(objects, kTemplates, false);
        ASSERT_TRUE(engine::Store(*world).SetInt("ReloadMission", 1));
        engine::Ads(*world).SetNetwork(std::make_unique<engine::LocalAdNetwork>(engine::AdFill::Interstitial));
        Boot();
        Step();
    }

    game::UboatController& Uboat() const { return At<game::UboatController>("/Uboat"); }
    game::EnemyController& Unit(const std::string& name) const { return At<game::EnemyController>("/" + name); }
    game::Compass& Strip() const { return At<game::Compass>("/Hud/Strip"); }
    engine::Joystick& Stick() const { return At<engine::Joystick>("/Hud/Stick"); }
    engine::Image& ReloadFill() const { return At<engine::Image>("/Hud/Reload/Fill"); }
    engine::Slider& Zoom() const { return At<engine::Slider>("/Canvas/Mission/Zoom"); }
    std::string ZoomText() const { return At<engine::Text>("/Canvas/Mission/ZoomText").GetText(); }
};

}  // namespace game_test
