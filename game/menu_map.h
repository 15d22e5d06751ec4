#pragma once
// The map menu's scenery: when play is pressed the camera rig stops turning and the drone
// model flies out towards an end point, closing a fraction of the distance every frame and
// turning so that its forward axis points away from the end point.
#include "engine/scene/world.h"
#include "game/report_once.h"

namespace game {

class Rotator;

class MenuMap : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Update() override;

    void OnPressedPlay();

    bool FlyOut = false;
    engine::Handle<Rotator> CamRotator;
    float DroneOutSpeed = 10;     ///< per second: fraction of the remaining distance
    float DroneOutRotSpeed = 20;  ///< per second: fraction of the remaining turn
    engine::Handle<engine::Object> DroneContainer;
    engine::Handle<engine::Object> DroneEndPos;

private:
    ReportOnce m_report;
};

}  // namespace game
