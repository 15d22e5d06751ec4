/*
 * Gathers what code asks of a body between fixed steps. Settings and velocities change at once,
 * while forces, torques and moves go into m_inputs and wait there for the next step. Forces and
 * torques add up over several calls; a second move replaces the first. Settings are checked on
 * Awake and by the setters of mass, both drags and the kinematic flag, and vectors holding a
 * non-finite number are refused before they touch any state.
 */
#include "engine/physics/rigid_body.h"

#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/json_writer.h"
#include "engine/scene/world.h"
#include "engine/physics/physics.h"

namespace engine {

void RigidBody::Fields(FieldVisitor& v) {
    v("mass", m_mass);
    v("drag", m_drag);
    v("angularDrag", m_angularDrag);
    v("useGravity", m_useGravity);
    v("isKinematic", m_isKinematic);
    v("detectCollisions", m_detectCollisions);
    v("velocity", m_velocity);
    v("angularVelocity", m_angularVelocity);
}

void RigidBody::Awake() {
    ValidateSettings();
    Physics(GetWorld());
}

void RigidBody::OnEnable() { Physics(GetWorld()).Add(*this); }

void RigidBody::OnDisable() {
    // FindPhysics can return null, and then there is nothing to remove the body from.
    if (PhysicsWorld* physics = FindPhysics(GetWorld())) physics->Remove(*this);
}

void RigidBody::ValidateSettings() {
    const std::string where = "RigidBody on " + GetObject().Path();
    // Written as !(x > 0) so that NaN, which fails every ordered comparison, is replaced too. A
    // kinematic body may keep a mass of 0.
    if (!m_isKinematic && !(m_mass > 0)) {
        GetLog().Error(where + " has mass " + FormatFloat(m_mass) + "; a dynamic body needs a mass above 0, using 1.");
        m_mass = 1;
    }
    if (!(m_drag >= 0)) {
        GetLog().Error(where + " has drag " + FormatFloat(m_drag) + "; drag cannot be negative, using 0.");
        m_drag = 0;
    }
    if (!(m_angularDrag >= 0)) {
        GetLog().Error(where + " has angular drag " + FormatFloat(m_angularDrag) +
                       "; drag cannot be negative, using 0.");
        m_angularDrag = 0;
    }
}

bool RigidBody::Finite(Vec3 v, const char* what) const {
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
    GetLog().Error(std::string(what) + " on the RigidBody of " + GetObject().Path() +
                   " was given a value that is not a finite number; ignored.");
    return false;
}

void RigidBody::SetMass(float mass) {
    m_mass = mass;
    ValidateSettings();
    SettingsChanged();
}

void RigidBody::SetDrag(float drag) {
    m_drag = drag;
    ValidateSettings();
}

void RigidBody::SetAngularDrag(float drag) {
    m_angularDrag = drag;
    ValidateSettings();
}

void RigidBody::SetUseGravity(bool use) {
    if (use == m_useGravity) return;
    m_useGravity = use;
    SettingsChanged();
}

void RigidBody::SetKinematic(bool kinematic) {
    if (kinematic == m_isKinematic) return;
    m_isKinematic = kinematic;
    // A mass of 0 is accepted while kinematic, so it has to be checked again on turning dynamic,
    // where it becomes 1.
    ValidateSettings();
    SettingsChanged();
}

void RigidBody::SetDetectCollisions(bool detect) {
    if (detect == m_detectCollisions) return;
    m_detectCollisions = detect;
    SettingsChanged();
}

void RigidBody::SetVelocity(Vec3 velocity) {
    if (!Finite(velocity, "SetVelocity")) return;
    m_velocity = velocity;
    // Tells a velocity set by code from the one the last step left in the same field.
    m_inputs.value.velocitySet = true;
}

void RigidBody::SetAngularVelocity(Vec3 angularVelocity) {
    if (!Finite(angularVelocity, "SetAngularVelocity")) return;
    m_angularVelocity = angularVelocity;
    m_inputs.value.angularVelocitySet = true;
}

void RigidBody::AddForce(Vec3 force, ForceMode mode) {
    if (!Finite(force, "AddForce")) return;
    // A kinematic body can hold a mass of 0; 1 stands in to keep the impulse division below
    // finite.
    const float mass = m_mass > 0 ? m_mass : 1.f;
    switch (mode) {
        case ForceMode::Force: m_inputs.value.force += force; break;
        // Converted with the mass at the call: 3 m/s^2 on 2 kg adds 6 N, and a later SetMass does
        // not rescale it.
        case ForceMode::Acceleration: m_inputs.value.force += force * mass; break;
        case ForceMode::Impulse: m_inputs.value.velocityChange += force / mass; break;
        case ForceMode::VelocityChange: m_inputs.value.velocityChange += force; break;
    }
}

void RigidBody::AddRelativeForce(Vec3 force, ForceMode mode) {
    // Checked here as well as in AddForce so that the log names the function that was called.
    if (!Finite(force, "AddRelativeForce")) return;
    AddForce(GetObject().TransformDirection(force), mode);
}

void RigidBody::AddTorque(Vec3 torque, ForceMode mode) {
    if (!Finite(torque, "AddTorque")) return;
    switch (mode) {
        case ForceMode::Force: m_inputs.value.torque += torque; break;
        // An angular acceleration held for one fixed step.
        case ForceMode::Acceleration: m_inputs.value.angularVelocityChange += torque * GetTime().fixedDeltaTime; break;
        // Stored undivided, unlike a linear impulse, since no inertia is at hand here.
        case ForceMode::Impulse: m_inputs.value.torqueImpulse += torque; break;
        case ForceMode::VelocityChange: m_inputs.value.angularVelocityChange += torque; break;
    }
}

void RigidBody::AddRelativeTorque(Vec3 torque, ForceMode mode) {
    if (!Finite(torque, "AddRelativeTorque")) return;
    AddTorque(GetObject().TransformDirection(torque), mode);
}

void RigidBody::MovePosition(Vec3 position) {
    if (!Finite(position, "MovePosition")) return;
    m_inputs.value.movePosition = position;
    m_inputs.value.hasMovePosition = true;
}

void RigidBody::MoveRotation(Quat rotation) {
    if (!Finite(Vec3{rotation.x, rotation.y, rotation.z}, "MoveRotation") || !std::isfinite(rotation.w)) return;
    // Scaled to unit length, so callers may pass a quaternion that has drifted from it.
    m_inputs.value.moveRotation = rotation.Normalized();
    m_inputs.value.hasMoveRotation = true;
}

}  // namespace engine
