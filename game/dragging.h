#pragma once
// Touch steering of a craft's rigid body: a finger dragged across the screen pushes the body
// sideways and forwards and tilts a camera with the drag; with no finger down the body's
// motion is divided by Brake and BrakeRot every frame. Nothing is steered in a frame in which
// the pointer is over a UI element.
#include "engine/scene/world.h"
#include "engine/physics/rigid_body.h"
#include "game/report_once.h"

namespace game {

class Dragging : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    engine::Handle<engine::Object> Cam;  ///< the camera (or rig) tilted by the drag
    float Speed = 5;
    float RotSpeed = 0.3f;  ///< craft data; nothing reads it
    float Brake = 1;        ///< divisor of the velocity on every frame without a touch
    float BrakeRot = 1;     ///< divisor of the angular velocity on every frame without a touch

private:
    bool IsPointerOverUIObject() const;
    engine::Handle<engine::RigidBody> rigid;
    float CamRotX = 0;  ///< the last drag's tilt step about the camera's x axis, degrees
    float CamRotZ = 0;  ///< the last drag's tilt step about the camera's z axis, degrees
    ReportOnce m_report;
};

}  // namespace game
