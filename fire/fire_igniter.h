#pragma once
// A throwable fire starter: on the first collision of its body it creates a root object named
// "FireGrid" with a FireGrid and a FireGrassRemover, placed at the igniter's own position (not
// the contact point), and is spent from then on. The grid sets itself up when first active and
// removes itself where fire cannot burn.
#include <cstdint>

#include "engine/scene/world.h"

namespace fire {

class FireIgniter : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    /// Creates the fire grid at the igniter's position.
    void OnCollision();

    bool fireIgnited() const { return m_fireIgnited; }
    int32_t gridWidth() const { return m_gridWidth; }
    int32_t gridHeight() const { return m_gridHeight; }

private:
    void Destroy();

    int32_t m_gridWidth = 10;   ///< cells
    int32_t m_gridHeight = 10;  ///< cells
    engine::Handle<engine::Object> m_firePrefab;
    bool m_destroyOnCollision = false;
    bool m_fireIgnited = false;
};

}  // namespace fire
