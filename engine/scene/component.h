#pragma once
// Components and behaviours: the things attached to scene objects.
//
// THE LIFECYCLE. The World calls these, each through one guard (CallGuarded in world.h): an
// exception is logged as "Exception in STEP of TYPE on PATH: WHAT" and goes no further, so a
// callback should report bad data to the log and return rather than throw.
//
//   Awake              Creation step. Once, when the object is first active in the hierarchy:
//                      at start-up for the whole scene, before any Start; at once for a
//                      component added (AddComponent) or cloned onto an active object. Other
//                      components may not have had theirs yet: look them up, do not call them.
//                      May clone, add components and destroy; what it makes wakes at once.
//   OnEnable           Each time the component becomes enabled on an active object (after Awake
//   OnDisable          the first time), and each time it stops being so: SetEnabled, SetActive
//                      of the object or an ancestor, a destruction, the scene's teardown.
//   Start              First-active step: once, in step 2 of the first frame in which the
//                      component is enabled on an active object, before any of its ticks.
//                      Step 2 repeats until nothing waits, so what a Start enables or clones
//                      starts in the same frame.
//   FixedUpdate        Physics tick, once per fixed step of step 3, before the simulation.
//   OnCollisionEnter   After the simulation of a fixed step, for each pair that began touching,
//   OnTriggerEnter     in component creation order (never the physics library's). Called from
//                      the world, not from inside the simulation: may move, clone, destroy.
//   Update             Frame tick (step 4). Not called while the component sleeps
//                      (SleepUpdate), which is for ticks that would change nothing.
//   LateUpdate         Late frame tick (step 6), after routines resumed (step 5).
//   OnGUI              Immediate-mode UI pass (step 7): draws with Gui(world); the draw list
//                      starts empty each pass.
//   OnDestroy          When the component or its object is destroyed (only if Awake ran), also
//                      at a scene reload and at teardown. Routines it owns end after it.
//   OnApplicationQuit  When the run ends: every awoken component on an active object, enabled
//                      or not, in scene order, after the end dump and before the quit dump.
//
// Ticks come only after Start. At its turn a component is called only if it still exists, is
// enabled and its object is active in the hierarchy; one switched off, deactivated or destroyed
// earlier in the same step is skipped, and one added during a step waits for the next.
// Destroy (at the end of the frame, or after a delay) may be called from any callback; the
// component's memory is freed at the end of the frame, so a callback that destroys its own
// object at once (DestroyImmediate) may still return normally, and handles to it read empty.
// Routines (engine/core/routine.h, StartRoutine) run at once to their first wait and resume in
// step 5, in the order they were started.
#include <cstdint>
#include <new>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "engine/scene/object.h"
#include "engine/scene/references.h"

namespace engine {

class FieldVisitor;
class World;
class Log;
class Random;
struct Time;
struct TypeInfo;
struct Collision;
class Collider;

class Component {
public:
    virtual ~Component();
    // A component's memory is its world's (a pool block, see World::NewComponent) or the
    // heap's: delete destroys it and gives the memory back to where it came from.
    static void operator delete(Component* c, std::destroying_delete_t);
    static void operator delete(void* p) { ::operator delete(p); }  ///< when a constructor throws

    // The lifecycle: see the top of this file.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void FixedUpdate() { m_unused |= kFixedUpdateBit; }
    virtual void Update() { m_unused |= kUpdateBit; }
    virtual void LateUpdate() { m_unused |= kLateUpdateBit; }
    virtual void OnGUI() { m_unused |= kGuiBit; }
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    /// The type's one field list: loads scene values, writes dumps, remaps clone references.
    virtual void Fields(FieldVisitor&) {}

    HandleId Id() const;
    Object& GetObject() const { return *m_object; }
    World& GetWorld() const { return m_object->GetWorld(); }
    const TypeInfo& Type() const { return *m_type; }
    const std::string& TypeName() const;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    /// Enabled, on an object active in the hierarchy, and not destroyed.
    bool IsActiveAndEnabled() const;
    bool IsAwake() const { return m_awake; }
    /// A sleeping component gets no frame ticks until woken. Only for components whose frame
    /// tick would change nothing while asleep: the engine then skips them at no cost.
    void SleepUpdate();
    void WakeUpdate() {
        if (m_sleepUpdate) Wake();
    }
    bool IsUpdateSleeping() const { return m_sleepUpdate; }
    bool HasStarted() const { return m_started; }
    bool IsDestroyedComponent() const { return m_destroyed; }
    /// Place among the components of its object: grows with every component added.
    uint64_t Sequence() const { return m_seq; }

    // Shortcuts to the owning object and world.
    template <class T>
    T* GetComponent() const { return m_object->GetComponent<T>(); }
    template <class T>
    T* GetComponentInParent() const { return m_object->GetComponentInParent<T>(); }
    Log& GetLog() const;
    Random& GetRandom() const;
    const Time& GetTime() const;

    // Routines owned by this component.
    RoutineRef StartRoutine(Routine routine);
    void StopRoutine(RoutineRef routine);
    void StopAllRoutines();

protected:
    Component() = default;
    // Copies settings, never the engine's bookkeeping: a clone gets the source's field values
    // and enabled flag, and a place of its own.
    Component(const Component& o) : m_enabled(o.m_enabled) {}
    Component& operator=(const Component& o) {
        m_enabled = o.m_enabled;
        return *this;
    }

private:
    friend class World;
    friend class SceneBuilder;
    friend class Object;
    static constexpr uint8_t kFixedUpdateBit = 1, kUpdateBit = 2, kLateUpdateBit = 4, kGuiBit = 8, kStartBit = 16;
    void Wake();

    // Kept small: every component of a million-cell grid pays for each word here. The world
    // is the object's.
    Object* m_object = nullptr;
    const TypeInfo* m_type = nullptr;
    uint64_t m_seq = 0;
    uint32_t m_slot = 0;
    bool m_enabled = true;
    bool m_awake : 1 = false;
    bool m_started : 1 = false;
    bool m_onEnableCalled : 1 = false;  ///< OnEnable ran and OnDisable has not since
    bool m_destroyed : 1 = false;
    bool m_sleepUpdate : 1 = false;
    bool m_objectActive : 1 = false;    ///< copy of the object's active-in-hierarchy, read by every tick
    bool m_pooled : 1 = false;          ///< its memory is from a world's pool, not the heap
    uint8_t m_unused = 0;               ///< callbacks the type does not override (found on first call)
    uint8_t m_inLists = 0;              ///< the world's call lists this component is in (bits as above)
};

/// Base of the system's behaviours (script components). Engine components derive from
/// Component directly; the difference is only in the documentation of the scene format.
class Behaviour : public Component {
protected:
    Behaviour() = default;
    Behaviour(const Behaviour&) = default;
    Behaviour& operator=(const Behaviour&) = default;
};

}  // namespace engine
