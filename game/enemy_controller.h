#pragma once
// An enemy unit (a tank or a truck) on a spline path. It shows on the compass, takes damage
// from explosions, marks hits with fires and holes, speeds up 1.5 times on its first hit and,
// when its health drops below 0, turns into a wreck that falls, sinks and is removed, and
// counts towards the level's win. Every frame it feeds its compass icon the distance to the
// U-boat and eases its health bar towards the health fraction.
#include <array>
#include <utility>
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/graphics.h"
#include "game/report_once.h"

namespace game {

class SceneController;
class CanvasGroupState;

class EnemyController : public engine::Behaviour {
public:
    enum class Type { Tank = 0, Truck = 1 };

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Awake() override;
    void Update() override;

    void Damage(float dam);
    void EnableHealthCanv(bool state);

    float Health = 100;
    float MaxHealth = 0;  ///< set to Health at creation
    Type type = Type::Tank;
    engine::Handle<engine::Object> NormalModel;
    engine::Handle<engine::Object> DestroyedModel;
    bool CanDeath = true;
    engine::Handle<CanvasGroupState> HealthCanv;
    engine::Handle<engine::Image> HealthBar;
    bool TestDeath = false;
    bool CanBoost = true;
    std::vector<engine::Handle<engine::Object>> Fires;  ///< 0: first hit, 1: second hit, 2: destruction
    std::vector<engine::Handle<engine::Object>> Holes;  ///< 0: first hit, 1: second hit
    engine::Handle<engine::Object> QuestMarker;         ///< the unit's icon on the compass strip

private:
    void Destroyed();
    void HitMarks();
    /// Entry i of a list, or null; a list too short for it is reported once.
    engine::Object* Entry(const std::vector<engine::Handle<engine::Object>>& list, size_t i, const char* field,
                          size_t needed);
    engine::Handle<SceneController> scene;
    ReportOnce m_report;
};

}  // namespace game

template <>
struct engine::EnumInfo<game::EnemyController::Type> {
    static constexpr std::array<std::pair<game::EnemyController::Type, const char*>, 2> kMembers{{
        {game::EnemyController::Type::Tank, "Tank"},
        {game::EnemyController::Type::Truck, "Truck"},
    }};
};
