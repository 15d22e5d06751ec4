#pragma once
// The detection box through which a burning cell heats the objects standing in it: an
// axis-aligned box around the cell whose overlap test heats every fire node chain found in it at
// its node nearest to the box's centre.
//
// A plain object, not a behaviour: its cell owns it, tests it on every burning step and drops it
// when the cell goes out. The overlap buffer is kept between tests on purpose: a test writes its
// hits into the first slots and leaves the later ones as an earlier test left them, and every
// slot still holding a live collider is heated again.
#include <array>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/physics/physics.h"  // Collider, and OverlapBatch for the cells' owners

namespace engine {
class FieldVisitor;
class World;
}  // namespace engine

namespace fire {

class FireBox {
public:
    static constexpr int kOverlapSlots = 10;  ///< size of the overlap buffer
    using OverlapBuffer = std::array<engine::Handle<engine::Collider>, kOverlapSlots>;

    /// Radius (1, 1, 1), terrain name "Terrain", an empty buffer; the world runs the queries.
    explicit FireBox(engine::World* world);

    void Fields(engine::FieldVisitor& v);

    /// Sets the centre (world position) and the name of the terrain object to ignore.
    void Init(engine::Vec3 position, const std::string& terrianName);
    engine::Vec3 radius() const { return m_radius; }
    void radius(engine::Vec3 r) { m_radius = r; }
    void SetWorld(engine::World* world) { m_world = world; }
    /// Finds the colliders in the box and heats the fire node chains on their objects.
    void DetectionTest();

    engine::Vec3 position() const { return m_position; }
    const std::string& terrainName() const { return m_terrainName; }
    const OverlapBuffer& overlapObjects() const { return m_overlapOjects; }

private:
    bool ActivePresentFireNodeChains(engine::Collider& collider);

    engine::Vec3 m_radius = engine::Vec3::One();  ///< half-extents along the world axes
    engine::Vec3 m_position;                      ///< centre, world space
    std::string m_terrainName = "Terrain";
    OverlapBuffer m_overlapOjects;
    engine::World* m_world;  ///< not a field: where the overlap query runs
};

}  // namespace fire
