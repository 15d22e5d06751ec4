#pragma once
// Colliders: the shapes of the physics world. A collider belongs to the nearest enabled
// RigidBody on its object or an ancestor, which moves it; without one it is static. Shapes
// follow their object's lossy scale. A trigger collides with nothing and reports the colliders
// that enter it (OnTriggerEnter); the others report collisions (OnCollisionEnter).
#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class RigidBody;
class Terrain;

enum class ColliderShape { Box, Sphere, Terrain };

/// The smallest side or radius a collider is given (bad values are raised to it).
constexpr float kMinColliderSize = 0.001f;

/// The nearest enabled RigidBody on an active object at or above object; null if none.
RigidBody* NearestRigidBody(const Object& object);

class Collider : public Component {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    virtual ColliderShape Shape() const = 0;
    bool IsTrigger() const { return m_isTrigger; }
    void SetTrigger(bool trigger);
    /// The body that moves this collider; null for a static one (and for a TerrainCollider).
    RigidBody* AttachedRigidBody() const;

protected:
    Collider() = default;
    Collider(const Collider&) = default;
    Collider& operator=(const Collider&) = default;
    /// Replaces values the physics cannot use, with a log message.
    virtual void Validate() {}
    void Changed() { m_changed = true; }
    bool m_isTrigger = false;

private:
    friend struct PhysicsAccess;
    bool m_changed = false;  ///< a setting changed since the physics world last built the shape
};

/// A box of `size` around `center`, both in the object's own axes and scaled with it.
class BoxCollider : public Collider {
public:
    void Fields(FieldVisitor& v) override;
    ColliderShape Shape() const override { return ColliderShape::Box; }
    Vec3 Center() const { return m_center; }
    void SetCenter(Vec3 center);
    Vec3 Size() const { return m_size; }
    void SetSize(Vec3 size);

protected:
    void Validate() override;

private:
    Vec3 m_center;
    Vec3 m_size = Vec3::One();
};

/// A sphere of `radius` around `center`, scaled by the largest axis of the object's scale.
class SphereCollider : public Collider {
public:
    void Fields(FieldVisitor& v) override;
    ColliderShape Shape() const override { return ColliderShape::Sphere; }
    Vec3 Center() const { return m_center; }
    void SetCenter(Vec3 center);
    float Radius() const { return m_radius; }
    void SetRadius(float radius);

protected:
    void Validate() override;

private:
    Vec3 m_center;
    float m_radius = 0.5f;
};

/// The height field of the Terrain on the same object, always static. It follows the terrain's
/// position and size; after changing the heights, call Refresh().
class TerrainCollider : public Collider {
public:
    void Fields(FieldVisitor& v) override;
    ColliderShape Shape() const override { return ColliderShape::Terrain; }
    Terrain* GetTerrain() const;
    void Refresh() { Changed(); }
};

}  // namespace engine
