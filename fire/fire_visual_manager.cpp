/*
 * Turns phase requests into active or inactive particle objects. The setters only record which
 * phase is wanted, clearing the other two, and the next Update applies it through the flag array
 * of that phase. Flags and systems are paired by index, in the order in which Start collected the
 * children. A request replaced before Update runs is therefore never shown.
 */
#include "fire/fire_visual_manager.h"

#include "engine/core/fields.h"

namespace fire {

void FireVisualManager::Fields(engine::FieldVisitor& v) {
    v("m_particleSystems", m_particleSystems);
    v("m_heatUp", m_heatUp);
    v("m_ignition", m_ignition);
    v("m_extinguish", m_extinguish);
    v("m_heatState", m_heatState);
    v("m_ignitionState", m_ignitionState);
    v("m_extinguishState", m_extinguishState);
    v("m_heatStateSet", m_heatStateSet);
    v("m_ignitionStateSet", m_ignitionStateSet);
    v("m_extinguishStateSet", m_extinguishStateSet);
}

void FireVisualManager::Start() {
    std::vector<engine::ParticleSystem*> systems;
    GetObject().GetComponentsInChildren(systems, false);
    m_particleSystems.assign(systems.begin(), systems.end());
    const std::string& name = GetObject().Name();
    // A size mismatch is only logged. With 3 systems and 4 flags, Apply never reads the fourth.
    if (m_heatUp.size() > m_particleSystems.size())
        GetLog().Error(name + " FireVisualManager::heatUp bigger then the number of children with Particle Systems");
    if (m_ignition.size() > m_particleSystems.size())
        GetLog().Error(name + " FireVisualManager::ignition bigger then the number of children with Particle Systems");
    if (m_extinguish.size() > m_particleSystems.size())
        GetLog().Error(name + " FireVisualManager::extingush bigger then the number of children with Particle Systems");
    // Every system starts switched off and waits for the first applied phase.
    for (auto& ps : m_particleSystems)
        if (engine::ParticleSystem* p = ps.Get()) p->GetObject().SetActive(false);
}

void FireVisualManager::Apply(const std::vector<bool>& flags) {
    // A system beyond a short flag array has no flag for this phase: it is left inactive, also
    // when an earlier phase had switched it on.
    for (size_t i = 0; i < m_particleSystems.size(); ++i)
        if (engine::ParticleSystem* p = m_particleSystems[i].Get())
            p->GetObject().SetActive(i < flags.size() && flags[i]);
}

void FireVisualManager::Update() {
    // Nothing here resets the Set flags, so asking for a phase a second time changes nothing on
    // screen: after ignition and extinguish, a new SetIgnitionState leaves the extinguish pattern
    // in place.
    if (m_heatState && !m_heatStateSet) {
        Apply(m_heatUp);
        m_heatStateSet = true;
    } else if (m_ignitionState && !m_ignitionStateSet) {
        Apply(m_ignition);
        m_ignitionStateSet = true;
    } else if (m_extinguishState && !m_extinguishStateSet) {
        Apply(m_extinguish);
        m_extinguishStateSet = true;
    }
}

void FireVisualManager::SetHeatState() {
    m_heatState = true;
    m_ignitionState = false;
    m_extinguishState = false;
}

void FireVisualManager::SetIgnitionState() {
    m_heatState = false;
    m_ignitionState = true;
    m_extinguishState = false;
}

void FireVisualManager::SetExtingushState() {
    m_heatState = false;
    m_ignitionState = false;
    m_extinguishState = true;
}

}  // namespace fire
