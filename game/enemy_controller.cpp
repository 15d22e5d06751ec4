/*
 * Carries a unit from its place on the compass to its removal as a wreck. Awake hands the marker
 * to the compass and records the full health. Damage lowers Health, calls Destroyed when it falls
 * below 0, and then lets HitMarks show the next fire and hole. CanDeath joins these parts:
 * Destroyed clears it, after which Damage ignores hits and Update watches how far the wreck has
 * sunk. Update also feeds the compass icon and moves the health bar.
 */
#include "game/enemy_controller.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/path/spline_follower.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "game/audio_controller.h"
#include "game/canvas_group_state.h"
#include "game/compass.h"
#include "game/scene_controller.h"
#include "game/uboat_controller.h"

namespace game {

void EnemyController::Fields(engine::FieldVisitor& v) {
    v("Health", Health);
    v("MaxHealth", MaxHealth);
    v("type", type);
    v("NormalModel", NormalModel);
    v("DestroyedModel", DestroyedModel);
    v("CanDeath", CanDeath);
    v("HealthCanv", HealthCanv);
    v("HealthBar", HealthBar);
    v("TestDeath", TestDeath);
    v("CanBoost", CanBoost);
    v("Fires", Fires);
    v("Holes", Holes);
    v("scene", scene);
    v("QuestMarker", QuestMarker);
}

void EnemyController::Methods(engine::MethodVisitor& m) {
    m("Damage", &EnemyController::Damage);
    m("EnableHealthCanv", &EnemyController::EnableHealthCanv);
}

void EnemyController::Awake() {
    scene = FindSceneController(*this, m_report, "the unit has no compass icon, sounds or count");
    if (SceneController* s = scene.Get()) {
        Compass* compass = s->compass.Get();
        // The namespace is needed because the field QuestMarker, which holds the icon, hides the
        // class of the same name inside this class.
        game::QuestMarker* marker = GetComponent<game::QuestMarker>();
        if (!compass) m_report.Missing(*s, "compass", "enemy units get no compass icon");
        else if (!marker) m_report.Missing(*this, "QuestMarker behaviour on its object", "it gets no compass icon");
        else compass->AddQuestMarker(marker, &GetObject());
    }
    engine::SplineFollower* follower = GetComponent<engine::SplineFollower>();
    // A unit whose follower starts disabled does not travel its path, so the sound on its object
    // is switched off as well.
    if (follower && !follower->Enabled())
        if (engine::AudioSource* sound = GetComponent<engine::AudioSource>()) sound->SetEnabled(false);
    // This overwrites a MaxHealth from scene data, so the health fraction starts at 1 for a unit
    // with Health above 0.
    MaxHealth = Health;
}

// An unset handle and a list that is too short get different messages, but both give null, which
// the callers test before use. The argument needed only fills the message; it does not affect the
// lookup.
engine::Object* EnemyController::Entry(const std::vector<engine::Handle<engine::Object>>& list, size_t i,
                                       const char* field, size_t needed) {
    if (i < list.size()) {
        if (engine::Object* o = list[i].Get()) return o;
        m_report.Missing(*this, std::string(field) + "[" + std::to_string(i) + "]", "that mark is not shown");
        return nullptr;
    }
    m_report.Error(*this, "EnemyController on " + GetObject().Path() + ": " + field + " has " +
                              std::to_string(list.size()) + " entries, at least " + std::to_string(needed) +
                              " are needed; the marks it lacks are not shown.");
    return nullptr;
}

// Health of exactly 0 does not destroy the unit: 100 less 100 leaves it in play, while 100 less
// 101 gives -1 and destroys it. A missing sound is reported and the damage still counts.
void EnemyController::Damage(float dam) {
    if (!CanDeath) return;
    SceneController* s = scene.Get();
    if (AudioController* audio = s ? s->Audio.Get() : nullptr) audio->OnImpact();
    else m_report.Missing(*this, "scene's Audio", "no impact sound is played");
    Health = Health - dam;
    // A shorter duration for the same path means a higher speed: 30 s becomes 20 s. CanBoost is
    // cleared even when there is no follower, so later hits skip this block.
    if (CanBoost) {
        if (engine::SplineFollower* follower = GetComponent<engine::SplineFollower>())
            follower->SetDuration(follower->Duration() / 1.5f);
        else m_report.Missing(*this, "SplineFollower on its object", "the unit does not speed up");
        CanBoost = false;
    }
    // HitMarks runs after Destroyed too, so a unit destroyed by its first hit shows the fire of
    // destruction together with the first fire and the first hole.
    if (Health < 0) Destroyed();
    HitMarks();
}

void EnemyController::Destroyed() {
    if (engine::AudioSource* sound = GetComponent<engine::AudioSource>()) sound->SetEnabled(false);
    if (engine::Object* fire = Entry(Fires, 2, "Fires", 3)) fire->SetActive(true);
    if (engine::Object* normal = NormalModel.Get()) normal->SetActive(false);
    if (engine::Object* wreck = DestroyedModel.Get()) wreck->SetActive(true);
    if (engine::SplineFollower* follower = GetComponent<engine::SplineFollower>()) follower->SetEnabled(false);
    // With the follower stopped, physics takes over: the body is no longer kinematic and gravity
    // pulls it down. Switching off the box collider afterwards keeps that box from holding the
    // wreck up, so it can reach the depths that Update tests.
    if (engine::RigidBody* body = GetComponent<engine::RigidBody>()) {
        body->SetKinematic(false);
        body->SetUseGravity(true);
    }
    if (engine::BoxCollider* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
    SceneController* s = scene.Get();
    // The marker leaves the compass's list before its icon is destroyed, so the list does not keep
    // a marker whose icon is gone.
    if (Compass* compass = s ? s->compass.Get() : nullptr)
        if (game::QuestMarker* marker = GetComponent<game::QuestMarker>()) compass->RemoveQuestMarker(marker);
    if (engine::Object* icon = QuestMarker.Get()) GetWorld().Destroy(icon);
    if (s) s->AddDestroyUnit();
    if (CanvasGroupState* bar = HealthCanv.Get()) bar->Open = false;
    // From here on Damage returns at once, so a further explosion cannot count the same unit twice
    // towards the win.
    CanDeath = false;
}

// The fires themselves record the hits, with no separate counter: the first call lights fire 0,
// the second finds it burning and lights fire 1, and a third finds both burning and changes
// nothing. The test looks at the hierarchy, so a fire under an inactive parent counts as not
// burning.
void EnemyController::HitMarks() {
    engine::Object* fire0 = Entry(Fires, 0, "Fires", 3);
    if (fire0 && fire0->ActiveInHierarchy()) {
        engine::Object* fire1 = Entry(Fires, 1, "Fires", 3);
        if (fire1 && fire1->ActiveInHierarchy()) return;
        if (fire1) fire1->SetActive(true);
        if (engine::Object* hole = Entry(Holes, 1, "Holes", 2)) hole->SetActive(true);
        return;
    }
    if (fire0) fire0->SetActive(true);
    if (engine::Object* hole = Entry(Holes, 0, "Holes", 2)) hole->SetActive(true);
}

void EnemyController::EnableHealthCanv(bool state) {
    // Closing the bar is still allowed for a wreck, but opening it is not, so the compass icon
    // cannot bring back the bar that Destroyed closed.
    if (state && Health < 0) return;
    if (CanvasGroupState* bar = HealthCanv.Get()) bar->Open = state;
    else m_report.Missing(*this, "HealthCanv", "no health bar is shown or hidden");
}

void EnemyController::Update() {
    if (TestDeath) {
        // With the default Health of 100 this leaves -1, just enough to destroy a fresh unit; a
        // tougher one only loses 101.
        Damage(101);
        TestDeath = false;
    }
    engine::Object& self = GetObject();
    if (!CanDeath) {
        const float y = self.Position().y;
        // The fires go out below -13 and the object is removed below -50. Testing the first fire
        // keeps the loop from running again once they are out. A unit whose CanDeath is false in
        // scene data passes through these tests as well.
        if (y < -13 && !Fires.empty())
            if (engine::Object* fire0 = Fires[0].Get(); fire0 && fire0->ActiveInHierarchy())
                for (const auto& f : Fires)
                    if (engine::Object* o = f.Get()) o->SetActive(false);
        if (y < -50) GetWorld().Destroy(&self);
    }
    if (engine::Object* icon = QuestMarker.Get()) {
        if (QuestIcon* qi = icon->GetComponent<QuestIcon>()) {
            SceneController* s = scene.Get();
            // Without a registered U-boat there is nothing to measure from: the distance stays.
            if (UboatController* uboat = s ? s->Uboat.Get() : nullptr)
                qi->Distance = engine::Distance(self.Position(), uboat->GetObject().Position());
            // The icon needs this link back to open the unit's health bar; it is written only
            // while unset.
            if (!qi->enemy) qi->enemy = this;
        }
    }
    engine::Image* bar = HealthBar.Get();
    // The bar comes last in Update, so returning here skips none of the work above.
    if (!bar) return m_report.Missing(*this, "HealthBar", "no health bar is filled");
    // A MaxHealth of 0 (or below, or not a number) has no health fraction.
    if (!(MaxHealth > 0) || !std::isfinite(MaxHealth))
        return m_report.Error(*this, "EnemyController on " + self.Path() +
                                         ": MaxHealth is not above 0 (Health at creation must be above 0); the "
                                         "health bar is not filled.");
    // Each frame closes part of the gap: at 0.02 s c is 0.1, so a bar at 1 with a health fraction
    // of 0.5 moves to 0.95. The clamp makes a frame of 0.2 s or longer land on the fraction
    // instead of passing it.
    const float f = bar->FillAmount();
    const float c = engine::Clamp01(GetTime().deltaTime * 5);
    bar->SetFillAmount(f + (Health / MaxHealth - f) * c);
}

}  // namespace game
