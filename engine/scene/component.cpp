#include "engine/scene/component.h"

#include "engine/core/world.h"

namespace engine {

Component::~Component() = default;

HandleId Component::Id() const { return {&m_world->Slots(), m_slot, m_world->Slots().Generation(m_slot)}; }

const std::string& Component::TypeName() const { return m_type->name; }

Log& Component::GetLog() const { return m_world->GetLog(); }
Random& Component::GetRandom() const { return m_world->GetRandom(); }
const Time& Component::GetTime() const { return m_world->GetTime(); }

bool Component::IsActiveAndEnabled() const { return m_enabled && !m_destroyed && m_object->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled || m_destroyed) return;
    m_enabled = enabled;
    if (!m_awake || !m_object->ActiveInHierarchy()) return;
    if (enabled && !m_onEnableCalled) {
        m_onEnableCalled = true;
        if (!m_started) m_world->m_startsPending = true;
        else m_world->AddToTicks(*this);
        OnEnable();
    } else if (!enabled && m_onEnableCalled) {
        m_onEnableCalled = false;
        OnDisable();
    }
}

void Component::SleepUpdate() {
    if (m_sleepUpdate) return;
    m_sleepUpdate = true;
    m_world->m_ticks[1].MarkRecheck();
}

void Component::Wake() {
    m_sleepUpdate = false;
    if (m_started && !m_destroyed) m_world->AddToTicks(*this);
}

RoutineRef Component::StartRoutine(Routine routine) { return m_world->StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineRef routine) { m_world->StopRoutine(routine); }
void Component::StopAllRoutines() { m_world->StopRoutines(*this); }

}  // namespace engine
