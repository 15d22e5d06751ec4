/*
 * Drives a shell from launch to explosion. Awake fetches the rigid body that Start needs for its
 * impulses, Update moves a rocket, and a collision leads to Explode, which releases the trail,
 * places the explosion and destroys the shell. The trail can also be released earlier, by setting
 * DetachPart or calling OnDetachPart.
 */
#include "game/shell_controller.h"

#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace game {

void ShellController::Fields(engine::FieldVisitor& v) {
    v("type", type);
    v("Explosion", Explosion);
    v("rigid", rigid);
    v("StartYForce", StartYForce);
    v("CanCollide", CanCollide);
    v("MoveSpeed", MoveSpeed);
    v("Align", Align);
    v("Part", Part);
    v("DetachPart", DetachPart);
}

void ShellController::Methods(engine::MethodVisitor& m) { m("OnDetachPart", &ShellController::OnDetachPart); }

void ShellController::Awake() { rigid = GetComponent<engine::RigidBody>(); }

void ShellController::Start() {
    engine::RigidBody* body = rigid.Get();
    if (!body) return m_report.Missing(*this, "rigid (a RigidBody on its object)", "the shell gets no launch impulses");
    body->AddForce({0, StartYForce, 0}, engine::ForceMode::Impulse);
    // A rocket gets only the vertical impulse; the random spin and kick below are for grenades.
    if (type == Type::Rocket) return;
    engine::Random& random = GetRandom();
    const float m = body->Mass();
    const engine::Vec3 axes[] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}};
    for (const engine::Vec3& axis : axes) body->AddTorque(axis * random.Range(-1.f, 1.f) * m * 3, engine::ForceMode::Impulse);
    // Scaling by mass makes the kick's change of speed the same for light and heavy shells: at
    // mass 2 the impulse is within 6 either way on each axis, which is at most 3 units of speed.
    for (const engine::Vec3& axis : axes) body->AddForce(axis * random.Range(-1.f, 1.f) * m * 3, engine::ForceMode::Impulse);
}

void ShellController::Update() {
    if (type == Type::Rocket) GetObject().Translate({0, 0, MoveSpeed * GetTime().deltaTime}, engine::Space::Self);
    if (DetachPart) {
        OnDetachPart();
        DetachPart = false;
    }
}

void ShellController::OnDetachPart() {
    engine::Object* part = Part.Get();
    if (!part) return m_report.Missing(*this, "Part", "no trail is detached");
    part->DetachToRoot();
    if (engine::ParticleSystem* particles = part->GetComponent<engine::ParticleSystem>())
        particles->SetStartColor({0, 0, 0, 0});
    else m_report.Missing(*this, "ParticleSystem on Part", "the trail's colour is left as it is");
}

void ShellController::LateUpdate() {
    if (!Align) return;
    engine::Object& self = GetObject();
    // Drops pitch and roll but keeps the heading, after Update has moved the shell.
    self.SetEulerAngles({0, self.EulerAngles().y, 0});
}

void ShellController::OnCollisionEnter(const engine::Collision&) {
    if (!CanCollide) return;
    Explode();
    // Further collisions of this shell now return early, so it explodes once.
    CanCollide = false;
}

void ShellController::Explode() {
    OnDetachPart();
    engine::Object& self = GetObject();
    if (engine::Object* source = Explosion.Get()) {
        engine::Object* boom = GetWorld().Instantiate(*source, &self);
        if (boom) {
            // The explosion is created under the shell and must leave it before the shell is
            // destroyed below, or it would go with its parent.
            boom->DetachToRoot();
            boom->SetEulerAngles({0, 0, 0});
        }
    } else {
        m_report.Missing(*this, "Explosion", "the shell explodes without an explosion");
    }
    OnDetachPart();
    GetWorld().Destroy(&self);
}

}  // namespace game
