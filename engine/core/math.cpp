#include "engine/core/math.h"

#include <algorithm>

namespace engine {

namespace {

constexpr float kNormalizeEpsilon = 1e-5f;
// Below this cos(x) the y and z turns share an axis; a smaller threshold lets float noise in
// the matrix decide how the turn is split between them.
constexpr float kGimbalCos = 1e-4f;
constexpr float kSlerpLinearDot = 0.9995f;

float WrapDegrees(float radians) {
    float deg = radians * kRad2Deg;
    if (deg < 0.0f) deg += 360.0f;
    if (deg >= 360.0f) deg -= 360.0f;
    if (deg >= 360.0f || deg == 0.0f) deg = 0.0f;  // also turns -0 into +0
    return deg;
}

// m[row][col] with the columns being the images of +x, +y and +z.
Quat FromBasis(Vec3 right, Vec3 up, Vec3 forward) {
    const float m00 = right.x, m10 = right.y, m20 = right.z;
    const float m01 = up.x, m11 = up.y, m21 = up.z;
    const float m02 = forward.x, m12 = forward.y, m22 = forward.z;
    const float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

}  // namespace

float Vec2::Magnitude() const { return std::sqrt(x * x + y * y); }

float Vec3::Magnitude() const { return std::sqrt(SqrMagnitude()); }

float Vec3::SqrMagnitude() const { return x * x + y * y + z * z; }

Vec3 Vec3::Normalized() const {
    const float len = Magnitude();
    if (len < kNormalizeEpsilon) return Zero();
    return *this / len;
}

float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }

Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    t = Clamp01(t);
    return a + (b - a) * t;
}

float Distance(Vec2 a, Vec2 b) { return (a - b).Magnitude(); }

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    const Vec3 n = axis.Normalized();
    if (n == Vec3::Zero()) return Identity();
    const float half = degrees * kDeg2Rad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::FromEuler(Vec3 degrees) {
    return AngleAxis(degrees.y, Vec3::Up()) * AngleAxis(degrees.x, Vec3::Right()) *
           AngleAxis(degrees.z, Vec3::Forward());
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    const Vec3 f = forward.Normalized();
    if (f == Vec3::Zero()) return Identity();
    Vec3 r = Cross(up, f).Normalized();
    if (r == Vec3::Zero()) r = Cross(Vec3::Up(), f).Normalized();
    // Looking straight up or down: keep east as right, the same turn FromEuler(+-90, 0, 0) gives.
    if (r == Vec3::Zero()) r = Vec3::Right();
    const Vec3 u = Cross(f, r);
    return FromBasis(r, u, f);
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
    t = Clamp01(t);
    float cosTheta = QuatDot(a, b);
    if (cosTheta < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    float wa, wb;
    if (cosTheta > kSlerpLinearDot) {
        wa = 1.0f - t;
        wb = t;
    } else {
        const float theta = std::acos(std::min(cosTheta, 1.0f));
        const float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    const Quat q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    return q.Normalized();
}

Vec3 Quat::ToEuler() const {
    const Quat q = Normalized();
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // R = Ry * Rx * Rz; its third column (the image of +z) is (sy*cx, -sx, cy*cx).
    const float r00 = 1.0f - 2.0f * (yy + zz);
    const float r02 = 2.0f * (xz + wy);
    const float r10 = 2.0f * (xy + wz);
    const float r12 = 2.0f * (yz - wx);
    const float r20 = 2.0f * (xz - wy);
    const float r22 = 1.0f - 2.0f * (xx + yy);

    const float sx = std::clamp(-r12, -1.0f, 1.0f);
    const float cx = std::sqrt(r02 * r02 + r22 * r22);
    // atan2 rather than asin keeps x accurate next to +-90 degrees.
    const float ax = std::atan2(sx, cx);
    float ay, az;
    if (cx < kGimbalCos) {
        // x = +-90: the y and z turns share an axis, so the whole turn goes into y.
        ay = std::atan2(-r20, r00);
        az = 0.0f;
    } else {
        ay = std::atan2(r02, r22);
        // z from the image of +x undone by y and x, so the result stays consistent with the y
        // actually found even where the y and z axes almost line up.
        const float cy = std::cos(ay), sy = std::sin(ay);
        const float cz = cy * r00 - sy * r20;
        const float sz = (cx * r10) + sx * (sy * r00 + cy * r20);
        az = std::atan2(sz, cz);
    }
    return {WrapDegrees(ax), WrapDegrees(ay), WrapDegrees(az)};
}

Quat Quat::Normalized() const {
    const float len = std::sqrt(QuatDot(*this, *this));
    if (len < kNormalizeEpsilon) return Identity();
    return {x / len, y / len, z / len, w / len};
}

Quat Quat::Inverse() const {
    const Quat n = Normalized();
    return {-n.x, -n.y, -n.z, n.w};
}

Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 operator*(Quat q, Vec3 v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

float QuatDot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float Angle(Quat a, Quat b) {
    // atan2 of the relative turn stays accurate for small angles, where acos of a dot does not.
    const Quat d = a.Inverse() * b.Normalized();
    const float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return 2.0f * std::atan2(s, std::fabs(d.w)) * kRad2Deg;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

int32_t TruncateToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

float LerpF(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

float MoveTowards(float current, float target, float maxDelta) {
    const float delta = target - current;
    if (std::fabs(delta) <= maxDelta) return target;
    return delta > 0.0f ? current + maxDelta : current - maxDelta;
}

}  // namespace engine
