/*
 * Awake links the drone and the scene controller to each other and takes over that controller's
 * slider, which OnChangeSlider later uses. Update moves the drone through its transform, not
 * through forces on its body. The handlers that Methods registers by name keep little state of
 * their own and pass the drone's handles on to free functions.
 */
#include "game/drone_controller.h"

#include "game/scene_controller.h"
#include "game/uboat_controller.h"

namespace game {

void DroneController::Fields(engine::FieldVisitor& v) {
    v("Cam", Cam);
    v("CamSlider", CamSlider);
    v("irMode", irMode);
    v("ReloadTime", ReloadTime);
    v("Shell", Shell);
    v("ShellSpawn", ShellSpawn);
    v("scene", scene);
    v("rigid", rigid);
    v("IdleMoveSpeed", IdleMoveSpeed);
    v("IdleRotSpeed", IdleRotSpeed);
}

void DroneController::Methods(engine::MethodVisitor& m) {
    m("OnChangeSlider", &DroneController::OnChangeSlider);
    m("IRMode", &DroneController::IRMode);
    m("Attack", &DroneController::Attack);
    m("ShakeCamera", &DroneController::ShakeCamera);
}

void DroneController::Awake() {
    scene = FindSceneController(*this, m_report, "the drone does not register");
    if (SceneController* s = scene.Get()) {
        // This replaces a slider set in scene data; without a scene controller that slider is
        // kept.
        CamSlider = s->CamSlider;
        s->Drone = this;
    }
    rigid = GetComponent<engine::RigidBody>();
}

// 40 is the lower end of the field of view and 70 the span above it, which gives the upper end of
// 110.
void DroneController::OnChangeSlider() { ZoomCamera(*this, m_report, CamSlider, Cam, 40, 70); }

void DroneController::IRMode() {
    // Flipped first, so that SetIrView receives the new state.
    irMode = !irMode;
    SetIrView(*this, m_report, Cam, irMode);
}

void DroneController::Attack() { LaunchShell(*this, m_report, Shell, ShellSpawn); }

void DroneController::ShakeCamera(float force) { ShakeBody(*this, m_report, rigid, force); }

void DroneController::Update() {
    engine::Object& self = GetObject();
    const float dt = GetTime().deltaTime;
    // The drift is given in world axes but applied in the drone's own: turned by the heading
    // twice, it goes round at twice the turn rate.
    const engine::Vec3 r = self.Right();
    // Scaling by the frame time keeps the speed steady: 5 units per second over 0.02 s is a step
    // of 0.1.
    self.Translate(-r * IdleMoveSpeed * dt, engine::Space::Self);
    const engine::Vec3 u = self.Up();
    self.Rotate(u * IdleRotSpeed * dt, engine::Space::Self);
}

}  // namespace game
