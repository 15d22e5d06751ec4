#include "fire/fire_box.h"

#include "engine/core/fields.h"
#include "engine/physics/physics.h"
#include "fire/fire_node_chain.h"

namespace fire {

FireBox::FireBox(engine::World* world) : m_world(world) {}

void FireBox::Fields(engine::FieldVisitor& v) {
    v("m_radius", m_radius);
    v("m_position", m_position);
    v("m_terrainName", m_terrainName);
    v("m_overlapOjects", m_overlapOjects);
}

void FireBox::Init(engine::Vec3 position, const std::string& terrianName) {
    m_position = position;
    m_terrainName = terrianName;
}

void FireBox::DetectionTest() {
    // A world without physics has no colliders: the query would find nothing and leave every
    // slot as it was, so it is not made (and no physics is created for it).
    if (m_world)
        if (engine::PhysicsWorld* physics = engine::FindPhysics(*m_world))
            physics->OverlapBox(m_position, m_radius, m_overlapOjects.data(), kOverlapSlots);
    for (const engine::Handle<engine::Collider>& slot : m_overlapOjects) {
        engine::Collider* collider = slot.Get();
        if (!collider || collider->GetObject().Name() == m_terrainName) continue;
        ActivePresentFireNodeChains(*collider);
    }
}

bool FireBox::ActivePresentFireNodeChains(engine::Collider& collider) {
    FireNodeChain* chain = collider.GetObject().GetComponent<FireNodeChain>();
    if (!chain) return false;
    chain->StartFire(m_position);
    return true;
}

}  // namespace fire
