/*
 * Start launches a coroutine that times the blast, while OnTriggerEnter passes Damage to a unit
 * that the sphere meets. The two share no flag: the coroutine ends the damage by disabling the
 * collider, and CanDamage ends it after one hit.
 */
#include "game/explosion_controller.h"

#include "engine/physics/collider.h"
#include "game/enemy_controller.h"

namespace game {

void ExplosionController::Fields(engine::FieldVisitor& v) {
    v("Damage", Damage);
    v("CanDamage", CanDamage);
}

void ExplosionController::Start() { StartRoutine(Run()); }

engine::Routine ExplosionController::Run() {
    co_await engine::WaitForSeconds{0.2};
    // A missing sphere does not stop the routine; the object still goes after 0.2 + 7 = 7.2 s.
    if (engine::SphereCollider* sphere = GetComponent<engine::SphereCollider>()) sphere->SetEnabled(false);
    else m_report.Missing(*this, "SphereCollider on its object", "there is no trigger sphere to close");
    co_await engine::WaitForSeconds{7};
    GetWorld().Destroy(&GetObject());
}

void ExplosionController::OnTriggerEnter(engine::Collider& other) {
    if (!CanDamage) return;
    engine::Object& o = other.GetObject();
    if (!o.CompareTag("Enemy")) return;
    EnemyController* enemy = o.GetComponent<EnemyController>();
    // Such an object is no unit: it takes nothing and does not use up the damage.
    if (!enemy) {
        m_report.Error(*this, "ExplosionController on " + GetObject().Path() + ": " + o.Path() +
                                  " is tagged \"Enemy\" but has no EnemyController; it takes no damage.");
        return;
    }
    // The default 500 takes a unit from its default Health of 100 to -400, which destroys it. The
    // damage is used up even if the unit ignores the hit because its CanDeath is false.
    enemy->Damage(Damage);
    CanDamage = false;
}
}  // namespace game
