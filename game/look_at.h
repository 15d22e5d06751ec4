#pragma once
// Keeps an object turned towards Target (by default the U-boat, once one has registered with
// the scene controller), then turns it further by Offset after every frame.
#include "engine/scene/world.h"
#include "game/report_once.h"

namespace game {

class SceneController;

class LookAt : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    engine::Vec3 Offset;                    ///< degrees added to the world Euler angles after every frame
    engine::Handle<engine::Object> Target;  ///< unset: the U-boat, once there is one

private:
    engine::Handle<SceneController> scene;
    ReportOnce m_report;
};

}  // namespace game
