/*
 * Start settles which axes are used, and Update then turns the object by the three direction
 * values times speedMultiplier.
 */
#include "game/rotator.h"

namespace game {

void Rotator::Fields(engine::FieldVisitor& v) {
    v("xForceDirection", xForceDirection);
    v("yForceDirection", yForceDirection);
    v("zForceDirection", zForceDirection);
    v("speedMultiplier", speedMultiplier);
    v("worldPivote", worldPivote);
    v.ReadOnly("spacePivot", spacePivot);
}

void Rotator::Start() {
    // Read only here, so changing worldPivote later leaves the axes as they are.
    if (worldPivote) spacePivot = RotatorSpace::World;
}

void Rotator::Update() {
    const engine::Vec3 turn{speedMultiplier * xForceDirection, speedMultiplier * yForceDirection,
                            speedMultiplier * zForceDirection};
    GetObject().Rotate(turn, spacePivot == RotatorSpace::World ? engine::Space::World : engine::Space::Self);
}

}  // namespace game
