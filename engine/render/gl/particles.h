#pragma once
// What the scene's particle systems show: a small deterministic emitter per active
// `ParticleSystem`, simulated on the render side only. Headless runs never make one, and
// nothing here reads or moves the world's random generator, so drawing changes no dump.
//
// Each emitter has its own generator seeded from its object's slot, so the same run shows the
// same particles, frame by frame, whatever was drawn before.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/math.h"

namespace engine {
class World;
class ParticleSystem;
}

namespace engine::gl {

/// How an emitter emits; the engine's `ParticleSystem` carries only its start colour, so
/// every system emits with these.
struct EmitterSettings {
    float rate = 12;         ///< particles per second
    float lifetime = 1.2f;   ///< seconds
    float speed = 1.8f;      ///< world units per second, upwards
    float spread = 0.45f;    ///< radius of the emitting disc and of the sideways drift
    float startSize = 0.9f;  ///< world units across
    float endSize = 1.6f;    ///< world units across at the end of its life
    float endAlpha = 0.f;    ///< alpha factor at the end of its life (colour over life)
    bool worldSpace = true;  ///< false: particles follow their emitter as it moves
    int maxParticles = 24;   ///< per emitter
};

struct Particle {
    Vec3 position;  ///< world position (local to the emitter when it is not in world space)
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
};

class ParticleField {
public:
    explicit ParticleField(EmitterSettings settings = {}) : m_settings(settings) {}

    /// One frame of dt seconds: every active, enabled particle system emits; particles age,
    /// move and die. Systems that went away stop emitting; their particles live out.
    void Update(World& world, float dt);

    /// A particle to draw: its world position, size and colour now.
    struct Sprite {
        Vec3 position;
        float size;
        Color color;
    };
    /// Every living particle, emitters in the order they appeared.
    void Collect(std::vector<Sprite>& out) const;

    size_t EmitterCount() const { return m_order.size(); }
    size_t ParticleCount() const;
    const EmitterSettings& Settings() const { return m_settings; }

private:
    struct Emitter {
        Random random;
        std::vector<Particle> particles;
        float owed = 0;      ///< particles due but not yet made
        Vec3 origin;         ///< emitter's world position this frame
        Color color{1, 1, 1, 1};
        bool alive = false;  ///< seen in this frame's update
    };
    void Step(Emitter& e, float dt, bool emitting);

    EmitterSettings m_settings;
    std::unordered_map<uint64_t, Emitter> m_emitters;
    std::vector<uint64_t> m_order;  ///< keys by first appearance, for a stable draw order
};

}  // namespace engine::gl
