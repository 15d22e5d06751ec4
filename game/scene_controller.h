#pragma once
// The hub of a scene run, from one load of the game scene to the next. When first active it
// either shows the map menu or goes straight into the stored mission; it spawns the level,
// counts destroyed units up to the win, and leaves a mission by reloading the scene (back to
// the map, or with "ReloadMission" = 1 straight into the level "LastLevel"), with an
// interstitial advert on the way. The craft, the enemy units and the menu find each other
// through its references.
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/text.h"
#include "game/report_once.h"

namespace game {

class MenuMap;
class MenuController;
class AudioController;
class AdsManager;
class CanvasGroupState;
class LevelController;
class DroneController;
class UboatController;
class Compass;

class SceneController : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Start() override;
    void Update() override;  ///< the reload timer

    /// Hides the map menu, opens the mission window and activates Levels[index]. An index
    /// outside Levels spawns level 0 (logged as a warning).
    void SpawnLevel(int32_t index);
    void RestartLevel(bool showAds);
    void ReturnToMenu(bool disableSnd);
    void AddDestroyUnit();

    // Mission controls: they reach the registered U-boat only.
    /// Shows the zoom factor "x 5.0".."x 1.0" for the slider's value and passes the zoom on.
    void OnChangeCamSlider();
    void IRMode();
    /// Fires the U-boat's shell and shows the reload indicator with fill 0.
    void Attack();

    engine::Handle<MenuMap> MapMenu;
    engine::Handle<MenuController> Menu;
    engine::Handle<AudioController> Audio;
    engine::Handle<engine::Slider> CamSlider;
    engine::Handle<engine::Text> CamSliderValueText;
    engine::Handle<DroneController> Drone;  ///< set when the drone registers
    engine::Handle<UboatController> Uboat;  ///< set when the U-boat registers
    engine::Handle<AdsManager> Ads;
    engine::Handle<engine::Object> ReloadBtn;
    engine::Handle<engine::Image> ReloadBtnFilled;
    engine::Handle<engine::Object> GameCanvas;   ///< scene data; nothing reads it
    engine::Handle<CanvasGroupState> Blackout;
    engine::Handle<Compass> compass;  ///< the compass strip; held for the units and the U-boat
    int32_t DestroyedUnits = 0;
    engine::Handle<engine::Object> LevelHolder;  ///< scene data; nothing reads it
    engine::Handle<LevelController> CurrentLevel;
    std::vector<engine::Handle<engine::Object>> Levels;
    bool SkipMenu = false;

    /// The store key that sends the next scene run straight into the level "LastLevel".
    static constexpr const char* kReloadMission = "ReloadMission";

    /// The click of the shared audio controller; a missing one is reported once.
    void Click();
    /// An interstitial through the shared ads manager; a missing one is reported once.
    void ShowAds();

private:
    void OnWin();
    engine::Routine CoRestartLevel(bool showAds);
    engine::Routine CoReturnToMenu();
    void Reload();
    ReportOnce m_report;
};

/// The scene's one SceneController; none is reported once by owner with consequence.
SceneController* FindSceneController(const engine::Component& owner, ReportOnce& report, const char* consequence);

}  // namespace game
