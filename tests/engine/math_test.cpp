/*
 * Checks the vector, scalar and quaternion functions of the engine's maths against values worked
 * out by hand, or against a second way of computing the same thing. Small matchers compare results
 * within a tolerance and print both sides, or the gap between them, on failure. Rotations are
 * usually compared as turns rather than by components, since q and -q turn a vector the same way.
 * Euler angles are compared modulo 360, so a separate range check is needed to pin down which form
 * came back. The tests share no mutable state and can run in any order.
 */
#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using engine::Quat;
using engine::Vec3;

// Absolute, per component, so it suits vectors of about unit size; tests with longer vectors or
// more chained products pass a looser value.
constexpr float kVecTol = 1e-5f;
constexpr float kAngleTolDeg = 1e-3f;

// A NaN component makes its comparison false, so it ends in the failure branch instead of slipping
// through.
testing::AssertionResult VecNear(Vec3 actual, Vec3 expected, float tol = kVecTol) {
    if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
        std::fabs(actual.z - expected.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                       << ") is not (" << expected.x << ", " << expected.y << ", "
                                       << expected.z << ")";
}

// Measures the turn left between the two rotations, so a result with all four signs flipped still
// matches. This relies on Angle, which has its own test against known degrees further down.
testing::AssertionResult SameRotation(Quat actual, Quat expected, float tolDeg = kAngleTolDeg) {
    const float angle = engine::Angle(actual, expected);
    if (angle <= tolDeg) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

// Distance between two angles on the circle, from 0 to 180. For 359.999 and 0.001 the plain gap is
// 359.998, and the minimum picks 0.002; for 720 and 0 the fmod leaves 0.
float AngleDifference(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// Accepts -10 where 350 is expected, because each axis is compared round the circle. Tests that
// care about the form returned must also call InDegreeRange.
testing::AssertionResult EulerNear(Vec3 actual, Vec3 expected, float tolDeg = 2e-3f) {
    if (AngleDifference(actual.x, expected.x) <= tolDeg && AngleDifference(actual.y, expected.y) <= tolDeg &&
        AngleDifference(actual.z, expected.z) <= tolDeg)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                       << ") is not (" << expected.x << ", " << expected.y << ", "
                                       << expected.z << ")";
}

testing::AssertionResult InDegreeRange(Vec3 e) {
    for (float c : {e.x, e.y, e.z}) {
        // Written as a negated range test so that NaN is rejected too. The sign bit is checked
        // apart because -0.0 >= 0.0f is true, and negative zero would otherwise pass.
        if (!(c >= 0.0f && c < 360.0f) || std::signbit(c))
            return testing::AssertionFailure() << c << " is outside [0, 360)";
    }
    return testing::AssertionSuccess();
}

// ---- vectors ----

TEST(MathVec, CrossIsRightHanded) {
    // The three cyclic products fix the handedness: x cross y is z, y cross z is x, z cross x is
    // y. Swapping the operands of Cross would negate each result.
    EXPECT_EQ(engine::Cross(Vec3::Right(), Vec3::Up()), Vec3::Forward());
    EXPECT_EQ(engine::Cross(Vec3::Up(), Vec3::Forward()), Vec3::Right());
    EXPECT_EQ(engine::Cross(Vec3::Forward(), Vec3::Right()), Vec3::Up());
}

TEST(MathVec, NormalizedGivesUnitOrZeroBelowThreshold) {
    EXPECT_TRUE(VecNear(Vec3(3, 0, 4).Normalized(), Vec3(0.6f, 0, 0.8f)));
    // A short vector, about 3.7e-4 long, must still be scaled up to unit length, while the 5e-6
    // one below counts as zero. The cut-off has to stay between these two lengths.
    EXPECT_NEAR(Vec3(1e-4f, -2e-4f, 3e-4f).Normalized().Magnitude(), 1.0f, kVecTol);
    EXPECT_EQ(Vec3(5e-6f, 0, 0).Normalized(), Vec3::Zero());
    EXPECT_EQ(Vec3::Zero().Normalized(), Vec3::Zero());
}

TEST(MathScalar, InterpolationClampsT) {
    const Vec3 a(1, 2, 3), b(3, 6, -1);
    // A t outside [0, 1] must give the endpoint exactly, hence EXPECT_EQ. At t = 0.25 the x
    // component is 1 + 0.25 * 2 = 1.5.
    EXPECT_EQ(engine::Lerp(a, b, -1.0f), a);
    EXPECT_EQ(engine::Lerp(a, b, 2.0f), b);
    EXPECT_TRUE(VecNear(engine::Lerp(a, b, 0.25f), Vec3(1.5f, 3, 2)));
    EXPECT_EQ(engine::LerpF(2, 4, 1.5f), 4.0f);
    EXPECT_EQ(engine::LerpF(2, 4, -0.5f), 2.0f);
    EXPECT_EQ(engine::LerpF(2, 4, 0.5f), 3.0f);
}

TEST(MathScalar, MoveTowardsStepsWithoutOvershoot) {
    struct Case {
        float current, target, maxDelta, expected;
    };
    // maxDelta is a size without direction: the step takes its sign from target - current. From 9
    // towards 10 by 3 the remaining gap is only 1, so the result is the target itself, not 12.
    const Case cases[] = {
        {0, 10, 3, 3}, {0, -10, 3, -3}, {9, 10, 3, 10}, {-9, -10, 3, -10}, {5, 5, 1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::MoveTowards(c.current, c.target, c.maxDelta), c.expected)
            << c.current << " -> " << c.target << " by " << c.maxDelta;
    }
}

TEST(MathScalar, ClampBothOverloads) {
    EXPECT_EQ(engine::Clamp(5, 0, 3), 3);
    EXPECT_EQ(engine::Clamp(-5, 0, 3), 0);
    EXPECT_EQ(engine::Clamp(2, 0, 3), 2);
    EXPECT_EQ(engine::Clamp(1.5f, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(engine::Clamp01(-0.5f), 0.0f);
    EXPECT_EQ(engine::Clamp01(0.25f), 0.25f);
}

// ---- rotation conventions ----

TEST(MathRotation, EulerConventions) {
    // Each row turns one input vector by FromEuler and gives the place where it must land, which
    // fixes both the sign of each axis and the order in which they apply.
    struct Case {
        Vec3 euler, input, expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},           // yaw turns north to east
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {{30, 0, 0}, {0, 0, 1}, {0, -0.5f, 0.8660254f}},  // positive pitch looks down
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},           // positive roll lifts east to up
        {{0, 0, 90}, {0, 0, 1}, {0, 0, 1}},
        {{0, -90, 0}, {0, 0, 1}, {-1, 0, 0}},
        // Pairs of axes tell the order apart: z first, then x, then y.
        {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
        {{90, 90, 90}, {1, 0, 0}, {1, 0, 0}},
    };
    // Tracing {90, 90, 90} on (1, 0, 0): z lifts it to (0, 1, 0), x tips that to (0, 0, 1), and y
    // brings it back to (1, 0, 0). For {90, 90, 0} on forward, x first gives (0, -1, 0), which y
    // leaves alone; y first would give (1, 0, 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler (" << c.euler.x << ", " << c.euler.y << ", " << c.euler.z << ")");
        EXPECT_TRUE(VecNear(Quat::FromEuler(c.euler) * c.input, c.expected));
    }
}

TEST(MathRotation, FromEulerIsYThenXThenZProduct) {
    const Vec3 angles[] = {{10, 20, 30}, {-45, 135, 60}, {89, -170, 5}, {200, 300, -400}};
    for (const Vec3& e : angles) {
        // The rightmost factor acts first, so this product applies z, then x, then y. Angles
        // outside one turn, such as 300 and -400, must give the same rotation as the product does.
        const Quat expected = Quat::AngleAxis(e.y, Vec3::Up()) * Quat::AngleAxis(e.x, Vec3::Right()) *
                              Quat::AngleAxis(e.z, Vec3::Forward());
        EXPECT_TRUE(SameRotation(Quat::FromEuler(e), expected)) << e.x << ", " << e.y << ", " << e.z;
    }
}

TEST(MathRotation, AngleAxis) {
    // The axis need not be unit length.
    EXPECT_TRUE(VecNear(Quat::AngleAxis(90, {0, 5, 0}) * Vec3::Forward(), Vec3::Right()));
    // A third of a turn about the diagonal carries x to y, y to z and z to x.
    EXPECT_TRUE(VecNear(Quat::AngleAxis(120, {1, 1, 1}) * Vec3::Right(), Vec3::Up()));
    EXPECT_TRUE(VecNear(Quat::AngleAxis(-90, Vec3::Right()) * Vec3::Forward(), Vec3::Up()));
    // A zero axis has no direction to turn about, so the result must be exactly the identity, not
    // NaN from dividing by its length.
    EXPECT_EQ(Quat::AngleAxis(45, Vec3::Zero()), Quat::Identity());
    const Quat q = Quat::AngleAxis(90, Vec3::Up());
    EXPECT_NEAR(QuatDot(q, q), 1.0f, kVecTol);
}

TEST(MathRotation, CompositionAppliesRightOperandFirst) {
    const Quat yaw = Quat::AngleAxis(90, Vec3::Up());
    const Quat pitch = Quat::AngleAxis(90, Vec3::Right());
    // Pitch first takes forward to down, which yaw cannot move. In the next line yaw first takes
    // forward to right, which pitch cannot move, so the two orders give different answers.
    EXPECT_TRUE(VecNear((yaw * pitch) * Vec3::Forward(), Vec3(0, -1, 0)));
    EXPECT_TRUE(VecNear((pitch * yaw) * Vec3::Forward(), Vec3(1, 0, 0)));

    const Quat a = Quat::FromEuler({12, -34, 56}), b = Quat::FromEuler({-70, 80, 190});
    for (const Vec3& v : {Vec3(1, 0, 0), Vec3(0.3f, -2, 5), Vec3(-1, -1, 1)}) {
        // The tolerance is looser because the two sides round differently and one of the vectors
        // is more than 5 long.
        EXPECT_TRUE(VecNear((a * b) * v, a * (b * v), 1e-4f));
    }
}

TEST(MathRotation, RotationKeepsLengthAndAngles) {
    const Quat q = Quat::FromEuler({33, 211, -17});
    const Vec3 u(1, 2, 3), v(-4, 0.5f, 2);
    EXPECT_NEAR((q * u).Magnitude(), u.Magnitude(), 1e-5f);
    // Both sides should be near 3, from -4 + 1 + 6. Equal lengths and dot products alone would
    // also hold for a mirror image, so the cross product is checked as well.
    EXPECT_NEAR(engine::Dot(q * u, q * v), engine::Dot(u, v), 1e-4f);
    // A proper rotation, not a reflection.
    EXPECT_TRUE(VecNear(engine::Cross(q * u, q * v), q * engine::Cross(u, v), 1e-4f));
}

// ---- Euler extraction ----

TEST(MathEuler, ToEulerInvertsFromEuler) {
    struct Case {
        Vec3 input, expected;
    };
    // In {120, 30, 40} pitch passes the vertical, so x becomes 180 - 120 = 60 and y and z each
    // gain 180. At x = 90 the turn depends only on y - z: 30 - 40 = -10, returned as 350. At x =
    // -90 it depends on y + z: 30 + 40 = 70.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-10, -20, -30}, {350, 340, 330}},
        {{45, 180, 270}, {45, 180, 270}},
        {{0, 360, 0}, {0, 0, 0}},
        {{720, -450, 30}, {0, 270, 30}},
        {{89, 10, 20}, {89, 10, 20}},
        {{-89, 200, 300}, {271, 200, 300}},
        {{89.9f, 45, 30}, {89.9f, 45, 30}},
        // x beyond +-90 comes back as the equivalent turn with x in [-90, 90].
        {{180, 0, 0}, {0, 180, 180}},
        {{120, 30, 40}, {60, 210, 220}},
        // Gimbal lock: y and z share an axis, so the whole turn lands in y.
        {{90, 30, 0}, {90, 30, 0}},
        {{90, 30, 40}, {90, 350, 0}},
        {{-90, 30, 40}, {270, 70, 0}},
        {{270, 10, 350}, {270, 0, 0}},
        {{90, 0, 0}, {90, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input (" << c.input.x << ", " << c.input.y << ", " << c.input.z << ")");
        const Quat q = Quat::FromEuler(c.input);
        const Vec3 e = q.ToEuler();
        // The three checks cover different things: the angles match modulo 360, they are in the
        // normal range, and they rebuild the rotation they came from.
        EXPECT_TRUE(EulerNear(e, c.expected));
        EXPECT_TRUE(InDegreeRange(e));
        EXPECT_TRUE(SameRotation(Quat::FromEuler(e), q));
    }
}

TEST(MathEuler, GimbalLockPutsNothingInZ) {
    for (float x : {90.0f, -90.0f, 270.0f}) {
        for (float y : {0.0f, 45.0f, -120.0f}) {
            for (float z : {0.0f, 15.0f, -80.0f}) {
                const Quat q = Quat::FromEuler({x, y, z});
                const Vec3 e = q.ToEuler();
                // Compared exactly: in gimbal lock z must be set to zero, not merely come out
                // small.
                EXPECT_EQ(e.z, 0.0f) << x << ", " << y << ", " << z;
                EXPECT_TRUE(SameRotation(Quat::FromEuler(e), q)) << x << ", " << y << ", " << z;
            }
        }
    }
}

TEST(MathEuler, RoundTripSweep) {
    // Includes angles a hair away from gimbal lock, where y and z are hard to tell apart.
    const std::vector<float> xs = {-90, -89.99f, -75, -45, -10, 0, 0.5f, 30, 60, 89.97f, 90};
    for (float x : xs) {
        // 22.5 is exact in binary, so the loop reaches 360 without drift and covers the wrap at
        // both ends.
        for (float y = -180; y <= 360; y += 22.5f) {
            for (float z = -180; z <= 360; z += 22.5f) {
                const Quat q = Quat::FromEuler({x, y, z});
                const Vec3 e = q.ToEuler();
                // ASSERT ends the test at the first bad combination; with thousands of them,
                // EXPECT could bury the cause under repeated failures.
                ASSERT_TRUE(InDegreeRange(e)) << x << ", " << y << ", " << z;
                ASSERT_TRUE(SameRotation(Quat::FromEuler(e), q)) << x << ", " << y << ", " << z;
                // Close to the vertical a tiny rounding error can move a large amount between y
                // and z, so there only the rebuilt rotation is compared. All the xs lie in [-90,
                // 90], so below this limit the input angles themselves must come back.
                if (std::fabs(x) < 89.0f) {
                    ASSERT_TRUE(EulerNear(e, {x, y, z})) << x << ", " << y << ", " << z;
                }
            }
        }
    }
}

TEST(MathEuler, NoNegativeZeroOrThreeSixty) {
    // The turn of -1e-9 about z is roughly -1e-7 degrees. Adding 360 to that in float rounds to
    // exactly 360, which is outside the half-open range, so wrapping must fold such a result to 0.
    // EulerNear would accept 360 as 0; only InDegreeRange catches it.
    const Quat cases[] = {
        Quat::Identity(),
        Quat::FromEuler({-0.0f, -0.0f, -0.0f}),
        Quat::FromEuler({0, -360, 0}),
        Quat(0, 0, -1e-9f, 1),   // a turn a hair below zero about z
        Quat(-1e-9f, 1e-9f, 0, 1),
        Quat(0, 0, 0, -1),       // the same identity turn from the other hemisphere
    };
    for (const Quat& q : cases) {
        const Vec3 e = q.ToEuler();
        EXPECT_TRUE(InDegreeRange(e));
        EXPECT_TRUE(EulerNear(e, Vec3::Zero(), 1e-4f));
    }
}

TEST(MathEuler, ToEulerNormalizesFirst) {
    const Quat q = Quat::FromEuler({20, 40, 60});
    // Three times a unit quaternion has squared length 9; extraction formulas that assume unit
    // length would read wrong sines from it.
    const Quat scaled{q.x * 3, q.y * 3, q.z * 3, q.w * 3};
    EXPECT_TRUE(EulerNear(scaled.ToEuler(), {20, 40, 60}));
}

// ---- LookRotation ----

TEST(MathLook, ForwardToDirectionAndUpTowardsUp) {
    struct Case {
        Vec3 forward, up;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}},   {{1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
        {{1, 1, 1}, {0, 1, 0}},   {{3, -4, 0}, {0, 1, 0}}, {{0, 0, 5}, {1, 1, 0}},
        {{2, 0, 0}, {0, 0, 1}},   {{-1, 0.2f, -3}, {0, 2, 0}}, {{0, 0.1f, 1}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "forward (" << c.forward.x << ", " << c.forward.y << ", " << c.forward.z
                                        << ") up (" << c.up.x << ", " << c.up.y << ", " << c.up.z << ")");
        const Quat q = Quat::LookRotation(c.forward, c.up);
        EXPECT_NEAR(QuatDot(q, q), 1.0f, kVecTol);
        const Vec3 f = c.forward.Normalized();
        // Forward wins over up: the part of up along f is removed and the rest normalized. For
        // forward (1, 1, 1) and world up this leaves the direction of (-1, 2, -1). No row here has
        // the two parallel, which would leave nothing to normalize.
        const Vec3 expectedUp = (c.up - f * engine::Dot(c.up, f)).Normalized();
        EXPECT_TRUE(VecNear(q * Vec3::Forward(), f));
        EXPECT_TRUE(VecNear(q * Vec3::Up(), expectedUp));
        // Up cross forward is right, so this also proves that the three axes form a rotation and
        // not a mirror image.
        EXPECT_TRUE(VecNear(q * Vec3::Right(), engine::Cross(expectedUp, f)));
    }
}

TEST(MathLook, DefaultUpIsWorldUp) {
    // The up argument is left out here, so these turns also fix its default; with a level forward
    // they are pure yaw.
    EXPECT_TRUE(SameRotation(Quat::LookRotation({1, 0, 0}), Quat::FromEuler({0, 90, 0})));
    EXPECT_TRUE(SameRotation(Quat::LookRotation({0, 0, 1}), Quat::Identity()));
    EXPECT_TRUE(SameRotation(Quat::LookRotation({0, 0, -1}), Quat::FromEuler({0, 180, 0})));
}

TEST(MathLook, RebuildsAnyTurnFromItsForwardAndUp) {
    const Vec3 angles[] = {{0, 0, 0}, {30, 45, 0}, {-60, 200, 10}, {10, -30, 170}, {80, 5, -45}};
    for (const Vec3& e : angles) {
        const Quat q = Quat::FromEuler(e);
        // Forward and up together determine a turn, including roll. The row with roll 170 is
        // almost upside down and would fail if world up were used in place of the given one.
        EXPECT_TRUE(SameRotation(Quat::LookRotation(q * Vec3::Forward(), q * Vec3::Up()), q))
            << e.x << ", " << e.y << ", " << e.z;
    }
}

TEST(MathLook, ForwardParallelToUpFallsBack) {
    struct Case {
        Vec3 forward, up, expectedUp;
    };
    // Neither the sign nor the length of up matters once it is parallel to forward. World up is
    // the first substitute; when forward is vertical that is parallel as well, and the top then
    // points along +z or -z, as a pure pitch of 90 or -90 would leave it.
    const Case cases[] = {
        {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}},   // straight down: the top of the view points north
        {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}},   // straight up: the top points south
        {{0, -3, 0}, {0, -1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {2, 0, 0}, {0, 1, 0}},    // an up parallel to forward gives way to world up
        {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "forward (" << c.forward.x << ", " << c.forward.y << ", " << c.forward.z
                                        << ")");
        const Quat q = Quat::LookRotation(c.forward, c.up);
        EXPECT_NEAR(QuatDot(q, q), 1.0f, kVecTol);
        EXPECT_TRUE(VecNear(q * Vec3::Forward(), c.forward.Normalized()));
        EXPECT_TRUE(VecNear(q * Vec3::Up(), c.expectedUp));
    }
    EXPECT_TRUE(SameRotation(Quat::LookRotation({0, -1, 0}), Quat::FromEuler({90, 0, 0})));
}

TEST(MathLook, ZeroForwardIsIdentity) {
    EXPECT_EQ(Quat::LookRotation(Vec3::Zero()), Quat::Identity());
    EXPECT_EQ(Quat::LookRotation(Vec3::Zero(), Vec3::Right()), Quat::Identity());
}

// ---- Slerp, Inverse, Angle ----

TEST(MathSlerp, EndpointsAndClampedT) {
    const Quat a = Quat::FromEuler({10, 20, 30}), b = Quat::FromEuler({-40, 100, 5});
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 0), a));
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 1), b));
    // A t outside [0, 1] stops at the nearer endpoint and must not carry the turn on past it.
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, -2), a));
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 3), b));
}

TEST(MathSlerp, MovesAtConstantAngularSpeed) {
    const Quat a = Quat::Identity(), b = Quat::AngleAxis(120, {1, 2, -1});
    for (float t : {0.1f, 0.25f, 0.5f, 0.8f}) {
        const Quat q = Quat::Slerp(a, b, t);
        EXPECT_NEAR(QuatDot(q, q), 1.0f, kVecTol);
        // At t = 0.25 the turn must be 30 of the 120 degrees. Blending the components linearly and
        // normalizing would give about 27.8, so this tells a true slerp from that shortcut.
        EXPECT_TRUE(SameRotation(q, Quat::AngleAxis(120 * t, {1, 2, -1}))) << t;
    }
    EXPECT_TRUE(SameRotation(Quat::Slerp(Quat::Identity(), Quat::AngleAxis(90, Vec3::Up()), 0.5f),
                             Quat::AngleAxis(45, Vec3::Up())));
}

TEST(MathSlerp, TakesTheShortestArc) {
    // 10 and 350 degrees are 20 degrees apart through 0, not 340 through 180.
    const Quat a = Quat::AngleAxis(10, Vec3::Up()), b = Quat::AngleAxis(350, Vec3::Up());
    // These two quaternions have a negative dot product, so one must be negated before blending to
    // go the short way. The negated b below is the same turn with a positive dot product; a
    // quarter of the way from 10 towards -10 is 5.
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 0.5f), Quat::Identity()));
    const Quat negated{-b.x, -b.y, -b.z, -b.w};
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, negated, 0.25f), Quat::AngleAxis(5, Vec3::Up())));
}

TEST(MathSlerp, NearlyEqualRotations) {
    // The usual slerp formula divides by the sine of the angle between the quaternions, which is
    // tiny here and zero when both are a. The result must still be of unit length and contain no
    // NaN.
    const Quat a = Quat::AngleAxis(30, Vec3::Up()), b = Quat::AngleAxis(30.5f, Vec3::Up());
    const Quat q = Quat::Slerp(a, b, 0.5f);
    EXPECT_NEAR(QuatDot(q, q), 1.0f, kVecTol);
    EXPECT_TRUE(SameRotation(q, Quat::AngleAxis(30.25f, Vec3::Up()), 1e-2f));
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, a, 0.7f), a));
}

TEST(MathInverse, UndoesTheRotation) {
    const Quat cases[] = {Quat::FromEuler({10, 20, 30}), Quat::FromEuler({-80, 190, 45}),
                          Quat(0.2f, -0.4f, 0.6f, 1.2f)};  // not unit length
    const Vec3 v(1, -2, 3);
    for (const Quat& q : cases) {
        const Quat inv = q.Inverse();
        // The last case has squared length 2, whose algebraic inverse would have squared length
        // 0.5. Inverse must return a unit quaternion instead, which is why the products below use
        // q.Normalized().
        EXPECT_NEAR(QuatDot(inv, inv), 1.0f, kVecTol);
        EXPECT_TRUE(SameRotation(q.Normalized() * inv, Quat::Identity()));
        EXPECT_TRUE(SameRotation(inv * q.Normalized(), Quat::Identity()));
        EXPECT_TRUE(VecNear(inv * (q.Normalized() * v), v, 1e-5f));
    }
    EXPECT_TRUE(VecNear(Quat::AngleAxis(90, Vec3::Up()).Inverse() * Vec3::Forward(), Vec3(-1, 0, 0)));
}

TEST(MathAngle, DegreesBetweenRotations) {
    struct Case {
        Quat a, b;
        float expected;
    };
    const Quat q = Quat::FromEuler({20, 30, 40});
    // The 0.01 degree row demands precision near zero: the cosine of its half angle rounds to 1 in
    // float, so an arccosine of the dot product would give 0 and miss by more than the tolerance.
    const Case cases[] = {
        {Quat::Identity(), Quat::AngleAxis(90, Vec3::Up()), 90},
        {Quat::Identity(), Quat::AngleAxis(270, Vec3::Up()), 90},  // shortest way round
        {Quat::Identity(), Quat::AngleAxis(180, Vec3::Right()), 180},
        {q, Quat(-q.x, -q.y, -q.z, -q.w), 0},
        {q, q * Quat::AngleAxis(25, {1, 1, 0}), 25},
        {Quat::AngleAxis(10, Vec3::Forward()), Quat::AngleAxis(-20, Vec3::Forward()), 30},
        {Quat::Identity(), Quat::AngleAxis(0.01f, Vec3::Up()), 0.01f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(engine::Angle(c.a, c.b), c.expected, 1e-3f) << c.expected;
        // The angle has no direction, so swapping the operands must not change it.
        EXPECT_NEAR(engine::Angle(c.b, c.a), c.expected, 1e-3f) << c.expected;
    }
}

TEST(MathScalar, TruncateToIntIsDefinedForEveryValue) {
    struct Case {
        double v;
        int32_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are dropped towards zero, NaN becomes 0, and values beyond the int32_t range stop
    // at its nearer end. A plain cast is undefined for NaN and for values whose whole part does
    // not fit. 2147483646.0 shows that a value just inside the limit passes unchanged.
    for (const Case& c : {Case{2.9, 2}, Case{-2.9, -2}, Case{0.0, 0}, Case{std::nan(""), 0}, Case{inf, INT32_MAX},
                          Case{-inf, INT32_MIN}, Case{3e38, INT32_MAX}, Case{-3e38, INT32_MIN}, Case{2147483647.5, INT32_MAX},
                          Case{-2147483648.5, INT32_MIN}, Case{2147483646.0, 2147483646}})
        EXPECT_EQ(engine::TruncateToInt(c.v), c.expected) << c.v;
}

}  // namespace
