#pragma once
// Spins its object by a fixed number of degrees per frame (not per second: the rate follows
// the frame rate), about its own axes or the world's.
#include "engine/scene/world.h"

namespace game {

/// The axes a Rotator turns about.
enum class RotatorSpace { World, Self };

class Rotator : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    float xForceDirection = 0;  ///< degrees per frame about x before scaling, meant for [-1, 1]
    float yForceDirection = 0;
    float zForceDirection = 0;
    float speedMultiplier = 1;
    bool worldPivote = false;  ///< turn about the world axes instead of the object's own

private:
    RotatorSpace spacePivot = RotatorSpace::Self;  ///< the space in use, from worldPivote when first active
};

}  // namespace game

template <>
struct engine::EnumInfo<game::RotatorSpace> {
    static constexpr std::array<std::pair<game::RotatorSpace, const char*>, 2> kMembers{
        {{game::RotatorSpace::World, "World"}, {game::RotatorSpace::Self, "Self"}}};
};
