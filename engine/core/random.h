#pragma once
// The shared random generator of a world.
//
// The algorithm is ours (xoshiro128** seeded through splitmix64), so the same seed gives the
// same numbers with any compiler and standard library; docs/random.md documents the exact
// derivations below.
#include <cstdint>

#include "engine/core/math.h"

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 0) { Seed(seed); }
    void Seed(uint64_t seed);                 ///< restarts the sequence
    uint32_t NextU32();                       ///< next raw 32-bit output
    float Value();                            ///< uniform in the closed range [0, 1]
    float Range(float a, float b);            ///< uniform in the closed range [a, b] (a + (b - a) * Value())
    int Range(int a, int b);                  ///< uniform in [a, b); a when b <= a
    Vec3 InsideUnitSphere();                  ///< uniform inside the unit sphere (rejection sampling)

private:
    uint32_t m_s[4] = {0, 0, 0, 0};
};

}  // namespace engine
