#pragma once
// The compass strip: its texture scrolls with the heading of the reference object (the
// U-boat), and one icon per enemy unit sits at the unit's bearing relative to that heading.
// QuestMarker sits on each unit (its sprite, its ground position); QuestIcon on each icon shows
// the unit's distance and opens its health bar while the icon is near the strip's middle.
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/graphics.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/report_once.h"

namespace game {

class EnemyController;
class QuestMarker;

class Compass : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    /// Clones an icon for marker under the strip and hands it to the EnemyController on parent.
    void AddQuestMarker(QuestMarker* marker, engine::Object* parent);
    /// Takes marker off the strip (its first occurrence); nothing if it is not there.
    void RemoveQuestMarker(QuestMarker* marker);
    /// The icon's place on the strip (UI units from the strip's anchor).
    engine::Vec2 GetPosOnCompass(const QuestMarker& marker) const;

    engine::Handle<engine::Object> iconPrefab;
    engine::Handle<engine::RawImage> compassImage;
    engine::Handle<engine::Object> player;
    float maxDistance = 200;  ///< compass data; nothing reads it

    const std::vector<engine::Handle<QuestMarker>>& Markers() const { return questMarkers; }

private:
    std::vector<engine::Handle<QuestMarker>> questMarkers;
    float compassUnit = 0;  ///< UI units per degree
    ReportOnce m_report;
};

class QuestMarker : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    /// World x and z of the marker's object.
    engine::Vec2 position() const;

    engine::Asset icon;                  ///< the unit's picture on the strip
    engine::Handle<engine::Image> image;  ///< the icon on the strip, set by AddQuestMarker
};

class QuestIcon : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    float Distance = 0;  ///< from the U-boat to the unit, written by the unit
    engine::Handle<engine::Text> _text;
    engine::Handle<EnemyController> enemy;

private:
    engine::Handle<engine::RectTransform> rect;
    ReportOnce m_report;
};

}  // namespace game
