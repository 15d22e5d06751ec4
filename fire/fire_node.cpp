/*
 * Carries a burnable point one way from intact, through alight, to burnt out. Each step tests the
 * hit points, then runs ignition, then combustion, so a node that lights also burns its first fuel
 * in that same step. InstantiateFire replaces the template in m_fire with the live clone, and the
 * visual manager lookup and KillFlames then work on that clone. Once m_extingushed is set,
 * ignition is refused for good.
 */
#include "fire/fire_node.h"

#include "engine/core/fields.h"
#include "fire/fire_manager.h"
#include "fire/fire_visual_manager.h"

namespace fire {

// A defined tag rules out the scene-wide search: if no object carries it, or that object has no
// FireManager, the result is null.
FireManager* FindNodeFireManager(engine::World& world, bool& tagDefined) {
    const engine::TagLookup tagged = world.FindWithTag("Fire");
    tagDefined = tagged.tagDefined;
    if (!tagged.tagDefined) return world.FindObjectOfType<FireManager>();
    return tagged.object ? tagged.object->GetComponent<FireManager>() : nullptr;
}

void FireNode::Fields(engine::FieldVisitor& v) {
    v("m_fire", m_fire);
    v("m_links", m_links);
    v("m_HP", m_HP);
    v("m_fuel", m_fuel);
    v("m_extinguishThreshold", m_extinguishThreshold);
    v("m_combustionRateValue", m_combustionRateValue);
    v("m_fireJustStarted", m_fireJustStarted);
    v("m_isAlight", m_isAlight);
    v("m_extingushed", m_extingushed);
    v("m_clean", m_clean);
    v("m_visualMgr", m_visualMgr);
}

void FireNode::Start() {
    bool tagDefined = false;
    if (FireManager* manager = FindNodeFireManager(GetWorld(), tagDefined)) {
        // Taken once from the starting fuel, before any burns: 50 fuel and a share of 0.2 give a
        // threshold of 10.
        m_extinguishThreshold = m_fuel * manager->visualExtinguishThreshold();
        m_combustionRateValue = manager->nodeCombustionRate();
    } else {
        m_extinguishThreshold = m_fuel;
        m_combustionRateValue = 1;
    }
}

void FireNode::Update() { Step(); }

void FireNode::ForceUpdate() { Step(); }

void FireNode::Step() {
    // Stays true on a burnt-out node as well, where Ingition stops at m_extingushed.
    if (!(m_HP > 0) && !m_isAlight) m_fireJustStarted = true;
    Ingition();
    Combustion();
}

void FireNode::Ingition() {
    if (!m_fireJustStarted || m_extingushed) return;
    // InstantiateFire tests m_fireJustStarted again, so the flag may only be cleared after this
    // call.
    InstantiateFire(GetObject().Position(), m_fire.Get());
    m_fireJustStarted = false;
    GetVisualManager();
    if (FireVisualManager* vm = m_visualMgr.Get()) vm->SetIgnitionState();
}

void FireNode::InstantiateFire(engine::Vec3 position, engine::Object* Fire) {
    if (!m_fireJustStarted) return;
    // Without a template the node still lights and burns, unseen.
    if (Fire) {
        if (GetWorld().Unwatched().skipFireVisuals) m_fire.Reset();  // burns unseen, as without a template
        else m_fire = GetWorld().Instantiate(*Fire, position, engine::Quat::Identity(), nullptr);
    }
    m_isAlight = true;
}

void FireNode::GetVisualManager() {
    if (m_visualMgr.Get()) return;
    if (engine::Object* fire = m_fire.Get()) m_visualMgr = fire->GetComponent<FireVisualManager>();
}

void FireNode::Combustion() {
    if (!m_isAlight) return;
    m_fireJustStarted = false;
    // Both steps of a chained node subtract a full deltaTime: 50 fuel at rate 2 lasts 12.5 seconds
    // instead of 25.
    m_fuel -= m_combustionRateValue * GetTime().deltaTime;
    FireVisualManager* vm = m_visualMgr.Get();
    // Requested again on each step below the threshold; the visual applies the phase only once.
    if (m_fuel < m_extinguishThreshold && vm) vm->SetExtingushState();
    if (m_fuel <= 0) {
        m_isAlight = false;
        m_extingushed = true;
        KillFlames();
        m_clean = true;
    }
}

void FireNode::KillFlames() {
    engine::Object* fire = m_fire.Get();
    // A template is never destroyed, even when a scene lit a node without its visual.
    if (fire && !fire->IsTemplate()) GetWorld().Destroy(fire);
}

}  // namespace fire
