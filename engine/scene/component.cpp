/*
 * Carries a component through enabling, sleeping and destruction, and passes requests for services
 * and routines on to its world. Enabling and disabling keep a flag that pairs the two callbacks,
 * so neither runs twice in a row from here.
 */
#include "engine/scene/component.h"

#include "engine/scene/world.h"

namespace engine {

Component::~Component() = default;

void Component::operator delete(Component* c, std::destroying_delete_t) {
    // Read before the destructor ends the object: whether its memory is pooled, and where the
    // whole object (not its Component part) begins.
    const bool pooled = c->m_pooled;
    void* memory = dynamic_cast<void*>(c);
    // A destroying delete receives the object still alive, so the destructor has to be called by
    // hand before the memory is released.
    c->~Component();
    if (pooled) ObjectPool::Free(memory);
    else ::operator delete(memory);
}

HandleId Component::Id() const {
    const SlotTable& slots = GetWorld().Slots();
    return {&slots, m_slot, slots.Generation(m_slot)};
}

const std::string& Component::TypeName() const { return m_type->name; }

Log& Component::GetLog() const { return GetWorld().GetLog(); }
Random& Component::GetRandom() const { return GetWorld().GetRandom(); }
const Time& Component::GetTime() const { return GetWorld().GetTime(); }

bool Component::IsActiveAndEnabled() const { return m_enabled && !m_destroyed && m_object->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled || m_destroyed) return;
    m_enabled = enabled;
    // Before the component is awake, or while its object is inactive, only the flag changes and no
    // callback runs.
    if (!m_awake || !m_object->ActiveInHierarchy()) return;
    if (enabled && !m_onEnableCalled) {
        // Set before the callback, so a nested call from inside OnEnable sees the component as
        // already enabled.
        m_onEnableCalled = true;
        if (!m_started) GetWorld().NoteStartPending();
        else GetWorld().NoteEnabled(*this);
        CallGuarded(GetWorld(), this, "OnEnable", [&] { OnEnable(); });
    } else if (!enabled && m_onEnableCalled) {
        m_onEnableCalled = false;
        CallGuarded(GetWorld(), this, "OnDisable", [&] { OnDisable(); });
    }
}

void Component::SleepUpdate() {
    if (m_sleepUpdate) return;
    m_sleepUpdate = true;
    GetWorld().NoteUpdateSleeping();
}

void Component::Wake() {
    m_sleepUpdate = false;
    // A component that has not started, or is destroyed, only has its sleep flag cleared.
    if (m_started && !m_destroyed) GetWorld().NoteEnabled(*this);
}

RoutineRef Component::StartRoutine(Routine routine) { return GetWorld().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineRef routine) { GetWorld().StopRoutine(routine); }
void Component::StopAllRoutines() { GetWorld().StopRoutines(*this); }

}  // namespace engine
