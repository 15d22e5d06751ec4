#pragma once
// One burnable point of a tree or a building. Its hit points are worn down from outside (by its
// fire node chain); at 0 or below it ignites, clones its fire visual at its own position, burns
// its fuel at the fire manager's node rate and goes out for good when the fuel is spent.
//
// The node step runs on every frame tick of the node and once more on each ForceUpdate (its
// chain calls that every frame), so an enabled node of a chain takes two steps a frame.
#include <vector>

#include "engine/scene/world.h"

namespace fire {

class FireVisualManager;

class FireNode : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    /// Runs the node step once.
    void ForceUpdate();
    /// The node has burnt out.
    bool NodeConsumed() const { return m_clean; }
    /// Clones Fire at position (a root object) and lights the node; only while ignition is due.
    void InstantiateFire(engine::Vec3 position, engine::Object* Fire);

    // Properties.
    engine::Object* flames() const { return m_fire.Get(); }  ///< the template, then the live visual
    bool isAlight() const { return m_isAlight; }
    bool fireJustStarted() const { return m_fireJustStarted; }
    void fireJustStarted(bool v) { m_fireJustStarted = v; }
    float HP() const { return m_HP; }
    void HP(float v) { m_HP = v; }
    float extinguishThreshold() const { return m_extinguishThreshold; }

    float fuel() const { return m_fuel; }
    bool isExtinguished() const { return m_extingushed; }
    const std::vector<engine::Handle<engine::Object>>& links() const { return m_links; }

private:
    void Step();
    void Ingition();
    void Combustion();
    void GetVisualManager();
    void KillFlames();

    engine::Handle<engine::Object> m_fire;
    std::vector<engine::Handle<engine::Object>> m_links;
    float m_HP = 50;
    float m_fuel = 50;
    float m_extinguishThreshold = 0;
    float m_combustionRateValue = 0;  ///< fuel per second
    bool m_fireJustStarted = false;
    bool m_isAlight = false;
    bool m_extingushed = false;
    bool m_clean = false;
    engine::Handle<FireVisualManager> m_visualMgr;
};

/// The scene's fire manager as nodes and chains look it up: the FireManager on the first object
/// tagged "Fire", or, when that tag is not defined at all, any FireManager in the scene.
/// tagDefined tells the two cases apart.
class FireManager;
FireManager* FindNodeFireManager(engine::World& world, bool& tagDefined);

}  // namespace fire
