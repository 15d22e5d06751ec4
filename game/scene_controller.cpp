#include "engine/store/settings_store.h"
#include "game/scene_controller.h"

#include "game/ads_manager.h"
#include "game/audio_controller.h"
#include "game/canvas_group_state.h"
#include "game/level_controller.h"
#include "game/menu_controller.h"
#include "game/menu_map.h"

namespace game {

void SceneController::Fields(engine::FieldVisitor& v) {
    v("MapMenu", MapMenu);
    v("Menu", Menu);
    v("Audio", Audio);
    v("CamSlider", CamSlider);
    v("CamSliderValueText", CamSliderValueText);
    v("Drone", Drone);
    v("Uboat", Uboat);
    v("Ads", Ads);
    v("ReloadBtn", ReloadBtn);
    v("ReloadBtnFilled", ReloadBtnFilled);
    v("GameCanvas", GameCanvas);
    v("Blackout", Blackout);
    v("compass", compass);
    v("DestroyedUnits", DestroyedUnits);
    v("LevelHolder", LevelHolder);
    v("CurrentLevel", CurrentLevel);
    v("Levels", Levels);
    v("SkipMenu", SkipMenu);
}

void SceneController::Methods(engine::MethodVisitor& m) {
    m("SpawnLevel", &SceneController::SpawnLevel);
    m("RestartLevel", &SceneController::RestartLevel);
    m("ReturnToMenu", &SceneController::ReturnToMenu);
    m("AddDestroyUnit", &SceneController::AddDestroyUnit);
}

void SceneController::Start() {
    engine::World& world = GetWorld();
    world.GetTime().targetFrameRate = 120;
    MenuController* menu = Menu.Get();
    if (!menu) m_report.Missing(*this, "Menu", "the scene run cannot open its windows or spawn a level");
    if (engine::Store(world).GetInt(kReloadMission) == 1) {
        SkipMenu = true;
        if (menu) SpawnLevel(menu->LastLevel);
        StoreInt(*this, kReloadMission, 0);
    }
    if (SkipMenu) {
        if (menu) {
            menu->OpenWindow(1);
            SpawnLevel(menu->LastLevel);
        }
    } else {
        if (MenuMap* map = MapMenu.Get()) map->GetObject().SetActive(true);
        else m_report.Missing(*this, "MapMenu", "no map menu is shown");
        if (menu) menu->OpenWindow(0);
    }
}

void SceneController::SpawnLevel(int32_t index) {
    if (MenuMap* map = MapMenu.Get()) map->GetObject().SetActive(false);
    else m_report.Missing(*this, "MapMenu", "no map menu is hidden");
    if (MenuController* menu = Menu.Get()) menu->OpenWindow(1);
    else m_report.Missing(*this, "Menu", "no window is opened");
    if (Levels.empty()) return m_report.Missing(*this, "Levels", "no level is spawned");
    if (index < 0 || size_t(index) >= Levels.size()) {
        GetLog().Warning("SceneController on " + GetObject().Path() + ": level " + std::to_string(index) +
                         " is outside Levels (" + std::to_string(Levels.size()) + " entries); level 0 is spawned instead.");
        index = 0;
    }
    const std::string field = "Levels[" + std::to_string(index) + "]";
    engine::Object* level = Levels[size_t(index)].Get();
    if (!level) return m_report.Missing(*this, field, "no level is spawned");
    level->SetActive(true);
    CurrentLevel = level->GetComponent<LevelController>();
    if (!CurrentLevel) m_report.Missing(*this, "LevelController on " + field, "the level has no quota of units");
}

void SceneController::Click() {
    if (AudioController* audio = Audio.Get()) audio->OnClick();
    else m_report.Missing(*this, "Audio", "no click is played");
}

void SceneController::ShowAds() {
    if (AdsManager* ads = Ads.Get()) ads->ShowAds();
    else m_report.Missing(*this, "Ads", "no advert is shown");
}

void SceneController::RestartLevel(bool showAds) {
    Click();
    StartRoutine(CoRestartLevel(showAds));
}

engine::Routine SceneController::CoRestartLevel(bool showAds) {
    co_await engine::WaitForSeconds{0.5};
    if (showAds) ShowAds();
    StoreInt(*this, kReloadMission, 1);
    Reload();
}

void SceneController::ReturnToMenu(bool disableSnd) {
    if (!disableSnd) Click();
    StartRoutine(CoReturnToMenu());
}

engine::Routine SceneController::CoReturnToMenu() {
    co_await engine::WaitForSeconds{0.5};
    ShowAds();
    Reload();
}

void SceneController::Reload() { GetWorld().LoadScene(GetWorld().SceneName()); }

void SceneController::AddDestroyUnit() {
    DestroyedUnits += 1;
    LevelController* level = CurrentLevel.Get();
    if (!level) return m_report.Missing(*this, "CurrentLevel", "destroyed units cannot win a level");
    if (DestroyedUnits >= level->UnitsCount) OnWin();
}

void SceneController::OnWin() {
    if (AudioController* audio = Audio.Get()) audio->OnWin();
    else m_report.Missing(*this, "Audio", "no win sound is played");
    if (MenuController* menu = Menu.Get()) menu->OnWin();
    else m_report.Missing(*this, "Menu", "no win window is opened");
}

}  // namespace game
