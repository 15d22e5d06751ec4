/*
 * Keeps a Bullet world in step with the scene. Each registered collider and body has a record in a
 * map keyed by creation sequence, and the passes walk those maps. Simulate syncs the scene,
 * applies queued inputs, runs Bullet, writes poses and velocities back and collects new contacts,
 * which DispatchContacts later delivers. OverlapBox runs the same sync before it queries. Within a
 * sync, edits are first turned into flags (structureChanged, rebuild) and the Bullet objects are
 * rebuilt afterwards, bodies before the triggers that ride on them, because a rider is placed from
 * its body's transform.
 */
#include "engine/physics/physics.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_writer.h"
#include "engine/terrain/terrain.h"

namespace engine {

/// The physics world's way into the components' engine-side state.
struct PhysicsAccess {
    // Hands out a reference, so the step can read the queued inputs and reset them in place.
    static RigidBodyInputs& Inputs(RigidBody& b) { return b.m_inputs.value; }
    static void StoreVelocities(RigidBody& b, Vec3 velocity, Vec3 angularVelocity) {
        b.m_velocity = velocity;
        b.m_angularVelocity = angularVelocity;
    }
    // Reading clears the flag, so a caller that sees true must record the change itself; a second
    // call reports nothing.
    static bool TakeChanged(Collider& c) { return std::exchange(c.m_changed, false); }
};

namespace {

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
bool IsFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxAbs(Vec3 v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

// Collision filter groups. Static colliders never meet each other; kinematic bodies and the
// triggers that ride on bodies meet static colliders so that triggers see them.
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kRiderGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kAllGroups = btBroadphaseProxy::AllFilter;

constexpr int kBodyTag = 1, kColliderTag = 2;  // btCollisionObject user index: what the user pointer is

// A solid ball has the moment 2/5 · m · r², so radius 0.5 gives 0.4 · 0.25 = 0.1 per unit of mass.
constexpr float kSphereInertiaFactor = 0.1f;  // a body without colliders turns like a ball of radius 0.5

// The centre is in the collider object's own frame, before scale. A terrain has no such offset and
// falls through to zero.
Vec3 CenterOf(const Collider& c) {
    switch (c.Shape()) {
        case ColliderShape::Box: return static_cast<const BoxCollider&>(c).Center();
        case ColliderShape::Sphere: return static_cast<const SphereCollider&>(c).Center();
        case ColliderShape::Terrain: break;
    }
    return {};
}

/// A box or sphere of a collider, scaled by its object's lossy scale.
std::unique_ptr<btCollisionShape> MakeConvexShape(const Collider& c, Vec3 scale, float& volume) {
    // A sphere cannot be stretched, so it takes the largest axis scale: radius 0.5 under scale (1,
    // -3, 2) becomes 1.5. The volume goes out to the caller, which shares a body's mass by it.
    if (c.Shape() == ColliderShape::Sphere) {
        const float r = std::max(static_cast<const SphereCollider&>(c).Radius() * MaxAbs(scale), kMinColliderSize);
        volume = 4.f / 3.f * SIMD_PI * r * r * r;
        return std::make_unique<btSphereShape>(r);
    }
    // Abs undoes the sign of a mirrored scale. Each full side is held to the minimum before
    // halving, so a flat box still has some thickness.
    const Vec3 s = Abs(Scale(static_cast<const BoxCollider&>(c).Size(), scale));
    const Vec3 half{std::max(s.x, kMinColliderSize) * 0.5f, std::max(s.y, kMinColliderSize) * 0.5f,
                    std::max(s.z, kMinColliderSize) * 0.5f};
    volume = 8.f * half.x * half.y * half.z;
    return std::make_unique<btBoxShape>(ToBt(half));
}

/// The pose of a point and rotation of object's own frame in the frame of its ancestor body
/// (that body's scale applies, its position and rotation do not). False if body is not above.
bool PoseInBody(const Object& object, const Object& body, Vec3 point, Vec3& position, Quat& rotation) {
    // Climbs from object to body, applying each local scale, rotation and position on the way. The
    // outputs stay untouched when the climb runs out of parents.
    Vec3 p = point;
    Quat r = Quat::Identity();
    // The loop stops before the body's own local transform; when object is the body it does not
    // run and only the final scaling applies.
    for (const Object* o = &object; o != &body; o = o->Parent()) {
        if (!o) return false;
        // With scale 2 and position (0, 1, 0) and no rotation, the point (1, 0, 0) becomes (2, 1,
        // 0) in the parent's frame; a body scale of 3 later makes it (6, 3, 0).
        p = o->LocalPosition() + o->LocalRotation() * Scale(o->LocalScale(), p);
        r = o->LocalRotation() * r;
    }
    position = Scale(body.LossyScale(), p);
    rotation = r;
    return true;
}

}  // namespace

// Owns the Bullet world and the records behind it. Records sit in unique_ptrs because Bullet user
// pointers and the bodies' child lists hold their raw addresses, which must not move while the
// maps change.
struct PhysicsWorld::Impl {
    // Static has its own collision object and no body; Child is a part of its body's compound
    // shape; Rider is a trigger on a body, with its own collision object that is carried along.
    // None means not yet assigned, or its body has just gone.
    enum class Role { None, Static, Child, Rider };

    struct ColliderRec {
        Handle<Collider> handle;
        Collider* collider = nullptr;  // valid while handle is
        uint64_t seq = 0;
        Role role = Role::None;
        // Kept as a sequence instead of a pointer, so a body that was removed is simply not found
        // by FindBody. It is 0 when there is no body.
        uint64_t bodySeq = 0;  // the body of a Child or Rider
        // Compared with the live setting to notice that a collider was turned into a trigger or
        // back.
        bool trigger = false;  // as built
        bool rebuild = true;
        // What the built shape and placement were made from, to notice changes.
        Vec3 keyPosition, keyScale, terrainSize;
        Quat keyRotation;
        // A static collider that gets a new parent may now be under a body, so a change here makes
        // the roles be worked out again.
        const Object* keyParent = nullptr;
        int terrainResolution = 0;
        bool hasTerrain = false;
        btTransform inBody = btTransform::getIdentity();  // a Rider's place on its body
        // The collision object of a Static collider or a Rider.
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;
        std::vector<float> heights;  // a terrain's heights, which its shape reads in place
        // Keeps the missing-terrain error to one message; it is cleared once a terrain is found,
        // so losing it again is reported again.
        bool reportedNoTerrain = false;
        bool reportedTerrainOnBody = false;
    };

    // The simulation side of one RigidBody. The btRigidBody is made once and then kept through
    // rebuilds, while its shapes are replaced.
    struct BodyRec {
        Handle<RigidBody> handle;
        RigidBody* body = nullptr;
        uint64_t seq = 0;
        bool rebuild = true;
        bool kinematic = false;  // as built
        std::unique_ptr<btRigidBody> rigid;
        std::unique_ptr<btCollisionShape> shape;
        // A btCompoundShape does not own its children, so they are kept alive here for as long as
        // the compound uses them.
        std::vector<std::unique_ptr<btCollisionShape>> childShapes;
        // Index i here, in childShapes and in the compound must mean the same part, since contacts
        // name a part by its index.
        std::vector<ColliderRec*> children;  // by compound child index; null once removed
        Vec3 writtenPosition;                // the object's pose as the simulation last left it
        Quat writtenRotation;
        Vec3 stepVelocity;  // going into the step, for the collision reports
        // Taken just before the step, so a body that falls asleep during it still gets its last
        // pose written back.
        bool activeInStep = false;
        bool reportedRange = false;
    };

    // Ordered by a and then b, so (1, 9) comes before (2, 3). Storing the smaller sequence first
    // gives a pair one key whichever way Bullet reports it.
    struct PairKey {
        uint64_t a, b;  // collider sequences, a < b
        friend bool operator<(const PairKey& x, const PairKey& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
        friend bool operator==(const PairKey&, const PairKey&) = default;
    };

    // A contact waiting for its handlers. It carries handles and copied values instead of records,
    // because an earlier handler may remove what a later report refers to.
    struct Begin {
        PairKey key;
        bool trigger;
        Handle<Collider> colliderA, colliderB;
        Handle<RigidBody> bodyA, bodyB;
        Vec3 point, normal;  // normal from b towards a
        Vec3 velocityA, velocityB;
    };

    explicit Impl(World& w) : world(w) {
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        dynamics = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
        dynamics->setGravity(btVector3(0, -9.81f, 0));
        // Makes Bullet process overlapping pairs in a sorted order instead of one that depends on
        // its internal hashing, which repeatable runs need.
        dynamics->getDispatchInfo().m_deterministicOverlappingPairs = true;
        // Bullet then skips the bounds of inactive objects, so code here that moves an object
        // refreshes its bounds itself.
        dynamics->setForceUpdateAllAabbs(false);
    }

    // Members are destroyed in reverse order, so the records and their shapes go before the Bullet
    // world. Taking the objects out first keeps that world from touching freed objects in its own
    // destructor.
    ~Impl() {
        for (auto& [seq, c] : colliders)
            if (c->object) dynamics->removeCollisionObject(c->object.get());
        for (auto& [seq, b] : bodies)
            if (b->rigid) dynamics->removeRigidBody(b->rigid.get());
    }

    World& world;
    // The dynamics world keeps raw pointers to the four objects declared before it, so it has to
    // stay declared after them in order to be destroyed first.
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;

    // A std::map iterates by ascending key, and that is what gives the passes their creation
    // order.
    std::map<uint64_t, std::unique_ptr<ColliderRec>> colliders;  // by creation sequence
    std::map<uint64_t, std::unique_ptr<BodyRec>> bodies;
    // Set when a collider may have gained, lost or changed its body; ResolveRoles clears it.
    bool structureChanged = false;
    int overlapBatches = 0;      // open OverlapBatch scopes
    bool overlapSynced = false;  // the scene was synced for the open batch and is unchanged since
    // Pairs known to touch after the last step. FindBegins looks them up by binary search, so the
    // order must be kept.
    std::vector<PairKey> touching;  // sorted
    std::vector<Begin> begins;

    BodyRec* FindBody(uint64_t seq) {
        auto it = bodies.find(seq);
        return it == bodies.end() ? nullptr : it->second.get();
    }
    ColliderRec* FindCollider(uint64_t seq) {
        auto it = colliders.find(seq);
        return it == colliders.end() ? nullptr : it->second.get();
    }

    /// The collider a contact point on a collision object belongs to.
    ColliderRec* ColliderAt(const btCollisionObject* o, int childIndex) const {
        // A standalone object points straight at its collider's record; for a body, the contact's
        // part index picks the child. Objects with neither tag, such as the box of a query, give
        // null.
        if (o->getUserIndex() == kColliderTag) return static_cast<ColliderRec*>(o->getUserPointer());
        if (o->getUserIndex() != kBodyTag) return nullptr;
        const auto* b = static_cast<const BodyRec*>(o->getUserPointer());
        // The slot may hold null when that collider has left the body but the compound has not
        // been rebuilt yet, so callers must check the result.
        if (childIndex >= 0 && size_t(childIndex) < b->children.size()) return b->children[size_t(childIndex)];
        // Without a usable index a body with one part is still unambiguous; with several parts
        // there is no answer.
        return b->children.size() == 1 ? b->children[0] : nullptr;
    }

    /// Bodies resting on an object that goes away or moves must not sleep on in the air.
    void WakeTouching(const btCollisionObject* o) {
        // The contact manifolds are the record of who touches whom, so this has to be called
        // before the object leaves the world, which discards its manifolds.
        const int n = dispatcher->getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            // Picks the opposite side of a manifold that involves o, or null for one that does
            // not.
            const btCollisionObject* other = m->getBody0() == o ? m->getBody1() : m->getBody1() == o ? m->getBody0() : nullptr;
            if (other && !other->isStaticOrKinematicObject()) const_cast<btCollisionObject*>(other)->activate(true);
        }
    }

    // Without this a collider removed and added again under the same sequence could count as still
    // touching, and its new contact would not be reported.
    void ForgetPairs(uint64_t seq) {
        std::erase_if(touching, [seq](const PairKey& k) { return k.a == seq || k.b == seq; });
    }

    // Does nothing when no object was built. The order matters: neighbours are woken while the
    // contacts exist, the object leaves the world, then the object, its shape and finally the
    // heights the shape reads are released.
    void RemoveStandalone(ColliderRec& c) {
        if (!c.object) return;
        WakeTouching(c.object.get());
        dynamics->removeCollisionObject(c.object.get());
        c.object.reset();
        c.shape.reset();
        c.heights.clear();
    }

    // Undoes what the current role built, leaving the record ready for a new one. A Child has no
    // object of its own, so its body is marked for rebuilding instead.
    void LeaveRole(ColliderRec& c) {
        if (c.role == Role::Child) {
            if (BodyRec* b = FindBody(c.bodySeq)) {
                // The slot is emptied and not erased, so the later parts keep the indices the
                // existing compound still uses.
                std::replace(b->children.begin(), b->children.end(), &c, static_cast<ColliderRec*>(nullptr));
                b->rebuild = true;
            }
        } else {
            RemoveStandalone(c);
        }
        c.role = Role::None;
        c.bodySeq = 0;
    }

    // An unknown sequence is ignored. LeaveRole must come before the erase, since Bullet or the
    // body's child list may still point at the record.
    void RemoveColliderRec(uint64_t seq) {
        auto it = colliders.find(seq);
        if (it == colliders.end()) return;
        LeaveRole(*it->second);
        ForgetPairs(seq);
        colliders.erase(it);
    }

    // An unknown sequence is ignored. The body's parts lose their role here; its riders keep a
    // bodySeq that no longer resolves. Setting structureChanged has ResolveRoles give both a new
    // place at the next sync.
    void RemoveBodyRec(uint64_t seq) {
        auto it = bodies.find(seq);
        if (it == bodies.end()) return;
        BodyRec& b = *it->second;
        // There is no rigid body yet if the component goes away before its first sync.
        if (b.rigid) {
            WakeTouching(b.rigid.get());
            dynamics->removeRigidBody(b.rigid.get());
        }
        for (auto& [cseq, c] : colliders)
            if (c->bodySeq == seq && c->role == Role::Child) {
                // Set directly instead of through LeaveRole, because the body whose compound would
                // need rebuilding is about to be erased.
                c->role = Role::None;
                c->bodySeq = 0;
            }
        bodies.erase(it);
        structureChanged = true;
    }

    // ---- bringing the scene into the simulation ----

    void DropDead() {
        // Sequences are gathered first and removed afterwards, since removal erases from the map
        // being walked. This has to open a sync: later passes use the raw component pointers,
        // which hold only while the handles do.
        std::vector<uint64_t> dead;
        for (auto& [seq, c] : colliders)
            if (!c->handle) dead.push_back(seq);
        for (uint64_t seq : dead) RemoveColliderRec(seq);
        dead.clear();
        for (auto& [seq, b] : bodies)
            if (!b->handle) dead.push_back(seq);
        for (uint64_t seq : dead) RemoveBodyRec(seq);
    }

    // Gives each collider its role from the nearest RigidBody above it and from its trigger
    // setting, and marks what must be rebuilt when the role or the body differs from before.
    void ResolveRoles() {
        structureChanged = false;
        for (auto& [seq, rec] : colliders) {
            ColliderRec& c = *rec;
            Collider& collider = *c.collider;
            BodyRec* body = nullptr;
            if (collider.Shape() == ColliderShape::Terrain) {
                // A terrain stays static even below a body; the flag limits the warning to one per
                // record.
                if (NearestRigidBody(collider.GetObject()) && !c.reportedTerrainOnBody) {
                    c.reportedTerrainOnBody = true;
                    world.GetLog().Warning("TerrainCollider on " + collider.GetObject().Path() +
                                           " is always static; the RigidBody above it does not move it.");
                }
            } else if (RigidBody* rb = NearestRigidBody(collider.GetObject())) {
                // A RigidBody that is not registered here is not found, and the collider is then
                // treated as static.
                body = FindBody(rb->Sequence());
            }
            const Role role = !body ? Role::Static : collider.IsTrigger() ? Role::Rider : Role::Child;
            const uint64_t bodySeq = body ? body->seq : 0;
            // An unchanged collider is skipped, so working out the roles again does not rebuild
            // the whole scene.
            if (role == c.role && bodySeq == c.bodySeq) continue;
            LeaveRole(c);
            c.role = role;
            c.bodySeq = bodySeq;
            // A part is built inside its body's compound, so the body is marked; static colliders
            // and riders build their own object.
            if (role == Role::Child) body->rebuild = true;
            else c.rebuild = true;
        }
    }

    /// Notices changed settings, scales and placements of colliders.
    void CheckColliders() {
        // Compares each collider with the keys saved when it was built and sets flags for Rebuild.
        // A static collider that merely moved is the exception and is placed at once. May set
        // structureChanged, which SyncScene then handles with a second round.
        for (auto& [seq, rec] : colliders) {
            ColliderRec& c = *rec;
            Collider& collider = *c.collider;
            const Object& o = collider.GetObject();
            bool changed = PhysicsAccess::TakeChanged(collider);
            if (c.role == Role::None) continue;
            if (collider.IsTrigger() != c.trigger) {
                structureChanged = true;  // a trigger on a body rides apart from its compound
                changed = true;
            }
            if (c.role == Role::Static) {
                if (o.Parent() != c.keyParent) {
                    c.keyParent = o.Parent();
                    structureChanged = true;
                }
                if (collider.Shape() == ColliderShape::Terrain) {
                    const Terrain* t = static_cast<TerrainCollider&>(collider).GetTerrain();
                    // A terrain is made from its size and resolution and ignores the object's
                    // scale, so those are what is compared, along with whether a terrain is there
                    // at all.
                    changed = changed || (t != nullptr) != c.hasTerrain ||
                              (t && (!(t->Size() == c.terrainSize) || t->Heights().resolution != c.terrainResolution));
                } else {
                    changed = changed || !(o.LossyScale() == c.keyScale);
                }
                if (changed) {
                    c.rebuild = true;
                } else if (c.object && (!(o.Position() == c.keyPosition) || !(o.Rotation() == c.keyRotation))) {
                    // A change of place alone needs no new shape. Whatever rested on the collider
                    // is woken first, so it can fall or be pushed.
                    WakeTouching(c.object.get());
                    c.object->setWorldTransform(StaticPlace(c));
                    c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
                    // The broadphase finds objects by their stored bounds, and a box query may
                    // come before the next step, so the bounds are refreshed now.
                    dynamics->updateSingleAabb(c.object.get());
                }
            } else if (c.role == Role::Child || c.role == Role::Rider) {
                BodyRec* b = FindBody(c.bodySeq);
                Vec3 p;
                Quat r;
                // The pose fails when the object has been moved out from under its body or the
                // body is gone; the roles then have to be worked out again.
                if (!b || !PoseInBody(o, b->body->GetObject(), CenterOf(collider), p, r)) {
                    structureChanged = true;
                    continue;
                }
                // The pose is relative to the body, so moving the body changes nothing here, while
                // moving the part on the body or scaling either one does.
                changed = changed || !(p == c.keyPosition) || !(r == c.keyRotation) || !(o.LossyScale() == c.keyScale);
                if (changed) {
                    if (c.role == Role::Child) b->rebuild = true;
                    else c.rebuild = true;
                }
            }
        }
    }

    void CheckBodies() {
        for (auto& [seq, b] : bodies) {
            RigidBodyInputs& in = PhysicsAccess::Inputs(*b->body);
            // A changed setting leads to a full rebuild of the body, because filter groups are
            // passed when it is added to the world and mass and inertia depend on its parts.
            if (in.settingsChanged) {
                in.settingsChanged = false;
                b->rebuild = true;
            }
        }
    }

    // Builds the body's compound shape, mass and inertia from its parts and puts it back in the
    // world. An existing btRigidBody is taken out, refitted and added again, so it keeps its pose
    // and velocities.
    void RebuildBody(BodyRec& b, const std::vector<ColliderRec*>& children) {
        RigidBody& body = *b.body;
        Object& o = body.GetObject();
        if (b.rigid) {
            WakeTouching(b.rigid.get());
            dynamics->removeRigidBody(b.rigid.get());
        }
        // The old shapes go only after the body has left the world.
        std::unique_ptr<btCollisionShape> oldShape = std::move(b.shape);
        // Held until the function returns, because the rigid body and the old compound still refer
        // to them until the new shape is set.
        std::vector<std::unique_ptr<btCollisionShape>> oldChildren = std::move(b.childShapes);
        b.childShapes.clear();
        b.children.clear();

        const bool kinematic = body.IsKinematic();
        // A mass of zero, below zero or NaN becomes 1, since Bullet would read 0 as static.
        const float mass = body.Mass() > 0 ? body.Mass() : 1.f;
        btVector3 inertia(0, 0, 0);
        // A body without parts still moves and turns, but it touches nothing. At mass 2 its moment
        // is 0.2 about each axis.
        if (children.empty()) {
            b.shape = std::make_unique<btEmptyShape>();
            inertia = btVector3(1, 1, 1) * (kSphereInertiaFactor * mass);
        } else {
            // Above 8 parts the compound gets a bounding-volume tree for finding the parts near a
            // contact; for fewer, a plain pass over them does.
            auto compound = std::make_unique<btCompoundShape>(children.size() > 8, int(children.size()));
            std::vector<float> volumes;
            std::vector<btTransform> places;
            float totalVolume = 0;
            for (ColliderRec* c : children) {
                const Object& co = c->collider->GetObject();
                Vec3 p;
                Quat r;
                PoseInBody(co, o, CenterOf(*c->collider), p, r);
                // These keys are what CheckColliders compares against, so they must hold exactly
                // the values the part was built from.
                c->keyPosition = p;
                c->keyRotation = r;
                c->keyScale = co.LossyScale();
                c->trigger = false;
                float volume = 0;
                b.childShapes.push_back(MakeConvexShape(*c->collider, c->keyScale, volume));
                places.emplace_back(ToBt(r), ToBt(p));
                compound->addChildShape(places.back(), b.childShapes.back().get());
                b.children.push_back(c);
                volumes.push_back(volume);
                totalVolume += volume;
            }
            // Principal moments about the body's origin: each part's own inertia turned into body
            // axes (off-diagonal terms dropped) plus the parallel-axis term of its offset.
            for (size_t i = 0; i < children.size(); ++i) {
                // Mass is divided by volume, as if the density were even: parts of volume 1 and 3
                // in a body of mass 8 get 2 and 6. Overlaps between parts are counted twice in the
                // total.
                const float share = totalVolume > 0 ? volumes[i] / totalVolume : 1.f / float(children.size());
                const float m = mass * share;
                btVector3 own;
                b.childShapes[i]->calculateLocalInertia(m, own);
                const btMatrix3x3 rot(places[i].getRotation());
                const btVector3 d = places[i].getOrigin();
                for (int axis = 0; axis < 3; ++axis) {
                    btScalar turned = 0;
                    // This is the diagonal of R · diag(own) · Rᵀ, which turns the part's principal
                    // moments into the body's axes.
                    for (int k = 0; k < 3; ++k) turned += rot[axis][k] * rot[axis][k] * own[k];
                    // The second term grows with the squared distance from the axis: a part of
                    // mass 3 at (0, 2, 0) adds 3 · (4 - 0) = 12 about x and z, and 3 · (4 - 4) = 0
                    // about y.
                    inertia[axis] += turned + m * (d.length2() - d[axis] * d[axis]);
                }
            }
            b.shape = std::move(compound);
        }

        const btTransform pose(ToBt(o.Rotation()), ToBt(o.Position()));
        // Pose and velocities are taken from the component only at the first build. Later builds
        // keep the simulated ones, and FollowMovedObjects deals with an object moved by code.
        if (!b.rigid) {
            btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0.f : mass, nullptr, b.shape.get(),
                                                          kinematic ? btVector3(0, 0, 0) : inertia);
            info.m_startWorldTransform = pose;
            b.rigid = std::make_unique<btRigidBody>(info);
            // ColliderAt gets from a contact back to this record through the pointer and the tag.
            b.rigid->setUserPointer(&b);
            b.rigid->setUserIndex(kBodyTag);
            b.rigid->setLinearVelocity(ToBt(body.GetVelocity()));
            b.rigid->setAngularVelocity(ToBt(body.GetAngularVelocity()));
            // Recorded as already written, so that FollowMovedObjects does not take the starting
            // pose for a move.
            b.writtenPosition = o.Position();
            b.writtenRotation = o.Rotation();
        } else {
            b.rigid->setCollisionShape(b.shape.get());
        }
        // A mass of 0 marks the body static for Bullet, and a kinematic one is static as well.
        b.rigid->setMassProps(kinematic ? 0.f : mass, kinematic ? btVector3(0, 0, 0) : inertia);
        // The kinematic flag is cleared before it is set again, so a body can be switched in both
        // directions.
        const int flags = b.rigid->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        b.rigid->setCollisionFlags(kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT : flags);
        // The plain setter leaves DISABLE_DEACTIVATION in place, so a body that stops being
        // kinematic would never sleep again; the forced one replaces it.
        b.rigid->forceActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        b.rigid->setDeactivationTime(0);
        // The flag stops Bullet from giving the body the world's gravity, both when it is added
        // and when the gravity changes.
        b.rigid->setFlags(body.UseGravity() ? b.rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                                            : b.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // Bullet's damping stays off because ApplyInputs applies the drag; with both, bodies would
        // be slowed twice.
        b.rigid->setDamping(0, 0);
        b.rigid->updateInertiaTensor();
        const bool collides = body.DetectCollisions() && !children.empty();
        // Group and mask 0 match nothing, so the body is still simulated but meets no one.
        dynamics->addRigidBody(b.rigid.get(), collides ? (kinematic ? kKinematicGroup : kDynamicGroup) : 0,
                               collides ? kAllGroups : 0);
        // Follows addRigidBody, which may set a gravity of its own, and setMassProps, as Bullet
        // stores gravity as a force made from the mass.
        b.rigid->setGravity(body.UseGravity() && !kinematic ? dynamics->getGravity() : btVector3(0, 0, 0));
        b.kinematic = kinematic;
        b.rebuild = false;
    }

    /// Where a static collider's collision object goes; remembers what that was made from.
    btTransform StaticPlace(ColliderRec& c) {
        // For a terrain, c.heights must be filled already, as the extremes are read from it.
        const Collider& collider = *c.collider;
        const Object& o = collider.GetObject();
        btTransform t;
        if (collider.Shape() == ColliderShape::Terrain) {
            const auto [lo, hi] = std::minmax_element(c.heights.begin(), c.heights.end());
            const Vec3 corner = o.Position();
            // Bullet centres a height field on the middle of its extent, while the object marks
            // the corner. Size 100 by 50 with heights from 2 to 10 puts the centre at corner +
            // (50, 6, 25). The object's rotation is left out.
            t = btTransform(btQuaternion::getIdentity(),
                            ToBt(corner + Vec3{c.terrainSize.x * 0.5f, (*lo + *hi) * 0.5f, c.terrainSize.z * 0.5f}));
        } else {
            t = btTransform(ToBt(o.Rotation()), ToBt(o.TransformPoint(CenterOf(collider))));
        }
        c.keyPosition = o.Position();
        c.keyRotation = o.Rotation();
        return t;
    }

    /// A terrain's height field; false (with a message) when there is none to build.
    bool MakeTerrainShape(ColliderRec& c) {
        auto& collider = static_cast<TerrainCollider&>(*c.collider);
        const Terrain* t = collider.GetTerrain();
        // Saved even when the build fails, so that CheckColliders notices a terrain that appears
        // later.
        c.hasTerrain = t != nullptr;
        const std::string where = "TerrainCollider on " + collider.GetObject().Path();
        if (!t) {
            if (!c.reportedNoTerrain) world.GetLog().Error(where + " needs a Terrain on the same object; it collides with nothing.");
            c.reportedNoTerrain = true;
            return false;
        }
        c.reportedNoTerrain = false;
        const TerrainHeights& h = t->Heights();
        const Vec3 size = t->Size();
        // Size and resolution are saved before they are checked, so a terrain that is turned down
        // is tried again after a change and not at each sync.
        c.terrainSize = size;
        c.terrainResolution = h.resolution;
        const int n = h.resolution;
        // One sample per side makes no cell, and the negated comparisons also turn away NaN sizes.
        if (n < 2 || h.Values().size() != size_t(n) * size_t(n) || !(size.x > 0) || !(size.z > 0)) {
            world.GetLog().Error(where + ": the terrain has no area (size or heights); it collides with nothing.");
            return false;
        }
        c.heights.resize(h.Values().size());
        // Stored heights are multiplied by size.y here, which is why the shape's vertical scaling
        // below stays 1.
        for (size_t i = 0; i < h.Values().size(); ++i) c.heights[i] = h.Values()[i] * size.y;
        const auto [lo, hi] = std::minmax_element(c.heights.begin(), c.heights.end());
        // The shape keeps a pointer into c.heights, so that vector must not be resized or cleared
        // while the shape exists. The 1 makes y the up axis.
        auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, c.heights.data(), *lo, *hi, 1, false);
        // n samples span n - 1 cells: 101 samples over a width of 200 are 2 apart.
        shape->setLocalScaling(btVector3(size.x / float(n - 1), 1, size.z / float(n - 1)));
        c.shape = std::move(shape);
        return true;
    }

    // Builds the collision object of a static collider or a rider afresh. A rider's body must have
    // its btRigidBody by then, which is why Rebuild does the bodies first.
    void RebuildStandalone(ColliderRec& c) {
        RemoveStandalone(c);
        // Cleared before the terrain can fail, so a failed build does not repeat at each sync.
        c.rebuild = false;
        Collider& collider = *c.collider;
        const Object& o = collider.GetObject();
        c.trigger = collider.IsTrigger();
        c.keyParent = o.Parent();
        c.keyScale = o.LossyScale();
        if (collider.Shape() == ColliderShape::Terrain) {
            // Leaves the record without a collision object, so later code checks c.object before
            // using it.
            if (!MakeTerrainShape(c)) return;
        } else {
            float volume = 0;
            c.shape = MakeConvexShape(collider, c.keyScale, volume);
        }
        c.object = std::make_unique<btCollisionObject>();
        c.object->setCollisionShape(c.shape.get());
        c.object->setUserPointer(&c);
        c.object->setUserIndex(kColliderTag);
        // Bullet still finds contacts for such an object but does not push anything apart, which
        // is what a trigger needs.
        const int response = c.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
        if (c.role == Role::Static) {
            c.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | response);
            c.object->setWorldTransform(StaticPlace(c));
            c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
            // The exclusive-or takes the static bit out of the full mask, so static colliders form
            // no pairs with each other.
            dynamics->addCollisionObject(c.object.get(), kStaticGroup, kAllGroups ^ kStaticGroup);
        } else {
            BodyRec* b = FindBody(c.bodySeq);
            Vec3 p;
            Quat r;
            PoseInBody(o, b->body->GetObject(), CenterOf(collider), p, r);
            c.keyPosition = p;
            c.keyRotation = r;
            // Saved so that PlaceRiders can find the rider's world place by one multiplication,
            // without walking the scene.
            c.inBody = btTransform(ToBt(r), ToBt(p));
            c.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | response);
            // A rider has to stay active for its overlaps to be tested while it is carried around.
            c.object->forceActivationState(DISABLE_DEACTIVATION);
            const btTransform t = b->rigid->getWorldTransform() * c.inBody;
            c.object->setWorldTransform(t);
            c.object->setInterpolationWorldTransform(t);
            const bool collides = b->body->DetectCollisions();
            // A rider follows its body's DetectCollisions setting, and with 0 for both filters it
            // meets nothing.
            dynamics->addCollisionObject(c.object.get(), collides ? kRiderGroup : 0, collides ? kAllGroups : 0);
        }
    }

    void Rebuild() {
        bool anyBody = false;
        for (auto& [seq, b] : bodies) anyBody = anyBody || b->rebuild;
        if (anyBody) {
            // Colliders are sorted under their bodies in one pass, and the lists keep creation
            // order, which fixes the order of the compound's parts.
            std::map<uint64_t, std::vector<ColliderRec*>> parts, riders;
            for (auto& [seq, c] : colliders)
                if (c->role == Role::Child || c->role == Role::Rider)
                    (c->role == Role::Child ? parts : riders)[c->bodySeq].push_back(c.get());
            for (auto& [seq, b] : bodies)
                if (b->rebuild) {
                    // The lookup makes an empty list for a body without parts, and RebuildBody
                    // then uses the empty shape.
                    RebuildBody(*b, parts[seq]);
                    // The body was out of the world for a moment, and its riders with it.
                    for (ColliderRec* c : riders[seq]) c->rebuild = true;
                }
        }
        // Parts are skipped here, as they have just been built into their bodies.
        for (auto& [seq, c] : colliders)
            if (c->rebuild && (c->role == Role::Static || c->role == Role::Rider)) RebuildStandalone(*c);
    }

    /// Bodies whose objects code has moved since the last step go where their objects are.
    void FollowMovedObjects() {
        // The comparison is exact on purpose: the recorded pose was read back from the object
        // itself, so a difference means something other than the write-back moved it.
        for (auto& [seq, b] : bodies) {
            const Object& o = b->body->GetObject();
            const Vec3 p = o.Position();
            const Quat r = o.Rotation();
            if (p == b->writtenPosition && r == b->writtenRotation) continue;
            Teleport(*b, p, r);
        }
    }

    // Puts a body at a pose without sweeping it there; its velocities are left alone. Both
    // transforms are set, as a difference between them would read as motion.
    void Teleport(BodyRec& b, Vec3 p, Quat r) {
        const btTransform t(ToBt(r), ToBt(p));
        // Done while the old contacts are still known, so whatever leaned on the body wakes and
        // reacts.
        WakeTouching(b.rigid.get());
        b.rigid->setWorldTransform(t);
        b.rigid->setInterpolationWorldTransform(t);
        b.rigid->activate(true);
        dynamics->updateSingleAabb(b.rigid.get());
        b.writtenPosition = p;
        b.writtenRotation = r;
    }

    // Sets each rider to its body's transform times its place on the body. It has to run after
    // whatever moves the bodies, so both SyncScene and ApplyInputs end with it.
    void PlaceRiders() {
        for (auto& [seq, c] : colliders) {
            if (c->role != Role::Rider || !c->object) continue;
            BodyRec* b = FindBody(c->bodySeq);
            if (!b) continue;
            const btTransform t = b->rigid->getWorldTransform() * c->inBody;
            c->object->setWorldTransform(t);
            c->object->setInterpolationWorldTransform(t);
            dynamics->updateSingleAabb(c->object.get());
        }
    }

    // The order counts: dead records go before their pointers are used, roles are settled before
    // colliders are compared, everything is built before bodies are moved, and riders come last
    // because they follow the bodies.
    void SyncScene() {
        DropDead();
        if (structureChanged) ResolveRoles();
        CheckColliders();
        if (structureChanged) {
            // The check may have found a new parent or a switched trigger. Roles are then settled
            // again and the colliders compared once more under their new roles.
            ResolveRoles();
            CheckColliders();
        }
        CheckBodies();
        Rebuild();
        FollowMovedObjects();
        PlaceRiders();
    }

    // ---- one step ----

    /// Applies what code asked of the bodies since the last step.
    void ApplyInputs(float dt) {
        // Expects SyncScene to have run, since each record must have its btRigidBody.
        for (auto& [seq, b] : bodies) {
            RigidBody& body = *b->body;
            RigidBodyInputs& in = PhysicsAccess::Inputs(body);
            btRigidBody& rb = *b->rigid;
            if (in.hasMovePosition || in.hasMoveRotation) {
                Object& o = body.GetObject();
                // A move that asks for only one half keeps the object's present value for the
                // other.
                const Vec3 p = in.hasMovePosition ? in.movePosition : o.Position();
                const Quat r = in.hasMoveRotation ? in.moveRotation : o.Rotation();
                const btTransform t(ToBt(r), ToBt(p));
                WakeTouching(&rb);
                rb.setWorldTransform(t);
                // A kinematic body sweeps from where it was, so it gets the velocity of the move.
                if (!b->kinematic) rb.setInterpolationWorldTransform(t);
                rb.activate(true);
                o.SetRotation(r);
                o.SetPosition(p);
                // Read back instead of copied from p and r, because the object may return slightly
                // different numbers after the conversion to its parent's frame, and
                // FollowMovedObjects would then see a move.
                b->writtenPosition = o.Position();
                b->writtenRotation = o.Rotation();
            }
            if (!b->kinematic) {
                // A velocity set by code replaces the simulated one; velocity changes are then
                // added on top of whichever applies.
                btVector3 v = in.velocitySet ? ToBt(body.GetVelocity()) : rb.getLinearVelocity();
                btVector3 w = in.angularVelocitySet ? ToBt(body.GetAngularVelocity()) : rb.getAngularVelocity();
                // A sleeping body is woken only when something was asked of it; otherwise it is
                // left asleep and its velocity untouched.
                const bool pushed = in.velocitySet || in.angularVelocitySet || !(in.velocityChange == Vec3{}) ||
                                    !(in.angularVelocityChange == Vec3{}) || !(in.force == Vec3{}) ||
                                    !(in.torque == Vec3{}) || !(in.torqueImpulse == Vec3{});
                if (pushed) rb.activate(true);
                if (rb.isActive()) {
                    v += ToBt(in.velocityChange);
                    w += ToBt(in.angularVelocityChange);
                    // At drag 0.5 and a step of 0.02 the factor is 0.99, so a speed of 10 becomes
                    // 9.9. The lower bound of 0 keeps a large drag from reversing the motion.
                    v *= std::max(0.f, 1.f - body.Drag() * dt);
                    w *= std::max(0.f, 1.f - body.AngularDrag() * dt);
                    rb.setLinearVelocity(v);
                    rb.setAngularVelocity(w);
                    // Forces and torques act over the coming step, after the drag above; the
                    // torque impulse changes the angular velocity at once.
                    rb.applyCentralForce(ToBt(in.force));
                    rb.applyTorque(ToBt(in.torque));
                    rb.applyTorqueImpulse(ToBt(in.torqueImpulse));
                }
            }
            in = RigidBodyInputs();
            // Taken after the inputs and before the solver, so contact reports give the speed of
            // approach and not the speed after the bounce.
            b->stepVelocity = FromBt(rb.getLinearVelocity());
            b->activeInStep = rb.isActive();
        }
        // SyncScene placed the riders before the moves above were applied, so they are placed
        // again.
        PlaceRiders();
    }

    /// Writes the simulation's poses and velocities back to the bodies' objects.
    void WriteBack() {
        for (auto& [seq, b] : bodies) {
            RigidBody& body = *b->body;
            btRigidBody& rb = *b->rigid;
            Vec3 v = FromBt(rb.getLinearVelocity());
            Vec3 w = FromBt(rb.getAngularVelocity());
            // Kinematic bodies are moved by code, so their poses are not written. A body asleep
            // both before and after the step has not moved and is skipped.
            if (!b->kinematic && (b->activeInStep || rb.isActive())) {
                const Vec3 p = FromBt(rb.getWorldTransform().getOrigin());
                const Quat r = FromBt(rb.getWorldTransform().getRotation());
                // One bad number would spread to the object and whatever it touches. The body
                // returns to the last pose that was written and loses its velocities, and the
                // error is logged once per body.
                if (!IsFinite(p) || !IsFinite(r) || !IsFinite(v) || !IsFinite(w)) {
                    if (!b->reportedRange) {
                        b->reportedRange = true;
                        world.GetLog().Error("RigidBody on " + body.GetObject().Path() +
                                             " left the range the simulation can handle; it is put back and stopped.");
                    }
                    Teleport(*b, b->writtenPosition, b->writtenRotation);
                    v = w = Vec3{};
                    rb.setLinearVelocity(btVector3(0, 0, 0));
                    rb.setAngularVelocity(btVector3(0, 0, 0));
                } else {
                    Object& o = body.GetObject();
                    o.SetRotation(r);
                    o.SetPosition(p);
                    // Read back from the object for the same reason as in ApplyInputs: the later
                    // comparison is exact.
                    b->writtenPosition = o.Position();
                    b->writtenRotation = o.Rotation();
                }
            }
            // Runs for kinematic and sleeping bodies as well, so the component shows the velocity
            // Bullet holds.
            PhysicsAccess::StoreVelocities(body, v, w);
        }
    }

    struct Contact {
        PairKey key;
        // False for a point that Bullet keeps while the surfaces are still slightly apart.
        bool touching;
        Vec3 point, normal;  // normal from b towards a
    };

    /// Whether two colliders' contact is reported at all, and whether as a trigger.
    bool Reported(const ColliderRec& x, const ColliderRec& y, bool& trigger) {
        // A static collider counts as body 0. Two colliders of the same body are never reported to
        // each other.
        const uint64_t bx = x.role == Role::Child || x.role == Role::Rider ? x.bodySeq : 0;
        const uint64_t by = y.role == Role::Child || y.role == Role::Rider ? y.bodySeq : 0;
        if (bx != 0 && bx == by) return false;
        trigger = x.trigger || y.trigger;
        // A trigger pair needs a body on at least one side, kinematic or not; a solid pair needs a
        // dynamic one.
        if (trigger) return bx != 0 || by != 0;
        auto dynamic = [this](uint64_t seq) {
            const BodyRec* b = seq ? FindBody(seq) : nullptr;
            return b && !b->kinematic;
        };
        return dynamic(bx) || dynamic(by);
    }

    // Reduces Bullet's contact points to one entry per collider pair and records those that were
    // not touching after the previous step.
    void FindBegins() {
        std::vector<Contact> contacts;
        const int n = dispatcher->getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            for (int j = 0; j < m->getNumContacts(); ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                ColliderRec* c0 = ColliderAt(m->getBody0(), pt.m_index0);
                ColliderRec* c1 = ColliderAt(m->getBody1(), pt.m_index1);
                if (!c0 || !c1 || c0 == c1) continue;
                bool trigger = false;
                if (!Reported(*c0, *c1, trigger)) continue;
                // Sides are swapped when Bullet has the later collider first. Its normal points
                // from body 1 to body 0, so a swap also turns the normal, keeping it pointing from
                // b towards a.
                const bool swap = c1->seq < c0->seq;
                const Vec3 normal = FromBt(pt.m_normalWorldOnB);
                contacts.push_back({swap ? PairKey{c1->seq, c0->seq} : PairKey{c0->seq, c1->seq}, pt.getDistance() <= 0,
                                    FromBt((pt.m_positionWorldOnA + pt.m_positionWorldOnB) * 0.5f),
                                    swap ? -normal : normal});
            }
        }
        // Brings the points of a pair together; a stable sort keeps their order within the pair,
        // so the same point is reported on each run.
        std::stable_sort(contacts.begin(), contacts.end(), [](const Contact& x, const Contact& y) { return x.key < y.key; });
        std::vector<PairKey> next;
        for (size_t i = 0; i < contacts.size();) {
            size_t end = i;
            const Contact* first = nullptr;
            while (end < contacts.size() && contacts[end].key == contacts[i].key) {
                if (contacts[end].touching && !first) first = &contacts[end];
                ++end;
            }
            const PairKey key = contacts[i].key;
            const bool was = std::binary_search(touching.begin(), touching.end(), key);
            // A pair begins only at a distance of 0 or less but lasts while any contact point
            // remains. Surfaces that part slightly and close again therefore give no second
            // report. The keys arrive sorted, so next is sorted too.
            if (was || first) next.push_back(key);
            if (!was && first) AddBegin(*first);
            i = end;
        }
        touching = std::move(next);
    }

    // Both records exist, as the contact was read from them in this same step.
    void AddBegin(const Contact& c) {
        ColliderRec& a = *FindCollider(c.key.a);
        ColliderRec& b = *FindCollider(c.key.b);
        Begin e;
        e.key = c.key;
        e.trigger = a.trigger || b.trigger;
        e.colliderA = Handle<Collider>(a.collider);
        e.colliderB = Handle<Collider>(b.collider);
        const BodyRec* ba = a.role == Role::Static ? nullptr : FindBody(a.bodySeq);
        const BodyRec* bb = b.role == Role::Static ? nullptr : FindBody(b.bodySeq);
        e.bodyA = ba ? Handle<RigidBody>(ba->body) : Handle<RigidBody>();
        e.bodyB = bb ? Handle<RigidBody>(bb->body) : Handle<RigidBody>();
        // A side without a body counts as standing still.
        e.velocityA = ba ? ba->stepVelocity : Vec3{};
        e.velocityB = bb ? bb->stepVelocity : Vec3{};
        e.point = c.point;
        e.normal = c.normal;
        begins.push_back(e);
    }

    // ---- handlers ----

    void Deliver(const Begin& e, bool sideA) {
        const Handle<Collider>& selfH = sideA ? e.colliderA : e.colliderB;
        const Handle<Collider>& otherH = sideA ? e.colliderB : e.colliderA;
        const Handle<RigidBody>& selfBody = sideA ? e.bodyA : e.bodyB;
        Collider* self = selfH.Get();
        Collider* other = otherH.Get();
        if (!self || !other) return;
        Collision collision;
        collision.collider = otherH;
        collision.object = Handle<Object>(&other->GetObject());
        collision.rigidBody = sideA ? e.bodyB : e.bodyA;
        collision.point = e.point;
        collision.normal = sideA ? e.normal : -e.normal;
        collision.relativeVelocity = sideA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;

        // The collider's own object hears of the contact first, then the object of its body when
        // that is a different one.
        std::vector<Handle<Object>> receivers{Handle<Object>(&self->GetObject())};
        if (RigidBody* body = selfBody.Get(); body && &body->GetObject() != &self->GetObject())
            receivers.emplace_back(&body->GetObject());
        for (const Handle<Object>& receiver : receivers) {
            Object* o = receiver.Get();
            if (!o) continue;
            // The list is copied before the calls, because a handler may add or remove components
            // on the object being walked.
            std::vector<Handle<Component>> components;
            for (size_t i = 0; i < o->ComponentCount(); ++i) components.emplace_back(o->ComponentAt(i));
            for (const Handle<Component>& h : components) {
                // A pair's reports stop once either collider is gone.
                if (!selfH || !otherH) return;
                Component* c = h.Get();
                if (!c || !c->IsActiveAndEnabled() || !c->HasStarted()) continue;
                const char* step = e.trigger ? "OnTriggerEnter" : "OnCollisionEnter";
                CallGuarded(world, c, step, [&] {
                    if (e.trigger) c->OnTriggerEnter(*otherH.Get());
                    else c->OnCollisionEnter(collision);
                });
            }
        }
    }
};

PhysicsWorld::PhysicsWorld(World& world) : m_impl(std::make_unique<Impl>(world)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Simulate(float fixedDeltaTime) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(fixedDeltaTime > 0)) return;
    Impl& m = *m_impl;
    m.SyncScene();
    m.ApplyInputs(fixedDeltaTime);
    // With 0 substeps Bullet runs exactly one step of the given length and keeps no time over.
    m.dynamics->stepSimulation(fixedDeltaTime, 0, fixedDeltaTime);
    m.WriteBack();
    m.FindBegins();
}

void PhysicsWorld::DispatchContacts() {
    // The list is taken out first, so a handler that causes new contacts to be recorded does not
    // change the one being walked.
    std::vector<Impl::Begin> begins = std::move(m_impl->begins);
    m_impl->begins.clear();
    for (const Impl::Begin& e : begins) {
        // The collider created earlier is told first.
        m_impl->Deliver(e, true);
        m_impl->Deliver(e, false);
    }
}

Vec3 PhysicsWorld::Gravity() const { return FromBt(m_impl->dynamics->getGravity()); }

void PhysicsWorld::SetGravity(Vec3 gravity) {
    if (!IsFinite(gravity)) {
        m_impl->world.GetLog().Error("SetGravity was given a value that is not a finite number; ignored.");
        return;
    }
    m_impl->dynamics->setGravity(ToBt(gravity));
    // Bullet passes a new gravity on only to bodies that are awake, so sleeping ones are set here
    // as well, and woken so that they respond to it.
    for (auto& [seq, b] : m_impl->bodies)
        if (b->rigid && !b->kinematic && b->body->UseGravity()) {
            b->rigid->setGravity(ToBt(gravity));
            b->rigid->activate(true);
        }
}

namespace {

/// Whether any triangle it is given meets a box (centre and axes from boxPlace, half-extents
/// half), touching included: the separating-axis test of a triangle against a box.
struct BoxTriangleTest : btTriangleCallback {
    BoxTriangleTest(const btTransform& boxPlace, const btVector3& half) : place(boxPlace), h(half) {}
    void processTriangle(btVector3* triangle, int, int) override {
        if (hit) return;
        // In the box's own frame the box is centred on the origin and lined up with the axes,
        // which keeps the projections below simple.
        const btVector3 v[3] = {place.invXform(triangle[0]), place.invXform(triangle[1]), place.invXform(triangle[2])};
        const btVector3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
        auto separates = [&](const btVector3& axis) {
            const btScalar p0 = axis.dot(v[0]), p1 = axis.dot(v[1]), p2 = axis.dot(v[2]);
            // The box reaches r to each side along the axis: half-extents (1, 2, 3) on axis (0, 1,
            // 0) give 2. The axis need not have length 1, as both sides of the comparison grow
            // with it.
            const btScalar r = h.x() * std::fabs(axis.x()) + h.y() * std::fabs(axis.y()) + h.z() * std::fabs(axis.z());
            // The strict comparison makes mere touching count as a hit. An axis of zero length,
            // from parallel edges, gives 0 > 0 and separates nothing.
            return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
        };
        const btVector3 axes[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
        for (const btVector3& a : axes)
            if (separates(a)) return;
        // Tries 13 axes in all: the 3 of the box, the triangle's normal and the 9 cross products
        // of edges and box axes. If none separates, the two meet.
        if (separates(e[0].cross(e[1]))) return;
        for (const btVector3& edge : e)
            for (const btVector3& a : axes)
                if (separates(a.cross(edge))) return;
        hit = true;
    }
    btTransform place;
    btVector3 h;
    bool hit = false;
};

}  // namespace

int PhysicsWorld::OverlapBox(Vec3 center, Vec3 halfExtents, Handle<Collider>* buffer, int capacity, Quat orientation) {
    Impl& m = *m_impl;
    if (capacity < 0 || (capacity > 0 && !buffer)) {
        m.world.GetLog().Error("OverlapBox needs a buffer and a capacity of 0 or more.");
        return 0;
    }
    if (!IsFinite(center) || !IsFinite(halfExtents) || !IsFinite(orientation)) {
        m.world.GetLog().Error("OverlapBox was given a value that is not a finite number.");
        return 0;
    }
    // Leaves before the sync, so asking for nothing costs nothing.
    if (capacity == 0) return 0;
    if (!m.overlapSynced) {
        m.SyncScene();
        // Outside a batch the flag stays false, so each query syncs the scene for itself.
        m.overlapSynced = m.overlapBatches > 0;
    }
    // Negative half-extents are taken as positive, and a flat box gets the same minimum thickness
    // as colliders do.
    const Vec3 h = Abs(halfExtents);
    btBoxShape box(btVector3(std::max(h.x, kMinColliderSize * 0.5f), std::max(h.y, kMinColliderSize * 0.5f),
                             std::max(h.z, kMinColliderSize * 0.5f)));
    // The query object lives on the stack and is never added to the world, so nothing has to be
    // taken out afterwards.
    btCollisionObject query;
    query.setCollisionShape(&box);
    query.setWorldTransform(btTransform(ToBt(orientation.Normalized()), ToBt(center)));

    struct Hits : btCollisionWorld::ContactResultCallback {
        Impl* impl = nullptr;
        const btCollisionObject* query = nullptr;
        std::vector<uint64_t> seqs;
        mutable std::vector<const Impl::ColliderRec*> terrains;  // tested below, not by Bullet
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            // The base test compares filter groups, which drops the colliders of bodies that do
            // not detect collisions.
            if (!ContactResultCallback::needsCollision(proxy)) return false;
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (o->getUserIndex() != kColliderTag) return true;
            const auto* c = static_cast<const Impl::ColliderRec*>(o->getUserPointer());
            if (c->collider->Shape() != ColliderShape::Terrain) return true;
            // Noted for the triangle test and refused here; the list is mutable because Bullet
            // calls this through a const method.
            terrains.push_back(c);
            return false;
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override {
            // Bullet also reports points that are near but not touching; those do not count as
            // overlap.
            if (cp.getDistance() > 0) return 0;
            // Bullet may put the query on either side, so the collider is taken from the other
            // one, with the part index that belongs to it.
            const bool otherIs1 = w0->getCollisionObject() == query;
            const Impl::ColliderRec* c = impl->ColliderAt(otherIs1 ? w1->getCollisionObject() : w0->getCollisionObject(),
                                                          otherIs1 ? index1 : index0);
            if (c) seqs.push_back(c->seq);
            return 0;
        }
    } hits;
    hits.impl = &m;
    hits.query = &query;
    hits.m_collisionFilterGroup = kAllGroups;
    hits.m_collisionFilterMask = kAllGroups;
    m.dynamics->contactTest(&query, hits);
    // Bullet would find the triangles of a height field under the box and run a penetration
    // solver (GJK and EPA) on each; whether the box meets any of them is a plain separating-axis
    // test, tens of times cheaper, with the same answer (the triangles have no margin).
    for (const Impl::ColliderRec* c : hits.terrains) {
        const btTransform boxInTerrain = c->object->getWorldTransform().inverse() * query.getWorldTransform();
        btVector3 lo, hi;
        // The bounds limit the walk to the triangles of cells near the box.
        box.getAabb(boxInTerrain, lo, hi);
        BoxTriangleTest test(boxInTerrain, box.getHalfExtentsWithMargin());
        static_cast<const btHeightfieldTerrainShape*>(c->shape.get())->processAllTriangles(&test, lo, hi);
        if (test.hit) hits.seqs.push_back(c->seq);
    }
    // Ascending sequences are creation order, and sorting puts repeats side by side: a collider
    // with several contact points is listed once.
    std::sort(hits.seqs.begin(), hits.seqs.end());
    hits.seqs.erase(std::unique(hits.seqs.begin(), hits.seqs.end()), hits.seqs.end());
    int written = 0;
    for (uint64_t seq : hits.seqs) {
        // When more colliders overlap than fit, the ones created first are kept.
        if (written == capacity) break;
        buffer[written++] = Handle<Collider>(m.FindCollider(seq)->collider);
    }
    return written;
}

// Only makes the record; the Bullet body is built at the next sync. Adding a body twice has no
// effect on its record.
void PhysicsWorld::Add(RigidBody& body) {
    Impl& m = *m_impl;
    m.overlapSynced = false;
    if (m.bodies.count(body.Sequence())) return;
    auto b = std::make_unique<Impl::BodyRec>();
    b->handle = Handle<RigidBody>(&body);
    b->body = &body;
    b->seq = body.Sequence();
    // The record starts out marked for rebuilding, so an earlier settings change needs no second
    // build.
    PhysicsAccess::Inputs(body).settingsChanged = false;
    m.bodies.emplace(b->seq, std::move(b));
    // Colliders below this object may now belong to the new body.
    m.structureChanged = true;
}

void PhysicsWorld::Remove(RigidBody& body) {
    m_impl->overlapSynced = false;
    m_impl->RemoveBodyRec(body.Sequence());
}

void PhysicsWorld::BeginOverlapBatch() { ++m_impl->overlapBatches; }

void PhysicsWorld::EndOverlapBatch() {
    // An end without a matching begin is ignored. Closing the last batch drops the shared sync, so
    // the next query looks at the scene afresh.
    if (m_impl->overlapBatches > 0 && --m_impl->overlapBatches == 0) m_impl->overlapSynced = false;
}

// Looked up once, so the begin and the end go to the same physics world.
OverlapBatch::OverlapBatch(World& world) : m_physics(FindPhysics(world)) {
    if (m_physics) m_physics->BeginOverlapBatch();
}

OverlapBatch::~OverlapBatch() {
    if (m_physics) m_physics->EndOverlapBatch();
}

// Like adding a body: a repeat is ignored, the record is made now, and the role and shape follow
// at the next sync.
void PhysicsWorld::Add(Collider& collider) {
    Impl& m = *m_impl;
    m.overlapSynced = false;
    if (m.colliders.count(collider.Sequence())) return;
    auto c = std::make_unique<Impl::ColliderRec>();
    c->handle = Handle<Collider>(&collider);
    c->collider = &collider;
    c->seq = collider.Sequence();
    PhysicsAccess::TakeChanged(collider);
    m.colliders.emplace(c->seq, std::move(c));
    m.structureChanged = true;
}

// The record and its Bullet object go at once, while the component is still there; DropDead covers
// records whose handle has died.
void PhysicsWorld::Remove(Collider& collider) {
    m_impl->overlapSynced = false;
    m_impl->RemoveColliderRec(collider.Sequence());
}

PhysicsWorld* FindPhysics(World& world) { return world.FindService<PhysicsWorld>(); }

PhysicsWorld& Physics(World& world) { return world.GetService<PhysicsWorld>(); }

}  // namespace engine
