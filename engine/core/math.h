#pragma once
// Value types of the engine: 2- and 3-float vectors, quaternions and colours.
//
// Axes: x east, y up, z north; "forward" is +z. Every rotation is a right-handed turn of
// the coordinate tuple: a positive turn about y takes +z towards +x, about x takes +z
// towards -y (tilts it down), about z takes +x towards +y. Euler angles (x, y, z) in
// degrees turn about the parent's fixed axes, z first, then x, then y, so
// FromEuler(e) == AngleAxis(e.y, up) * AngleAxis(e.x, right) * AngleAxis(e.z, forward).
//
// All arithmetic is 32-bit float in the order written in math.cpp, so results are the same
// on every compiler that honours -ffp-contract=off.
#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    friend constexpr bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
    Vec2& operator+=(Vec2 b) { x += b.x; y += b.y; return *this; }
    Vec2& operator-=(Vec2 b) { x -= b.x; y -= b.y; return *this; }
    float Magnitude() const;  ///< Euclidean length
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    Vec3& operator+=(Vec3 b) { x += b.x; y += b.y; z += b.z; return *this; }
    Vec3& operator-=(Vec3 b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    float Magnitude() const;        ///< Euclidean length
    float SqrMagnitude() const;     ///< squared length
    Vec3 Normalized() const;        ///< unit vector, or zero when the length is below 1e-5

    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
};

float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
float Distance(Vec3 a, Vec3 b);
Vec3 Scale(Vec3 a, Vec3 b);             ///< component-wise product
Vec3 Lerp(Vec3 a, Vec3 b, float t);     ///< t clamped to [0, 1]
float Distance(Vec2 a, Vec2 b);

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    friend constexpr bool operator==(Color p, Color q) {
        return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
    }
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat Identity() { return {0, 0, 0, 1}; }

    static Quat FromEuler(Vec3 degrees);                      ///< see the convention above
    static Quat AngleAxis(float degrees, Vec3 axis);          ///< right-handed turn about axis
    static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());  ///< +z to forward, +y towards up; identity for a zero forward
    static Quat Slerp(Quat a, Quat b, float t);               ///< shortest arc, t clamped to [0, 1]

    Vec3 ToEuler() const;   ///< degrees, each in [0, 360)
    Quat Inverse() const;   ///< conjugate of the normalised quaternion
    Quat Normalized() const;

    friend Quat operator*(Quat a, Quat b);   ///< a after b: (a * b) * v == a * (b * v)
    friend Vec3 operator*(Quat q, Vec3 v);   ///< turns v
    friend constexpr bool operator==(Quat a, Quat b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
};

float QuatDot(Quat a, Quat b);
float Angle(Quat a, Quat b);  ///< degrees between two rotations

constexpr float kDeg2Rad = 0.0174532924f;  ///< pi / 180 as a float
constexpr float kRad2Deg = 57.2957802f;    ///< 180 / pi as a float

float Clamp(float v, float lo, float hi);
float Clamp01(float v);
int Clamp(int v, int lo, int hi);
/// Truncation towards zero defined for every value (a plain conversion of NaN or of a value
/// beyond int32's range is undefined): NaN gives 0, values beyond the range its nearest end.
int32_t TruncateToInt(double v);
float LerpF(float a, float b, float t);        ///< t clamped to [0, 1]
float MoveTowards(float current, float target, float maxDelta);

}  // namespace engine
