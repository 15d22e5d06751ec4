#pragma once
// Components and behaviours: the things attached to scene objects.
//
// Lifecycle, as the World drives it (docs/engine.md has the whole frame):
//
//   Awake              creation step: once, when the object is first active in the hierarchy
//                      (at start-up for the whole scene before any Start; at once for a
//                      component added or cloned at run time onto an active object).
//   OnEnable/OnDisable each time the component becomes enabled and active, or stops being so.
//   Start              first-active step: once, in step 2 of the first frame in which the
//                      component is enabled on an active object. Ticks come only after it.
//   FixedUpdate        physics tick, once per fixed step (step 3).
//   OnCollisionEnter, OnTriggerEnter  after each physics simulation step (step 3).
//   Update             frame tick (step 4).
//   LateUpdate         late frame tick (step 6), after routines resumed (step 5).
//   OnGUI              immediate-mode UI pass (step 7).
//   OnDestroy          when destroyed (only if Awake ran).
//   OnApplicationQuit  when the run ends, in scene order, before the quit dump.
//
// At its turn a component is called only if it still exists, is enabled and its object is
// active in the hierarchy; one switched off, deactivated or destroyed earlier in the same step
// is skipped, and one added during a step waits for the next. Callbacks never throw across
// the engine: report bad data to the log and return.
#include <cstdint>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "engine/scene/object.h"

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

    // Lifecycle; see the top of this file.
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
