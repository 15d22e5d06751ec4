/*
 * Scrolls a compass strip with the player's heading and places one icon per marker by its bearing.
 * Start derives the scale from the strip's width, AddQuestMarker clones an icon and links it to
 * its marker, and Update moves the icons. QuestIcon works from the other end: it reads the
 * anchored position of its own object and shows the distance and health bar only near the middle
 * of the strip.
 */
#include "game/compass.h"

#include <algorithm>
#include <cmath>

#include "engine/core/format.h"
#include "game/canvas_group_state.h"
#include "game/enemy_controller.h"

namespace game {

void Compass::Fields(engine::FieldVisitor& v) {
    v("iconPrefab", iconPrefab);
    v("questMarkers", questMarkers);
    v("compassImage", compassImage);
    v("player", player);
    v("maxDistance", maxDistance);
    v("compassUnit", compassUnit);
}

void Compass::Start() {
    engine::RawImage* strip = compassImage.Get();
    engine::RectTransform* rt = strip ? strip->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) return m_report.Missing(*this, "compassImage (a RawImage with a RectTransform)", "icons stay in the middle");
    // Strip units per degree: a strip 720 wide gives 2.
    compassUnit = rt->GetRect().width / 360;
}

void Compass::Update() {
    engine::Object* p = player.Get();
    // Before a U-boat exists (or in a level without one) there is no heading to show.
    if (!p) return m_report.Missing(*this, "player", "the strip and its icons stay where they are");
    // The heading becomes a share of a full turn, so 90 degrees shifts the texture by 0.25.
    if (engine::RawImage* strip = compassImage.Get()) strip->SetUvRect({p->LocalEulerAngles().y / 360, 0, 1, 1});
    for (const auto& h : questMarkers) {
        QuestMarker* marker = h.Get();
        engine::Image* image = marker ? marker->image.Get() : nullptr;
        engine::RectTransform* rt = image ? image->GetComponent<engine::RectTransform>() : nullptr;
        if (rt) rt->SetAnchoredPosition(GetPosOnCompass(*marker));
    }
}

// Measures the angle between the player's forward and the marker on the ground plane, so height
// differences do not count, then signs it by side.
engine::Vec2 Compass::GetPosOnCompass(const QuestMarker& marker) const {
    const engine::Object* p = player.Get();
    if (!p) return {};
    const engine::Vec3 pos = p->Position();
    const engine::Vec3 fwd = p->Forward();
    const engine::Vec2 pp{pos.x, pos.z};
    const engine::Vec2 f{fwd.x, fwd.z};
    const engine::Vec2 d = marker.position() - pp;
    const float L = std::sqrt((f.x * f.x + f.y * f.y) * (d.x * d.x + d.y * d.y));
    float a = 0;
    // L is the product of both lengths. Near zero, as with a marker right on the player, the
    // division is skipped and the icon stays in the middle. The clamp keeps rounding from pushing
    // acos outside its domain.
    if (L >= 1e-15f) a = std::acos(engine::Clamp((f.x * d.x + f.y * d.y) / L, -1.f, 1.f)) * 57.29578f;
    // f.y and d.y are the ground plane's z.
    const float s = f.y * d.x - f.x * d.y >= 0 ? 1.f : -1.f;
    // Facing +z with a marker 10 along +x, the sign is positive and the angle 90, so at 2 units
    // per degree the icon sits at x 180.
    return {compassUnit * s * a, 0};
}

// The prefab and strip are checked before cloning, so a failed call leaves no stray icon.
// Duplicates are not filtered: adding a marker twice makes a second icon and list entry.
void Compass::AddQuestMarker(QuestMarker* marker, engine::Object* parent) {
    if (!marker || !parent) return;
    engine::Object* prefab = iconPrefab.Get();
    if (!prefab) return m_report.Missing(*this, "iconPrefab", "units get no icon");
    engine::RawImage* strip = compassImage.Get();
    if (!strip) return m_report.Missing(*this, "compassImage", "units get no icon");
    engine::Object* icon = GetWorld().Instantiate(*prefab, &strip->GetObject());
    if (!icon) return;
    marker->image = icon->GetComponent<engine::Image>();
    if (engine::Image* image = marker->image.Get()) image->SetSprite(marker->icon);
    else m_report.Missing(*this, "Image on iconPrefab", "icons show no sprite");
    if (EnemyController* enemy = parent->GetComponent<EnemyController>()) enemy->QuestMarker = icon;
    else m_report.Error(*this, "Compass on " + GetObject().Path() + ": " + parent->Path() +
                                   " has no EnemyController; its icon is not handed to it.");
    questMarkers.emplace_back(marker);
}

// Drops only the first matching entry and does not destroy the icon object.
void Compass::RemoveQuestMarker(QuestMarker* marker) {
    auto it = std::find_if(questMarkers.begin(), questMarkers.end(),
                           [&](const engine::Handle<QuestMarker>& h) { return h.Get() == marker; });
    if (it != questMarkers.end()) questMarkers.erase(it);
}

void QuestMarker::Fields(engine::FieldVisitor& v) {
    v("icon", icon);
    v("image", image);
}

// Puts world z into y, the same layout GetPosOnCompass uses for the player.
engine::Vec2 QuestMarker::position() const {
    const engine::Vec3 p = GetObject().Position();
    return {p.x, p.z};
}

void QuestIcon::Fields(engine::FieldVisitor& v) {
    v("Distance", Distance);
    v("_text", _text);
    v("rect", rect);
    v("enemy", enemy);
}

void QuestIcon::Awake() {
    rect = GetComponent<engine::RectTransform>();
    enemy = GetComponent<EnemyController>();
}

void QuestIcon::Update() {
    engine::RectTransform* rt = rect.Get();
    if (!rt) return m_report.Missing(*this, "rect (a RectTransform on its object)", "it shows no distance");
    engine::Text* text = _text.Get();
    CanvasGroupState* bar = nullptr;
    if (EnemyController* e = enemy.Get()) bar = e->HealthCanv.Get();
    // In strip units, not degrees: at 2 units per degree this is 12.5 degrees to either side.
    if (rt->AnchoredPosition().Magnitude() < 25) {
        if (text) {
            text->GetObject().SetActive(true);
            text->SetText(engine::FormatFixed(Distance, 1) + " m");
        } else {
            m_report.Missing(*this, "_text", "no distance is shown");
        }
        // Health of exactly 0 still opens the bar. Below 0 the bar is left as it was until the
        // icon moves off centre, which closes it whatever the health.
        if (EnemyController* e = enemy.Get(); e && !(e->Health < 0) && bar) bar->Open = true;
    } else {
        if (text) text->GetObject().SetActive(false);
        if (bar) bar->Open = false;
    }
}

}  // namespace game
