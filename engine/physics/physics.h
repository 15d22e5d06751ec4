#pragma once
// The physics world of a World, on Bullet (only the .cpp files of this folder see Bullet).
//
// It is made the first time a physics component wakes up (Physics(world)) and owned by the
// World, which steps it once per fixed step: Simulate runs one Bullet step of the fixed step
// (the World keeps the accumulator), DispatchContacts then calls the collision and trigger
// handlers of the pairs that began touching in that step.
//
// Before each step the scene is brought into the simulation: components added, removed,
// switched or changed, static colliders moved, bodies whose objects were moved by code
// teleported. After it the bodies' objects and velocities are written back.
//
// Everything happens in the order components were created (scene order for a loaded scene),
// never in Bullet's internal order, so a scene and a seed give the same run every time.
#include <memory>

#include "engine/core/handle.h"
#include "engine/scene/world.h"
#include "engine/core/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"

namespace engine {

/// What a collision handler learns about the other side of a contact that began.
struct Collision {
    Handle<Collider> collider;    ///< the other collider
    Handle<Object> object;        ///< its object
    Handle<RigidBody> rigidBody;  ///< the other body; null for a static collider
    Vec3 point;                   ///< the first contact point, world axes
    Vec3 normal;                  ///< contact normal, pointing from the other collider towards this one
    Vec3 relativeVelocity;        ///< the other body's velocity minus this one's, before the step
};

class PhysicsWorld final : public Service {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// One fixed step: the simulation, then the collision and trigger handlers of what began.
    void OnFixedStep(float fixedDeltaTime) override {
        Simulate(fixedDeltaTime);
        DispatchContacts();
    }
    void Simulate(float fixedDeltaTime);  ///< one Bullet step of the fixed step
    void DispatchContacts();              ///< handlers of the pairs that began touching in it

    Vec3 Gravity() const;
    void SetGravity(Vec3 gravity);

    /// The colliders that overlap a box (exactly, not by bounding boxes), triggers included,
    /// in creation order. Writes at most capacity of them to the first slots of buffer and
    /// leaves the slots after the last one as they were; returns how many it wrote.
    int OverlapBox(Vec3 center, Vec3 halfExtents, Handle<Collider>* buffer, int capacity,
                   Quat orientation = Quat::Identity());

    /// Opens and closes a batch of box queries (see OverlapBatch); batches nest.
    void BeginOverlapBatch();
    void EndOverlapBatch();

    // Called by the physics components as they are enabled and disabled.
    void Add(RigidBody& body);
    void Remove(RigidBody& body);
    void Add(Collider& collider);
    void Remove(Collider& collider);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// While one is open, box queries share one look at the scene: it is brought into the simulation
/// at the first query and again only after physics components were enabled or disabled. For a
/// caller that moves no objects and changes no collider settings between its queries (a fire
/// grid's pass over its burning cells). Does nothing in a world without physics.
class OverlapBatch {
public:
    explicit OverlapBatch(World& world);
    ~OverlapBatch();
    OverlapBatch(const OverlapBatch&) = delete;
    OverlapBatch& operator=(const OverlapBatch&) = delete;

private:
    PhysicsWorld* m_physics;
};

/// The world's physics, made and installed on first use.
PhysicsWorld& Physics(World& world);
/// The world's physics if it has one already.
PhysicsWorld* FindPhysics(World& world);

}  // namespace engine
