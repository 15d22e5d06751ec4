#pragma once
// The fire nodes of one burnable object (a tree, a building). Ground fire reaches the object
// through StartFire (called by the detection boxes of burning cells); every frame the chain lets
// each burning node wear down the hit points of the nodes it links to, steps every node, and
// once all nodes are spent can destroy the object or replace it by a burnt version.
#include <vector>

#include "engine/scene/world.h"
#include "fire/fire_node.h"

namespace fire {

class FireNodeChain : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    /// Heats the node nearest to firePoisition (a world position) at the node combustion rate.
    void StartFire(engine::Vec3 firePoisition);

    float propagationSpeed() const { return m_firePropagationSpeed; }
    void propagationSpeed(float v) { m_firePropagationSpeed = v; }

    bool validChain() const { return m_validChain; }
    bool destroyedAlready() const { return m_destroyedAlready; }
    bool replacedAlready() const { return m_replacedAlready; }
    const std::vector<engine::Handle<FireNode>>& fireNodes() const { return m_fireNodes; }

private:
    void PropagateFire();
    void DestroyAfterFire();
    void ReplaceAfterFire();

    float m_firePropagationSpeed = 20;  ///< hit points per second taken from each linked node
    std::vector<engine::Handle<FireNode>> m_fireNodes;
    bool m_destroyAfterFire = false;
    bool m_replaceAfterFire = false;
    engine::Handle<engine::Object> m_replacementMesh;
    float m_combustionRateValue = 1;  ///< hit points per second that ground fire takes
    bool m_destroyedAlready = false;
    bool m_replacedAlready = false;
    bool m_validChain = true;
};

}  // namespace fire
