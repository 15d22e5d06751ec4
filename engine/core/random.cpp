/*
 * Expands one 64-bit seed into four state words and derives each float, integer and vector from
 * the raw outputs drawn from them. All draws advance the same state, so adding, dropping or
 * reordering a call changes every number after it. A given seed replays its sequence only under
 * the same order of calls.
 */
#include "engine/core/random.h"

#include <algorithm>

namespace engine {

namespace {

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr uint32_t RotL(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

constexpr float kInv24 = 1.0f / 16777215.0f;

}  // namespace

void Random::Seed(uint64_t seed) {
    uint64_t state = seed;
    for (uint32_t& s : m_s) s = static_cast<uint32_t>(SplitMix64(state));
    // xoshiro never leaves the all-zero state.
    if ((m_s[0] | m_s[1] | m_s[2] | m_s[3]) == 0) m_s[0] = 1;
}

uint32_t Random::NextU32() {
    const uint32_t result = RotL(m_s[1] * 5u, 7) * 9u;
    const uint32_t t = m_s[1] << 9;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = RotL(m_s[3], 11);
    return result;
}

float Random::Value() {
    // The clamp guards the top of the grid against rounding of the float reciprocal.
    return std::min(static_cast<float>(NextU32() >> 8) * kInv24, 1.0f);
}

float Random::Range(float a, float b) { return a + (b - a) * Value(); }

int Random::Range(int a, int b) {
    if (b <= a) return a;
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    // The high word of the product is the offset, the low word shows bias. For span 10 the
    // threshold is 2^32 mod 10 = 6, so low words 0 to 5 are redrawn; testing against span first
    // usually avoids the division.
    uint64_t m = static_cast<uint64_t>(NextU32()) * span;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < span) {
        const uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            m = static_cast<uint64_t>(NextU32()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(m >> 32));
}

Vec3 Random::InsideUnitSphere() {
    // About 52% of tries land inside, so the number of outputs consumed varies, three per try.
    for (;;) {
        const float x = Range(-1.0f, 1.0f);
        const float y = Range(-1.0f, 1.0f);
        const float z = Range(-1.0f, 1.0f);
        if (x * x + y * y + z * z <= 1.0f) return {x, y, z};
    }
}

}  // namespace engine
