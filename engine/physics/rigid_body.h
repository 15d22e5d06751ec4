#pragma once
// RigidBody: makes its object a body that the physics world moves. The colliders on its
// object and below it (down to the next RigidBody) are its shape; its centre of mass is its
// object's position. After each fixed step the object's world position and rotation are
// written from the simulation; an object moved by code is teleported there before the next.
#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

enum class ForceMode {
    Force,           ///< newtons, acting over the next fixed step
    Acceleration,    ///< m/s^2 whatever the mass, over the next fixed step
    Impulse,         ///< newton-seconds, at the next fixed step
    VelocityChange,  ///< m/s whatever the mass, at the next fixed step
};

/// Inputs waiting for the next fixed step.
struct RigidBodyInputs {
    Vec3 force;                  ///< world axes, N
    Vec3 torque;                 ///< world axes, N m
    Vec3 torqueImpulse;          ///< world axes, N m s
    Vec3 velocityChange;         ///< m/s
    Vec3 angularVelocityChange;  ///< rad/s
    Vec3 movePosition;
    Quat moveRotation;
    bool hasMovePosition = false;
    bool hasMoveRotation = false;
    bool velocitySet = false;  ///< velocity was set by code
    bool angularVelocitySet = false;
    bool settingsChanged = false;  ///< mass, kinematic, gravity or collision settings changed
};

class RigidBody : public Component {
public:
    void Fields(FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    float Mass() const { return m_mass; }
    void SetMass(float mass);
    float Drag() const { return m_drag; }                ///< linear velocity lost per second, as a fraction
    void SetDrag(float drag);
    float AngularDrag() const { return m_angularDrag; }
    void SetAngularDrag(float drag);
    bool UseGravity() const { return m_useGravity; }
    void SetUseGravity(bool use);
    bool IsKinematic() const { return m_isKinematic; }   ///< moved only by code, never by forces
    void SetKinematic(bool kinematic);
    bool DetectCollisions() const { return m_detectCollisions; }
    void SetDetectCollisions(bool detect);

    /// Velocity in m/s, world axes: as the last fixed step left it, or as code set it since.
    Vec3 GetVelocity() const { return m_velocity; }
    void SetVelocity(Vec3 velocity);
    /// Angular velocity in rad/s about world axes.
    Vec3 GetAngularVelocity() const { return m_angularVelocity; }
    void SetAngularVelocity(Vec3 angularVelocity);

    /// In world axes; forces act at the centre of mass. Kinematic bodies ignore them.
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    /// In the body's own axes as they are at the call.
    void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    /// Moves the body at the next fixed step: a kinematic body sweeps there (pushing dynamic
    /// bodies in its way), a dynamic one is put there keeping its velocity.
    void MovePosition(Vec3 position);
    void MoveRotation(Quat rotation);

private:
    friend struct PhysicsAccess;
    bool Finite(Vec3 v, const char* what) const;
    void ValidateSettings();
    void SettingsChanged() { m_inputs.value.settingsChanged = true; }

    float m_mass = 1;
    float m_drag = 0;
    float m_angularDrag = 0.05f;
    bool m_useGravity = true;
    bool m_isKinematic = false;
    bool m_detectCollisions = true;
    Vec3 m_velocity;
    Vec3 m_angularVelocity;
    // A clone starts without the inputs its source was given.
    struct PendingInputs {
        RigidBodyInputs value;
        PendingInputs() = default;
        PendingInputs(const PendingInputs&) {}
        PendingInputs& operator=(const PendingInputs&) { return *this; }
    } m_inputs;
};

}  // namespace engine
