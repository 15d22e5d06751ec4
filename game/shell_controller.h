#pragma once
// A shell fired by a craft: launch impulses when first active (a grenade also gets a random
// spin and kick), a rocket flies on along its forward axis, and the first collision replaces
// it by an explosion. Its trail (Part) is detached on impact so that its particles live on.
#include <array>
#include <utility>

#include "engine/scene/world.h"
#include "engine/physics/rigid_body.h"
#include "game/report_once.h"

namespace game {

class ShellController : public engine::Behaviour {
public:
    enum class Type { Grenade = 0, Rocket = 1 };

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    /// Moves Part to the scene root keeping its placement and makes its particles transparent.
    void OnDetachPart();

    Type type = Type::Grenade;
    engine::Handle<engine::Object> Explosion;
    float StartYForce = -1;  ///< vertical impulse when first active
    float MoveSpeed = 10;    ///< a rocket's forward speed, world units per second
    bool Align = false;
    engine::Handle<engine::Object> Part;
    bool DetachPart = false;

private:
    void Explode();
    engine::Handle<engine::RigidBody> rigid;
    bool CanCollide = true;
    ReportOnce m_report;
};

}  // namespace game

template <>
struct engine::EnumInfo<game::ShellController::Type> {
    static constexpr std::array<std::pair<game::ShellController::Type, const char*>, 2> kMembers{{
        {game::ShellController::Type::Grenade, "Grenade"},
        {game::ShellController::Type::Rocket, "Rocket"},
    }};
};
