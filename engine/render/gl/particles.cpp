/*
 * Simulates particles for the active, enabled particle systems and hands them out as sprites.
 * Update marks the emitters seen this frame, steps them all and drops those that are both unseen
 * and empty; Collect then reads the result. The map holds the state and m_order the same keys by
 * first appearance, so the two must gain and lose keys together.
 */
#include "engine/render/gl/particles.h"

#include <algorithm>

#include "engine/scene/world.h"
#include "engine/scene/object.h"
#include "engine/terrain/terrain.h"

namespace engine::gl {

namespace {

// A reused slot with a new generation gets another key and so a fresh emitter; the component
// number tells several systems on one object apart.
uint64_t EmitterKey(const Object& o, size_t component) {
    HandleId id = o.Id();
    return (uint64_t(id.index) << 32 | uint64_t(id.generation)) * 31 + component;
}

}  // namespace

void ParticleField::Update(World& world, float dt) {
    for (auto& [key, e] : m_emitters) e.alive = false;
    world.ForEachObject([&](Object& o) {
        if (!o.ActiveInHierarchy()) return;
        for (size_t i = 0; i < o.ComponentCount(); ++i) {
            auto* ps = dynamic_cast<ParticleSystem*>(o.ComponentAt(i));
            if (!ps || !ps->Enabled()) continue;
            uint64_t key = EmitterKey(o, i);
            auto [it, made] = m_emitters.try_emplace(key);
            if (made) {
                // Seeded only when new, so the random sequence runs on from frame to frame.
                it->second.random.Seed(key);
                m_order.push_back(key);
            }
            it->second.alive = true;
            it->second.origin = o.Position();
            it->second.color = ps->StartColor();
        }
    });
    // Unseen emitters are stepped as well, so that their last particles move on and die.
    for (auto& [key, e] : m_emitters) Step(e, dt, e.alive);
    // Emitters that are gone and have nothing left to show are forgotten.
    std::erase_if(m_order, [&](uint64_t key) {
        auto it = m_emitters.find(key);
        if (it->second.alive || !it->second.particles.empty()) return false;
        // The map entry goes together with its key; Collect's at() would throw on a key left
        // behind.
        m_emitters.erase(it);
        return true;
    });
}

void ParticleField::Step(Emitter& e, float dt, bool emitting) {
    const EmitterSettings& s = m_settings;
    for (Particle& p : e.particles) {
        p.age += dt;
        p.position = p.position + p.velocity * dt;
    }
    // The dead leave before new ones are made, which frees room under maxParticles.
    std::erase_if(e.particles, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!emitting) {
        // Dropped so that a system switched on again starts without an old debt.
        e.owed = 0;
        return;
    }
    // Fractions carry over: 12 a second at 1/60 s adds 0.2, about one particle every fifth frame.
    e.owed += s.rate * dt;
    while (e.owed >= 1.f) {
        e.owed -= 1.f;
        // At the cap the debt is still paid off, so no backlog bursts out once there is room.
        if (int(e.particles.size()) >= s.maxParticles) continue;
        Particle p;
        float angle = e.random.Range(0.f, 6.2831853f);
        float radius = s.spread * e.random.Value();
        Vec3 offset{radius * std::cos(angle), 0, radius * std::sin(angle)};
        p.position = s.worldSpace ? e.origin + offset : offset;
        Vec3 drift = e.random.InsideUnitSphere() * (s.spread * 0.5f);
        p.velocity = Vec3{drift.x, s.speed * e.random.Range(0.7f, 1.3f), drift.z};
        p.lifetime = s.lifetime * e.random.Range(0.6f, 1.f);
        // Spread the new particles over the frame so that a low frame rate shows no bands.
        p.age = e.owed / std::max(s.rate, 1e-6f);
        // The age is the remaining debt as time: 0.6 left at 12 a second means due 0.05 s ago, and
        // the position has to match it.
        p.position = p.position + p.velocity * p.age;
        e.particles.push_back(p);
    }
}

void ParticleField::Collect(std::vector<Sprite>& out) const {
    const EmitterSettings& s = m_settings;
    for (uint64_t key : m_order) {
        const Emitter& e = m_emitters.at(key);
        for (const Particle& p : e.particles) {
            float t = std::clamp(p.age / p.lifetime, 0.f, 1.f);
            Color c = e.color;
            // With endAlpha 0, a particle halfway through its life keeps half its alpha.
            c.a *= 1.f + (s.endAlpha - 1.f) * t;
            Vec3 at = s.worldSpace ? p.position : e.origin + p.position;
            out.push_back({at, s.startSize + (s.endSize - s.startSize) * t, c});
        }
    }
}

size_t ParticleField::ParticleCount() const {
    size_t n = 0;
    for (const auto& [key, e] : m_emitters) n += e.particles.size();
    return n;
}

}  // namespace engine::gl
