/*
 * Checks engine::Random two ways: exact outputs pinned for known seeds, and properties that must
 * hold over long runs, such as bounds, even spread and reachable endpoints. Each test builds its
 * own generators from fixed seeds, so even the statistical checks give the same result on every
 * run. Where two behaviours are compared, two generators start from one seed and advance in step,
 * which makes an extra or missing draw show up as a mismatch.
 */
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <set>
#include <vector>

namespace {

using engine::Random;
using engine::Vec3;

// Takes the generator by reference, so the draws advance the caller's state and a second call
// continues the sequence.
std::vector<uint32_t> Draw(Random& r, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(r.NextU32());
    return out;
}

// The values documented in docs/random.md; a change here changes every seeded world.
TEST(RandomGolden, FirstOutputsForKnownSeeds) {
    struct Case {
        uint64_t seed;
        std::array<uint32_t, 5> u32;
        std::array<float, 3> values;
    };
    const Case cases[] = {
        {0, {3413504692u, 1230390642u, 393209181u, 2793473942u, 2177640475u},
         {0.794768572f, 0.286472648f, 0.0915511325f}},
        {42, {204391854u, 1829846404u, 4021786942u, 3145627450u, 2680530925u},
         {0.0475886539f, 0.426044345f, 0.936395347f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Random r(c.seed);
        for (uint32_t expected : c.u32) EXPECT_EQ(r.NextU32(), expected);
        // A second generator from the same seed, so Value() is checked against the same raw
        // outputs: 3413504692 / 2^32 is about 0.79477, the first value expected for seed 0.
        Random v(c.seed);
        for (float expected : c.values) EXPECT_EQ(v.Value(), expected);
    }
}

TEST(RandomGolden, DerivedDrawsForSeedZero) {
    {
        Random r(0);
        // The range scales one Value(): -2 + 7 * 0.794768572 = 3.56338.
        for (float expected : {3.56338024f, 0.00530862808f, -1.35914207f}) EXPECT_EQ(r.Range(-2.0f, 5.0f), expected);
    }
    {
        Random r(0);
        // Results come from the high part of the raw output, not a remainder: 3413504692 / 2^32 *
        // 10 is 7.9, giving 7, where modulo 10 would give 2.
        for (int expected : {7, 2, 0, 6, 5}) EXPECT_EQ(r.Range(0, 10), expected);
    }
    {
        // A span of 3 * 2^30 rejects a quarter of the raw outputs; the first draw of seed 0 is one.
        Random r(0);
        // With the first output rejected, the second gives the first result: 1230390642 * 3 / 4
        // rounds down to 922792981, and adding the lower bound -1610612736 gives -687819755. The
        // span exceeds INT_MAX, so it can't be held in an int.
        for (int expected : {-687819755, -1315705851, 484492720, 22617620})
            EXPECT_EQ(r.Range(-1610612736, 1610612736), expected);
    }
    {
        // The first candidate point of seed 0 lies outside the sphere, so this pins the
        // rejection loop and the x, y, z draw order.
        Random r(0);
        // The rejected candidate is about (0.59, -0.43, -0.82), squared length 1.2. The accepted
        // point starts at the fourth raw output: 2793473942 / 2^32 * 2 - 1 is about 0.3008.
        EXPECT_EQ(r.InsideUnitSphere(), Vec3(0.300812721f, 0.0140429735f, 0.682757139f));
        EXPECT_EQ(r.InsideUnitSphere(), Vec3(-0.569427907f, 0.158905268f, 0.272356272f));
    }
}

TEST(RandomSeeding, SameSeedSameSequence) {
    for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{42}, UINT64_MAX}) {
        SCOPED_TRACE(seed);
        Random a(seed), b(seed);
        EXPECT_EQ(Draw(a, 1000), Draw(b, 1000));
    }
}

TEST(RandomSeeding, DefaultIsSeedZeroAndSeedRestarts) {
    Random fresh(0);
    const std::vector<uint32_t> expected = Draw(fresh, 16);

    Random byDefault;
    EXPECT_EQ(Draw(byDefault, 16), expected);

    Random reseeded(7);
    // Moves the state well away from its start, so the reseed has to restore all of it.
    Draw(reseeded, 100);
    reseeded.Seed(0);
    EXPECT_EQ(Draw(reseeded, 16), expected);
}

TEST(RandomSeeding, DifferentSeedsDiffer) {
    // Seeds that differ in one bit, in the high word only, or are all ones must still diverge.
    const uint64_t seeds[] = {0, 1, 2, 42, uint64_t{1} << 32, uint64_t{1} << 63, UINT64_MAX};
    // The set merges equal sequences, so its size matches the number of seeds only if all of them
    // differ.
    std::set<std::vector<uint32_t>> sequences;
    for (uint64_t seed : seeds) {
        Random r(seed);
        sequences.insert(Draw(r, 4));
    }
    EXPECT_EQ(sequences.size(), std::size(seeds));
}

TEST(RandomValue, StaysInClosedUnitRangeWithMeanNearHalf) {
    Random r(123);
    constexpr int kDraws = 100000;
    double sum = 0;
    for (int i = 0; i < kDraws; ++i) {
        const float v = r.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
    }
    // The standard error of this mean is about 0.0009, so a tolerance of 0.01 catches a bias, not
    // ordinary scatter.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
}

// Seeds found by search whose raw output has all 24 top bits set, or none.
TEST(RandomValue, BothEndpointsAreReachable) {
    struct Case {
        uint64_t seed;
        // Values to discard first: with 5, the sixth one is the endpoint.
        int skip;
        float expected;
    };
    for (const Case& c : {Case{3383483, 5, 1.0f}, Case{1860609, 1, 0.0f}}) {
        SCOPED_TRACE(c.seed);
        Random r(c.seed);
        for (int i = 0; i < c.skip; ++i) r.Value();
        EXPECT_EQ(r.Value(), c.expected);

        Random range(c.seed);
        for (int i = 0; i < c.skip; ++i) range.Value();
        // The float range includes both bounds, unlike the int one, and must hit them exactly,
        // without rounding past them.
        EXPECT_EQ(range.Range(-2.0f, 5.0f), c.expected == 1.0f ? 5.0f : -2.0f);
    }
}

TEST(RandomFloatRange, StaysWithinBounds) {
    struct Case {
        float a, b;
    };
    const Case cases[] = {{0.0f, 1.0f}, {-5.0f, 5.0f}, {10.0f, 10.5f}, {-3.0f, -2.0f}, {5.0f, 2.0f}, {-1e6f, 1e6f}};
    Random r(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        // Float bounds may come in either order, as in {5, 2}, so they are sorted before checking.
        const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        for (int i = 0; i < 10000; ++i) {
            const float v = r.Range(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
}

TEST(RandomFloatRange, EmptyRangeReturnsItsValue) {
    Random r(5);
    for (float v : {3.0f, 0.0f, -7.25f}) {
        for (int i = 0; i < 100; ++i) ASSERT_EQ(r.Range(v, v), v);
    }
}

TEST(RandomIntRange, CoversEveryValueAndNeverTheUpperBound) {
    struct Case {
        int a, b;
    };
    const Case cases[] = {{0, 2}, {-3, 4}, {10, 17}, {-20, -15}};
    Random r(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        const int span = c.b - c.a;
        constexpr int kPerValue = 2000;
        std::vector<int> counts(span, 0);
        for (int i = 0; i < span * kPerValue; ++i) {
            const int v = r.Range(c.a, c.b);
            // These two must be fatal: a value out of bounds would index outside counts below.
            ASSERT_GE(v, c.a);
            ASSERT_LT(v, c.b);
            ++counts[v - c.a];
        }
        for (int n : counts) {
            // Each value is expected 2000 times, give or take about 40, so the limits of 1800 and
            // 2200 leave room for chance but not for a skewed mapping.
            EXPECT_GT(n, kPerValue * 9 / 10);
            EXPECT_LT(n, kPerValue * 11 / 10);
        }
    }
}

TEST(RandomIntRange, SingleValueRange) {
    Random r(3);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r.Range(-4, -3), -4);
}

// An empty or reversed int range returns its first argument, even when that is the larger:
// Range(5, 2) is 5. The extreme pairs need the bounds compared before they are subtracted, because
// INT_MIN - INT_MAX overflows an int and wraps to a span of 1 in 32 bits.
TEST(RandomIntRange, EmptyOrReversedReturnsLowerWithoutDrawing) {
    struct Case {
        int a, b;
    };
    for (const Case& c : {Case{5, 5}, Case{5, 2}, Case{0, INT_MIN}, Case{INT_MAX, INT_MIN}}) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        Random r(11), reference(11);
        EXPECT_EQ(r.Range(c.a, c.b), c.a);
        // The next outputs agree only if Range consumed nothing from r.
        EXPECT_EQ(r.NextU32(), reference.NextU32());
    }
}

// The widest span an int range can have, 2^32 - 1 values, with INT_MAX itself still excluded.
TEST(RandomIntRange, FullIntSpan) {
    Random r(2024);
    bool sawNegative = false, sawPositive = false;
    for (int i = 0; i < 1000; ++i) {
        const int v = r.Range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        sawNegative |= v < 0;
        sawPositive |= v > 0;
    }
    EXPECT_TRUE(sawNegative);
    EXPECT_TRUE(sawPositive);
}

TEST(RandomSphere, PointsAreInsideAndFillTheBall) {
    Random r(31);
    constexpr int kDraws = 20000;
    Vec3 sum;
    float longest = 0;
    int insideHalfRadius = 0;
    for (int i = 0; i < kDraws; ++i) {
        const Vec3 p = r.InsideUnitSphere();
        ASSERT_LE(p.SqrMagnitude(), 1.0f);
        sum += p;
        longest = std::max(longest, p.Magnitude());
        if (p.Magnitude() <= 0.5f) ++insideHalfRadius;
    }
    const Vec3 mean = sum / static_cast<float>(kDraws);
    EXPECT_NEAR(mean.x, 0.0f, 0.02f);
    EXPECT_NEAR(mean.y, 0.0f, 0.02f);
    EXPECT_NEAR(mean.z, 0.0f, 0.02f);
    // About 3% of a uniform ball lies beyond radius 0.99, some 600 of these points, so a sampler
    // that stays short of the surface fails.
    EXPECT_GT(longest, 0.99f);
    // Uniform in volume: an eighth of the points lie within half the radius.
    EXPECT_NEAR(static_cast<double>(insideHalfRadius) / kDraws, 0.125, 0.015);
}

}  // namespace
