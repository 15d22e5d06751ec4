#pragma once
// The player's U-boat. The on-screen joystick turns it (horizontal) and tilts it within ±15
// degrees (vertical); two tower sounds follow the stick. The scene controller forwards the
// zoom slider, the IR switch and the attack button to it: a shot plays the shot sound, launches
// a shell from the spawn point and shakes the camera for 0.6 s. At creation it registers with
// the scene controller and makes itself the compass's reference object.
#include "engine/audio/audio_source.h"
#include "engine/scene/world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/ui/controls.h"
#include "engine/ui/joystick.h"
#include "game/report_once.h"

namespace game {

class SceneController;

class UboatController : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    void OnChangeSlider();  ///< field of view 30..90 from the zoom slider
    void IRMode();          ///< toggles the colour grading on the camera's object
    void Attack();          ///< shot sound, a shell from ShellSpawn, a 0.6 s camera shake
    void ShakeCamera(float force);

    engine::Handle<engine::Camera> Cam;
    engine::Handle<engine::Slider> CamSlider;
    float RotSpeed = 5;  ///< degrees per second at full deflection
    bool irMode = false;
    float ReloadTime = 10;  ///< seconds
    engine::Handle<engine::Object> Shell;
    engine::Handle<engine::Object> ShellSpawn;
    engine::Handle<engine::AudioSource> TowerStart;
    engine::Handle<engine::AudioSource> TowerMove;
    bool Align = false;

private:
    engine::Handle<SceneController> scene;
    engine::Handle<engine::RigidBody> rigid;
    engine::Handle<engine::Joystick> joy;
    float _xRotation = 0;  ///< pitch, degrees, within [-15, 15]
    float _yRotation = 0;  ///< turn accumulator, degrees; the heading is its negative
    bool towerIsMove = false;
    ReportOnce m_report;
};

/// The craft's shot: clones shell under spawn (the template's local placement relative to the
/// spawn point), zeroes its local rotation and moves it to the scene root keeping its world
/// placement. Returns the clone, or null when either is unset (reported once by owner).
engine::Object* LaunchShell(engine::Component& owner, ReportOnce& report, const engine::Handle<engine::Object>& shell,
                            const engine::Handle<engine::Object>& spawn);
/// Three torque impulses in world axes (up, left, back), each r × force ÷ 200 with its own
/// uniform random r in [-1, 1].
void ShakeBody(engine::Component& owner, ReportOnce& report, const engine::Handle<engine::RigidBody>& rigid,
               float force);
/// Sets the camera's field of view to from + span × the slider's value clamped to [0, 1].
void ZoomCamera(engine::Component& owner, ReportOnce& report, const engine::Handle<engine::Slider>& slider,
                const engine::Handle<engine::Camera>& cam, float from, float span);
/// Switches the ColorGrading on the camera's object to on; a missing one is reported once.
void SetIrView(engine::Component& owner, ReportOnce& report, const engine::Handle<engine::Camera>& cam, bool on);

}  // namespace game
