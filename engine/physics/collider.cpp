/*
 * Keeps the settings of box and sphere colliders usable and ties each collider's enabled state to
 * its membership in the physics world. Awake corrects field values that did not pass through a
 * setter, OnEnable adds the collider and OnDisable removes it. Setters don't touch the physics
 * world: they store the value and raise the changed flag through Changed().
 */
#include "engine/physics/collider.h"

#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/json_writer.h"
#include "engine/scene/world.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine {

namespace {

std::string VecText(Vec3 v) {
    std::string s(1, '[');
    s += FormatFloat(v.x);
    s += ", ";
    s += FormatFloat(v.y);
    s += ", ";
    s += FormatFloat(v.z);
    s += ']';
    return s;
}

bool IsFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// A side or radius the physics can use: the size of a negative one, the smallest size for 0.
float UsableSize(float s) {
    // The comparison is false for NaN, so NaN also becomes the smallest size, while infinity
    // passes through. For example, -2 gives 2 and 0.0004 gives 0.001.
    const float a = std::fabs(s);
    return a >= kMinColliderSize ? a : kMinColliderSize;
}

}  // namespace

// Climbs from the object itself to the root. A body that is disabled or not yet awake is skipped
// and the search goes on, so a collider can belong to a body further up.
RigidBody* NearestRigidBody(const Object& object) {
    for (const Object* o = &object; o; o = o->Parent())
        for (size_t i = 0; i < o->ComponentCount(); ++i)
            if (auto* b = dynamic_cast<RigidBody*>(o->ComponentAt(i)); b && b->IsAwake() && b->IsActiveAndEnabled())
                return b;
    return nullptr;
}

void Collider::Awake() {
    Validate();
    Physics(GetWorld());
}

void Collider::OnEnable() { Physics(GetWorld()).Add(*this); }

void Collider::OnDisable() {
    // With no physics world found there is nothing to leave.
    if (PhysicsWorld* physics = FindPhysics(GetWorld())) physics->Remove(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (trigger == m_isTrigger) return;
    m_isTrigger = trigger;
    Changed();
}

RigidBody* Collider::AttachedRigidBody() const {
    // Terrain stays static even below an object that has a RigidBody.
    return Shape() == ColliderShape::Terrain ? nullptr : NearestRigidBody(GetObject());
}

void BoxCollider::Fields(FieldVisitor& v) {
    v("center", m_center);
    v("size", m_size);
    v("isTrigger", m_isTrigger);
}

void BoxCollider::Validate() {
    const Vec3 usable{UsableSize(m_size.x), UsableSize(m_size.y), UsableSize(m_size.z)};
    if (usable == m_size) return;
    GetLog().Error("BoxCollider on " + GetObject().Path() + " has size " + VecText(m_size) +
                   "; every side must be above 0, using " + VecText(usable) + ".");
    m_size = usable;
}

void BoxCollider::SetCenter(Vec3 center) {
    if (!IsFinite(center)) {
        GetLog().Error("BoxCollider on " + GetObject().Path() + ": a center that is not finite is ignored.");
        return;
    }
    m_center = center;
    Changed();
}

void BoxCollider::SetSize(Vec3 size) {
    if (!IsFinite(size)) {
        GetLog().Error("BoxCollider on " + GetObject().Path() + ": a size that is not finite is ignored.");
        return;
    }
    m_size = size;
    // Validate reads and corrects the stored field, so it must run after the assignment.
    Validate();
    Changed();
}

void SphereCollider::Fields(FieldVisitor& v) {
    v("center", m_center);
    v("radius", m_radius);
    v("isTrigger", m_isTrigger);
}

void SphereCollider::Validate() {
    const float usable = UsableSize(m_radius);
    if (usable == m_radius) return;
    GetLog().Error("SphereCollider on " + GetObject().Path() + " has radius " + FormatFloat(m_radius) +
                   "; the radius must be above 0, using " + FormatFloat(usable) + ".");
    m_radius = usable;
}

void SphereCollider::SetCenter(Vec3 center) {
    if (!IsFinite(center)) {
        GetLog().Error("SphereCollider on " + GetObject().Path() + ": a center that is not finite is ignored.");
        return;
    }
    m_center = center;
    Changed();
}

void SphereCollider::SetRadius(float radius) {
    // UsableSize would let infinity through, so it has to be stopped here; the old radius stays.
    if (!std::isfinite(radius)) {
        GetLog().Error("SphereCollider on " + GetObject().Path() + ": a radius that is not finite is ignored.");
        return;
    }
    m_radius = radius;
    Validate();
    Changed();
}

void TerrainCollider::Fields(FieldVisitor& v) { v("isTrigger", m_isTrigger); }

Terrain* TerrainCollider::GetTerrain() const { return GetComponent<Terrain>(); }

}  // namespace engine
