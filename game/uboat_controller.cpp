/*
 * Steers the player's U-boat and carries out its zoom, IR view and shot. Awake registers it with
 * the SceneController, which from then on forwards the slider and the buttons to it, while Update
 * reads the joystick directly. The free functions at the end do the actual work for shells,
 * shaking, zoom and IR view; they take the owner, its reporter and its handles as arguments, so
 * they hold no state and errors name the calling component.
 */
#include "game/uboat_controller.h"

#include <cmath>

#include "engine/render/color_grading.h"
#include "game/audio_controller.h"
#include "game/camera_shake.h"
#include "game/compass.h"
#include "game/scene_controller.h"

namespace game {

void UboatController::Fields(engine::FieldVisitor& v) {
    v("Cam", Cam);
    v("CamSlider", CamSlider);
    v("RotSpeed", RotSpeed);
    v("irMode", irMode);
    v("ReloadTime", ReloadTime);
    v("Shell", Shell);
    v("ShellSpawn", ShellSpawn);
    v("scene", scene);
    v("rigid", rigid);
    v("joy", joy);
    v("_xRotation", _xRotation);
    v("_yRotation", _yRotation);
    v("TowerStart", TowerStart);
    v("TowerMove", TowerMove);
    v("Align", Align);
    v("towerIsMove", towerIsMove);
}

void UboatController::Methods(engine::MethodVisitor& m) {
    m("OnChangeSlider", &UboatController::OnChangeSlider);
    m("IRMode", &UboatController::IRMode);
    m("Attack", &UboatController::Attack);
    m("ShakeCamera", &UboatController::ShakeCamera);
}

void UboatController::Awake() {
    scene = FindSceneController(*this, m_report, "the U-boat does not register and has no sounds to play");
    SceneController* s = scene.Get();
    if (s) {
        CamSlider = s->CamSlider;
        // From here on the SceneController's slider, IR and attack calls reach this U-boat; before
        // that they pass it by without an error.
        s->Uboat = this;
    }
    rigid = GetComponent<engine::RigidBody>();
    joy = GetWorld().FindObjectOfType<engine::Joystick>(true);
    if (s) {
        // The error is reported with the SceneController as owner, because the empty compass
        // reference is one of its fields.
        if (Compass* compass = s->compass.Get()) compass->player = &GetObject();
        else m_report.Missing(*s, "compass", "the compass has no reference object");
    }
}

// The field of view runs from 30 degrees at slider 0 to 90 at 1, with 60 at the middle. The narrow
// end matches the label "x 5.0" in the SceneController.
void UboatController::OnChangeSlider() { ZoomCamera(*this, m_report, CamSlider, Cam, 30, 60); }

void UboatController::IRMode() {
    irMode = !irMode;
    SetIrView(*this, m_report, Cam, irMode);
}

void UboatController::Attack() {
    SceneController* s = scene.Get();
    // A missing scene and a missing Audio end in the same report, and the shot below is fired
    // either way.
    if (AudioController* audio = s ? s->Audio.Get() : nullptr) audio->OnShoot();
    else m_report.Missing(*this, "scene's Audio", "no shot sound is played");
    LaunchShell(*this, m_report, Shell, ShellSpawn);
    engine::Camera* cam = Cam.Get();
    CameraShake* shake = cam ? cam->GetComponent<CameraShake>() : nullptr;
    if (shake) shake->shakeDuration = 0.6f;
    else m_report.Missing(*this, "CameraShake on Cam's object", "the camera does not shake");
}

void UboatController::ShakeCamera(float force) { ShakeBody(*this, m_report, rigid, force); }

void UboatController::Update() {
    engine::Joystick* stick = joy.Get();
    if (!stick) return m_report.Missing(*this, "joy (a Joystick in the scene)", "the U-boat does not turn or tilt");
    const float h = stick->Horizontal();
    const float v = stick->Vertical();
    const float dt = GetTime().deltaTime;
    // Tilt is kept in a field and clamped there, so a stick held at the limit does not pile up
    // angle that must be undone later. With RotSpeed 30, v at 1 and a frame of 0.02 s, it falls by
    // 0.6 degrees until it reaches -15.
    _xRotation = engine::Clamp(_xRotation - v * RotSpeed * dt, -15.f, 15.f);
    _yRotation = _yRotation - h * RotSpeed * dt;
    engine::Object& self = GetObject();
    // _yRotation falls when h is positive, and the minus sign here turns that into a growing yaw.
    self.SetEulerAngles({_xRotation, -_yRotation, 0});
    // Comes on top of the angles just set and is overwritten by the next frame's SetEulerAngles,
    // so it does not add up over time.
    self.Rotate(engine::Vec3{0, h * RotSpeed * dt, 0}, engine::Space::Self);
    if (std::fabs(h) > 0.05f || std::fabs(v) > 0.05f) {
        // The start sound plays only on the change from rest to movement, not on each frame the
        // stick is held.
        if (!towerIsMove) {
            if (engine::AudioSource* start = TowerStart.Get()) start->PlayOneShot(start->Clip());
            else m_report.Missing(*this, "TowerStart", "no tower start sound is played");
        }
        towerIsMove = true;
    }
    // Both axes must be inside the dead zone to stop the tower; one axis beyond 0.05 keeps it
    // moving.
    if (std::fabs(h) < 0.05f && std::fabs(v) < 0.05f) towerIsMove = false;
    if (engine::AudioSource* move = TowerMove.Get()) move->SetEnabled(towerIsMove);
    else m_report.Missing(*this, "TowerMove", "no tower sound follows the stick");
}

void UboatController::LateUpdate() {
    if (!Align) return;
    engine::Object* spawn = ShellSpawn.Get();
    if (!spawn) return m_report.Missing(*this, "ShellSpawn", "shells are not kept level");
    // Keeps the heading only, so that shells, which take their rotation from this object, start
    // level while the hull tilts.
    spawn->SetEulerAngles({0, spawn->EulerAngles().y, 0});
}

// Returns the new shell, or null when the shell, the spawn point or the clone is missing.
engine::Object* LaunchShell(engine::Component& owner, ReportOnce& report, const engine::Handle<engine::Object>& shell,
                            const engine::Handle<engine::Object>& spawn) {
    engine::Object* source = shell.Get();
    if (!source) {
        report.Missing(owner, "Shell", "no shell is fired");
        return nullptr;
    }
    engine::Object* at = spawn.Get();
    if (!at) {
        report.Missing(owner, "ShellSpawn", "no shell is fired");
        return nullptr;
    }
    engine::Object* clone = owner.GetWorld().Instantiate(*source, at);
    if (!clone) return nullptr;
    // Zero angles relative to the spawn point give the shell that point's orientation. Only then
    // is it detached, so that later turns of the craft do not carry it along.
    clone->SetLocalEulerAngles({0, 0, 0});
    clone->DetachToRoot();
    return clone;
}

void ShakeBody(engine::Component& owner, ReportOnce& report, const engine::Handle<engine::RigidBody>& rigid,
               float force) {
    engine::RigidBody* body = rigid.Get();
    if (!body) return report.Missing(owner, "rigid (a RigidBody on its object)", "nothing is shaken");
    engine::Random& random = owner.GetRandom();
    const engine::Vec3 axes[] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}};
    for (const engine::Vec3& axis : axes) {
        const float r = random.Range(-1.f, 1.f);
        // Each axis gets its own random draw, and force / 200 is the largest impulse: a force of
        // 100 gives at most 0.5 either way.
        body->AddTorque(axis * r * force / 200, engine::ForceMode::Impulse);
    }
}

void ZoomCamera(engine::Component& owner, ReportOnce& report, const engine::Handle<engine::Slider>& slider,
                const engine::Handle<engine::Camera>& cam, float from, float span) {
    engine::Slider* s = slider.Get();
    if (!s) return report.Missing(owner, "CamSlider", "the zoom does not change");
    engine::Camera* camera = cam.Get();
    if (!camera) return report.Missing(owner, "Cam", "the zoom does not change");
    // The slider value is clamped first, so the angle stays between from and from + span.
    camera->SetFieldOfView(from + span * engine::Clamp01(s->GetValue()));
}

void SetIrView(engine::Component& owner, ReportOnce& report, const engine::Handle<engine::Camera>& cam, bool on) {
    engine::Camera* camera = cam.Get();
    if (!camera) return report.Missing(owner, "Cam", "the IR view cannot be switched");
    engine::ColorGrading* grading = camera->GetComponent<engine::ColorGrading>();
    if (!grading) return report.Missing(owner, "ColorGrading on Cam's object", "the IR view cannot be switched");
    // The IR look is the camera's ColorGrading component switched on or off; its settings are not
    // touched.
    grading->SetEnabled(on);
}

}  // namespace game
