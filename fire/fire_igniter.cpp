/*
 * Starts one fire from a thrown object's first collision. Start makes the configured grid
 * dimensions usable, the collision handler then has OnCollision build the grid object, and
 * m_fireIgnited shuts out later contacts.
 */
#include "fire/fire_igniter.h"

#include <climits>

#include "engine/core/fields.h"
#include "fire/fire_grass_remover.h"
#include "fire/fire_grid.h"

namespace fire {

void FireIgniter::Fields(engine::FieldVisitor& v) {
    v("m_gridWidth", m_gridWidth);
    v("m_gridHeight", m_gridHeight);
    v("m_firePrefab", m_firePrefab);
    v("m_destroyOnCollision", m_destroyOnCollision);
    v("m_fireIgnited", m_fireIgnited);
}

// The absolute value, with the one negative that has none taken to the largest count.
static int32_t Magnitude(int32_t v) {
    if (v >= 0) return v;
    return v == INT32_MIN ? INT32_MAX : -v;
}

void FireIgniter::Start() {
    if (!m_firePrefab.Get()) GetLog().Error("No Fire Prefab set on Fire Igniter.");
    // Both sizes end up at least 1: -10 becomes 10 and 0 becomes 1.
    m_gridWidth = Magnitude(m_gridWidth);
    m_gridHeight = Magnitude(m_gridHeight);
    if (m_gridWidth == 0) m_gridWidth = 1;
    if (m_gridHeight == 0) m_gridHeight = 1;
}

void FireIgniter::OnCollisionEnter(const engine::Collision&) {
    if (m_fireIgnited) return;
    OnCollision();
    m_fireIgnited = true;
    // Comes last because it destroys the owning object, not just this component.
    if (m_destroyOnCollision) Destroy();
}

// Has no once-only check of its own: that sits in OnCollisionEnter, so each direct call creates
// another grid.
void FireIgniter::OnCollision() {
    engine::World& world = GetWorld();
    engine::Object* object = world.CreateObject("FireGrid");
    FireGrid* grid = object->AddComponent<FireGrid>();
    object->AddComponent<FireGrassRemover>();
    const engine::Vec3 position = GetObject().Position();
    if (grid) grid->IgniterUpdate(m_firePrefab.Get(), position, m_gridWidth, m_gridHeight);
}

void FireIgniter::Destroy() { GetWorld().Destroy(&GetObject()); }

}  // namespace fire
