#pragma once
// PlayerControls: the first-person walker of the fire demo. It moves and turns its object with
// the "Vertical", "Horizontal", "Mouse X" and "Mouse Y" axes, keeps itself and the main camera
// a fixed height above the active terrain, holds an igniter in front of the view, drops it when
// "Fire1" is pressed and is handed a new one m_respawnDelay seconds after each throw. The key
// "escape" quits the application.
#include "engine/core/handle.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "fire/fire_igniter.h"

namespace demo {

class PlayerControls : public engine::Behaviour {
public:
    static constexpr float kDefaultRespawnDelay = 5;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    engine::Handle<engine::Object> m_fireIgniter;  ///< igniter template: rigid body, collider, FireIgniter
    float m_movementSpeed = 5;                     ///< world units per second at full axis deflection
    float m_rotationSpeed = 2;                     ///< degrees per unit of mouse axis per frame
    float m_cameraHeightOffset = 2;                ///< height of player and camera above the terrain
    float m_respawnDelay = kDefaultRespawnDelay;   ///< seconds from a throw to the next igniter

    engine::Object* equipedIgniter() const { return m_equipedIgniter.Get(); }
    float timer() const { return m_timer; }

private:
    void updateCameraTransform();
    void createNewIgniter();

    engine::Handle<engine::Object> m_equipedIgniter;
    engine::Handle<engine::RigidBody> m_rigidBody;
    engine::Handle<fire::FireIgniter> m_igniter;
    engine::Handle<engine::Camera> m_camera;
    float m_timer = 0;  ///< respawn countdown, seconds; m_respawnDelay while an igniter is held

    bool m_reportedNoTerrain = false;  // engine bookkeeping, not a field
};

}  // namespace demo
