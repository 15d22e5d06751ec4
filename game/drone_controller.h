#pragma once
// The drone craft: registers with the scene controller, drifts on a circle of its own (a
// drift along its left side and a turn about its up axis every frame), maps the zoom slider
// to its camera's field of view (40..110), switches the IR view and drops shells. Its
// controls are bound in scene data; the scene controller's controls reach the U-boat only.
#include "engine/scene/world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/ui/controls.h"
#include "game/report_once.h"

namespace game {

class SceneController;

class DroneController : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Awake() override;
    void Update() override;

    void OnChangeSlider();
    void IRMode();
    void Attack();  ///< a shell from ShellSpawn; no sound, no shake, no reload
    void ShakeCamera(float force);

    engine::Handle<engine::Camera> Cam;
    engine::Handle<engine::Slider> CamSlider;
    bool irMode = false;
    float ReloadTime = 10;  ///< craft data; nothing reads it
    engine::Handle<engine::Object> Shell;
    engine::Handle<engine::Object> ShellSpawn;
    float IdleMoveSpeed = 5;  ///< world units per second
    float IdleRotSpeed = 5;   ///< degrees per second

private:
    engine::Handle<SceneController> scene;
    engine::Handle<engine::RigidBody> rigid;
    ReportOnce m_report;
};

}  // namespace game
