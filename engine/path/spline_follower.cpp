#include "engine/path/spline_follower.h"

#include <algorithm>
#include <cmath>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/spline.hpp>
#include <glm/vec3.hpp>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

// Samples per segment of the arc-length table, and steps within a sample when a distance is
// looked up: 64 × 16 keeps the speed within 0.3 % on paths with sharp bends.
constexpr size_t kSamples = 64;
constexpr size_t kSubSamples = 16;

glm::vec3 ToGlm(Vec3 v) { return {v.x, v.y, v.z}; }

size_t SegmentCount(size_t points, bool closed) { return closed ? points : points - 1; }

}  // namespace

void SplineFollower::Fields(FieldVisitor& v) {
    v("points", m_points);
    v("closed", m_closed);
    v("duration", m_duration);
    v("progress", m_progress);
    v("backwards", m_backwards);
}

void SplineFollower::Awake() {
    m_progress = std::isfinite(m_progress) ? Clamp01(m_progress) : 0.f;
    if (Valid()) Place();
}

void SplineFollower::SetPoints(std::vector<Vec3> points) {
    m_points = std::move(points);
    m_built = false;
    m_reported = false;
}

void SplineFollower::SetClosed(bool closed) {
    m_closed = closed;
    m_built = false;
}

void SplineFollower::SetDuration(float seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        GetLog().Error("SplineFollower on " + GetObject().Path() + ": duration " + std::to_string(seconds) +
                       " is not above 0; the duration stays " + std::to_string(m_duration) + ".");
        return;
    }
    m_duration = seconds;
    m_reported = false;
}

void SplineFollower::SetProgress(float progress) { m_progress = std::isfinite(progress) ? Clamp01(progress) : 0.f; }

bool SplineFollower::Valid() {
    const char* field = nullptr;
    const char* cause = nullptr;
    if (m_points.size() < 2) {
        field = "points";
        cause = "has fewer than 2 points";
    } else if (!(m_duration > 0) || !std::isfinite(m_duration)) {
        field = "duration";
        cause = "is not above 0";
    }
    if (!field) return true;
    if (!m_reported)
        GetLog().Error("SplineFollower on " + GetObject().Path() + ": " + field + " " + cause +
                       "; the object is not moved along the path.");
    m_reported = true;
    return false;
}

Vec3 SplineFollower::Evaluate(size_t segment, float t) const {
    const size_t n = m_points.size();
    auto at = [&](long i) -> Vec3 {
        if (m_closed) return m_points[size_t(((i % long(n)) + long(n)) % long(n))];
        return m_points[size_t(std::clamp(i, 0L, long(n) - 1))];
    };
    const long i = long(segment);
    const glm::vec3 p = glm::catmullRom(ToGlm(at(i - 1)), ToGlm(at(i)), ToGlm(at(i + 1)), ToGlm(at(i + 2)), t);
    return {p.x, p.y, p.z};
}

void SplineFollower::Build() {
    const size_t segments = SegmentCount(m_points.size(), m_closed);
    m_lengths.assign(segments * kSamples + 1, 0.f);
    Vec3 last = m_points[0];
    float sum = 0;
    for (size_t s = 0; s < segments; ++s)
        for (size_t k = 1; k <= kSamples; ++k) {
            const Vec3 p = Evaluate(s, float(k) / float(kSamples));
            sum += Distance(last, p);
            m_lengths[s * kSamples + k] = sum;
            last = p;
        }
    m_built = true;
}

float SplineFollower::Length() {
    if (m_points.size() < 2) return 0;
    if (!m_built) Build();
    return m_lengths.back();
}

Vec3 SplineFollower::PointAtDistance(float s) {
    if (m_points.empty()) return GetObject().Position();
    if (m_points.size() < 2) return m_points[0];
    if (!m_built) Build();
    const float total = m_lengths.back();
    s = Clamp(s, 0.f, total);
    // The first sample whose cumulative length reaches s; s lies between it and the one before.
    auto it = std::lower_bound(m_lengths.begin() + 1, m_lengths.end(), s);
    if (it == m_lengths.end()) --it;
    const size_t k = size_t(it - m_lengths.begin());
    // Within the sample the curve's speed still changes by several per cent, so the sample is
    // walked once more in kSubSamples steps before interpolating linearly.
    const size_t segment = (k - 1) / kSamples;
    const float t0 = float((k - 1) % kSamples) / float(kSamples);
    const float dt = 1.f / float(kSamples * kSubSamples);
    float length = m_lengths[k - 1];
    Vec3 last = Evaluate(segment, t0);
    for (size_t j = 1; j <= kSubSamples; ++j) {
        const float t = t0 + float(j) * dt;
        const Vec3 p = Evaluate(segment, t);
        const float next = length + Distance(last, p);
        if (next >= s || j == kSubSamples) {
            const float frac = next > length ? Clamp01((s - length) / (next - length)) : 0.f;
            return Evaluate(segment, t - dt + frac * dt);
        }
        length = next;
        last = p;
    }
    return last;
}

void SplineFollower::Place() {
    const float total = Length();
    const float s = m_progress * total;
    const Vec3 p = PointAtDistance(s);
    // Face along the direction of travel: towards a point a little further on (behind, on the
    // way back). Near an open path's ends that point is the end itself, so look from behind.
    const float step = std::max(total * 1e-3f, 1e-3f);
    Vec3 dir = m_backwards ? PointAtDistance(s - step) - p : PointAtDistance(s + step) - p;
    if (dir.Normalized() == Vec3::Zero()) dir = m_backwards ? p - PointAtDistance(s + step) : p - PointAtDistance(s - step);
    Object& o = GetObject();
    if (dir.Normalized() != Vec3::Zero()) o.SetRotation(Quat::LookRotation(dir, Vec3::Up()));
    o.SetPosition(p);
}

void SplineFollower::Advance(float seconds) {
    if (!Valid()) return;
    float step = seconds / m_duration;
    if (m_closed) {
        m_progress += step;
        m_progress -= std::floor(m_progress);
    } else {
        // Back and forth: a pass goes from the first point to the last, the next one back.
        // A step longer than a whole pass is reduced to what is left of it after whole round trips.
        step = std::fmod(step, 2.f);
        while (step > 0) {
            const float room = m_backwards ? m_progress : 1 - m_progress;
            if (step <= room) {
                m_progress += m_backwards ? -step : step;
                break;
            }
            step -= room;
            m_progress = m_backwards ? 0.f : 1.f;
            m_backwards = !m_backwards;
        }
    }
    Place();
}

void SplineFollower::Update() { Advance(GetTime().deltaTime); }

}  // namespace engine
