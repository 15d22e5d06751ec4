/*
 * Drives a list of fire nodes as one object. Start takes the ground heat rate from the fire
 * manager and checks the list; a missing entry then turns Update off. Each Update spreads heat
 * along the links and steps the nodes before it tests for the end of the fire, so a node that
 * burns out counts in the same frame. StartFire is the way in from outside: it only lowers hit
 * points, and the node's own next step does the lighting.
 */
#include "fire/fire_node_chain.h"

#include <cfloat>

#include "engine/core/fields.h"
#include "fire/fire_manager.h"

namespace fire {

void FireNodeChain::Fields(engine::FieldVisitor& v) {
    v("m_firePropagationSpeed", m_firePropagationSpeed);
    v("m_fireNodes", m_fireNodes);
    v("m_destroyAfterFire", m_destroyAfterFire);
    v("m_replaceAfterFire", m_replaceAfterFire);
    v("m_replacementMesh", m_replacementMesh);
    v("m_combustionRateValue", m_combustionRateValue);
    v("m_destroyedAlready", m_destroyedAlready);
    v("m_replacedAlready", m_replacedAlready);
    v("m_validChain", m_validChain);
}

void FireNodeChain::Start() {
    bool tagDefined = false;
    if (FireManager* manager = FindNodeFireManager(GetWorld(), tagDefined))
        m_combustionRateValue = manager->nodeCombustionRate();
    if (!tagDefined) GetLog().Warning("No 'Fire' tag set, looking for Fire Manager.");

    // Runs once, and the first missing entry is enough: it logs one error and leaves the chain
    // invalid.
    for (const engine::Handle<FireNode>& node : m_fireNodes)
        if (!node.Get()) {
            GetLog().Error("Fire Node Chain on " + GetObject().Name() + " has missing Fire Nodes!");
            m_validChain = false;
            break;
        }
}

void FireNodeChain::Update() {
    if (!m_validChain) return;
    PropagateFire();
    if (m_destroyAfterFire && !m_destroyedAlready) DestroyAfterFire();
    if (m_replaceAfterFire && !m_replacedAlready) ReplaceAfterFire();
}

// Nodes destroyed after the setup scan are passed over here and count as spent below: they can
// never burn again.
void FireNodeChain::PropagateFire() {
    const float dt = GetTime().deltaTime;
    for (const engine::Handle<FireNode>& handle : m_fireNodes) {
        FireNode* node = handle.Get();
        if (!node) continue;
        if (node->isAlight())
            for (const engine::Handle<engine::Object>& link : node->links()) {
                engine::Object* object = link.Get();
                FireNode* linked = object ? object->GetComponent<FireNode>() : nullptr;
                // At speed 20 and a deltaTime of 0.05 each burning neighbour takes 1 hit point, so
                // 50 last 50 frames, or 25 with two neighbours. A linked node later in the list
                // already steps with the lowered value in this pass.
                if (linked && linked->HP() > 0) linked->HP(linked->HP() - m_firePropagationSpeed * dt);
            }
        node->ForceUpdate();
    }
}

void FireNodeChain::DestroyAfterFire() {
    // With no nodes the loop below would find nothing unspent and destroy the object at once.
    if (m_fireNodes.empty()) return;
    for (const engine::Handle<FireNode>& handle : m_fireNodes)
        if (const FireNode* node = handle.Get(); node && node->fuel() > 0) return;
    GetWorld().Destroy(&GetObject());
    m_destroyedAlready = true;
}

void FireNodeChain::ReplaceAfterFire() {
    if (m_fireNodes.empty()) return;
    // Stricter than the fuel test in DestroyAfterFire: a node that starts with no fuel passes
    // there without ever burning, but here it must have lit and gone out.
    for (const engine::Handle<FireNode>& handle : m_fireNodes)
        if (const FireNode* node = handle.Get(); node && !node->NodeConsumed()) return;
    engine::Object* replacement = m_replacementMesh.Get();
    if (!replacement) return;
    engine::Object& object = GetObject();
    // The pose is copied before Destroy, so the replacement does not depend on the old object
    // still being readable.
    const engine::Vec3 position = object.Position();
    const engine::Quat rotation = object.Rotation();
    engine::World& world = GetWorld();
    world.Destroy(&object);
    world.Instantiate(*replacement, position, rotation, nullptr);
    m_replacedAlready = true;
}

void FireNodeChain::StartFire(engine::Vec3 firePoisition) {
    FireNode* nearest = nullptr;
    float best = FLT_MAX;
    for (const engine::Handle<FireNode>& handle : m_fireNodes) {
        FireNode* node = handle.Get();
        if (!node) continue;  // an unset entry has no position to be near
        const float d = engine::Distance(node->GetObject().Position(), firePoisition);
        // The strict comparison lets the earlier entry win when two nodes are equally near.
        if (d < best) {
            best = d;
            nearest = node;
        }
    }
    if (nearest) nearest->HP(nearest->HP() - m_combustionRateValue * GetTime().deltaTime);
}

}  // namespace fire
