#pragma once
// The menu windows (0 the map window, 1 the mission window, 2 the win window), shown one at a
// time, and the menu's timed sequences: play (fly-out, blackout, level spawn), the win window
// 3 seconds after a win, and finishing a mission, which advances "LastLevel" in the settings
// store and reloads the scene into the next mission.
#include <vector>

#include "engine/scene/world.h"
#include "game/report_once.h"

namespace game {

class SceneController;

class MenuController : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Awake() override;

    void PlayButtonPress();
    void FinishBtnPress();
    /// Hides every window, then shows Windows[index] unless index is -1. An index outside
    /// Windows shows none (logged as an error).
    void OpenWindow(int32_t index);
    void OnWin();

    int32_t LastLevel = 0;  ///< the stored "LastLevel" as read at creation
    std::vector<engine::Handle<engine::Object>> Windows;
    float LevelLoadTime = 3;  ///< seconds from play to the start of the blackout

    static constexpr const char* kLastLevel = "LastLevel";

private:
    engine::Routine CoPlay();
    engine::Routine CoWin();
    engine::Routine CoFinish();
    SceneController* Scene();
    void SetBlackout(bool open);

    engine::Handle<SceneController> scene;
    ReportOnce m_report;
};

}  // namespace game
