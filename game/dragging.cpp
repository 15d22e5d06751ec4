/*
 * Each Update takes one of two paths: a touch turns the first finger's movement into a push on the
 * body and a camera tilt, and no touch divides the body's two velocities by their brakes. Both
 * paths need the RigidBody that Awake looks up. The finger's movement is read afresh each frame,
 * so the push lasts only as long as the finger keeps moving.
 */
#include "game/dragging.h"

#include <cmath>

#include "engine/input/input.h"
#include "engine/ui/raycast.h"

namespace game {

void Dragging::Fields(engine::FieldVisitor& v) {
    v("rigid", rigid);
    v("Cam", Cam);
    v("CamRotX", CamRotX);
    v("CamRotZ", CamRotZ);
    v("Speed", Speed);
    v("RotSpeed", RotSpeed);
    v("Brake", Brake);
    v("BrakeRot", BrakeRot);
}

void Dragging::Awake() { rigid = GetComponent<engine::RigidBody>(); }

bool Dragging::IsPointerOverUIObject() const { return engine::IsPointerOverUi(GetWorld()); }

void Dragging::Update() {
    engine::World& world = GetWorld();
    const engine::InputService& input = engine::Input(world);
    engine::RigidBody* body = rigid.Get();
    if (!body) return m_report.Missing(*this, "rigid (a RigidBody on its object)", "nothing is steered");
    if (input.TouchCount() > 0) {
        if (IsPointerOverUIObject()) return;
        const engine::Touch touch = input.GetTouch(0);
        // A finger held still leaves here too, so the body is neither pushed nor braked until the
        // finger moves or lifts.
        if (touch.phase != engine::TouchPhase::Moved) return;
        const float W = float(input.ScreenWidth()), H = float(input.ScreenHeight());
        // Dividing by the screen size makes the drag independent of resolution: 540 pixels on a
        // screen 1080 wide give nx = 7, and with Speed 5 a sideways force of 5 * 2 * 7 * 10 = 700.
        const float nx = 14 / W * touch.deltaPosition.x;
        const float ny = 14 / H * touch.deltaPosition.y;
        body->AddRelativeForce({Speed * 2 * nx * 10, 0, Speed * 2 * ny * 10}, engine::ForceMode::Force);
        // The axes cross over: vertical movement tilts about x and horizontal movement about z.
        // The clamp limits one frame's step, not the total tilt, which adds up over the drag.
        CamRotX = engine::Clamp(ny, -12.f, 12.f);
        CamRotZ = engine::Clamp(nx, -12.f, 12.f);
        engine::Object* cam = Cam.Get();
        // The push has already been applied, so a missing camera costs only the tilt.
        if (!cam) return m_report.Missing(*this, "Cam", "no camera is tilted");
        const engine::Vec3 e = cam->LocalEulerAngles();
        cam->SetLocalEulerAngles({e.x - CamRotX, e.y, e.z - CamRotZ});
        return;
    }
    // A divisor of 0 would send the body to infinity; such a brake is refused.
    if (Brake == 0 || !std::isfinite(Brake))
        m_report.Error(*this, "Dragging on " + GetObject().Path() + ": Brake is 0 or not finite; the velocity is not braked.");
    else
        body->SetVelocity(body->GetVelocity() / Brake);
    // The divisor works once per frame without time scaling: 1 keeps the spin, 2 halves it each
    // frame.
    if (BrakeRot == 0 || !std::isfinite(BrakeRot))
        m_report.Error(*this, "Dragging on " + GetObject().Path() +
                                  ": BrakeRot is 0 or not finite; the angular velocity is not braked.");
    else
        body->SetAngularVelocity(body->GetAngularVelocity() / BrakeRot);
}

}  // namespace game
