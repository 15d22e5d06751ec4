/*
 * Runs one load of the scene from Start to Reload. Start reads the store to choose between map and
 * mission, SpawnLevel sets CurrentLevel, and AddDestroyUnit measures DestroyedUnits against that
 * level's quota until OnWin passes the win to the audio and the menu. Attack and Update share the
 * reload indicator as a timer. State that must outlive a reload goes through the settings store,
 * because Reload loads the same scene again. Missing references are mostly reported once and the
 * remaining steps still run.
 */
#include "engine/store/settings_store.h"
#include "game/scene_controller.h"

#include "engine/core/format.h"
#include "game/ads_manager.h"
#include "game/audio_controller.h"
#include "game/compass.h"
#include "game/drone_controller.h"
#include "game/uboat_controller.h"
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
    m("OnChangeCamSlider", &SceneController::OnChangeCamSlider);
    m("IRMode", &SceneController::IRMode);
    m("Attack", &SceneController::Attack);
}

// Searches the world on each call, so callers keep the result, as the U-boat does in its handle.
// The caller's own reporter is used, which makes the error name the caller and what it loses.
SceneController* FindSceneController(const engine::Component& owner, ReportOnce& report, const char* consequence) {
    SceneController* s = owner.GetWorld().FindObjectOfType<SceneController>();
    if (!s)
        report.Error(owner, owner.TypeName() + " on " + owner.GetObject().Path() +
                                " finds no SceneController in the scene; " + consequence + ".");
    return s;
}

void SceneController::Start() {
    engine::World& world = GetWorld();
    world.GetTime().targetFrameRate = 120;
    MenuController* menu = Menu.Get();
    if (!menu) m_report.Missing(*this, "Menu", "the scene run cannot open its windows or spawn a level");
    // RestartLevel leaves 1 under this key before reloading. Any other value leaves SkipMenu as
    // the scene data set it.
    if (engine::Store(world).GetInt(kReloadMission) == 1) {
        SkipMenu = true;
        if (menu) SpawnLevel(menu->LastLevel);
        // Cleared as soon as it is used; otherwise each later load, including a return to the
        // menu, would go straight into the mission again.
        StoreInt(*this, kReloadMission, 0);
    }
    // After the spawn above, so that a U-boat that registered there gets the slider's zoom.
    OnChangeCamSlider();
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

// The map is hidden and the window opened before Levels is checked, so both happen even when no
// level can be activated.
void SceneController::SpawnLevel(int32_t index) {
    if (MenuMap* map = MapMenu.Get()) map->GetObject().SetActive(false);
    else m_report.Missing(*this, "MapMenu", "no map menu is hidden");
    if (MenuController* menu = Menu.Get()) menu->OpenWindow(1);
    else m_report.Missing(*this, "Menu", "no window is opened");
    if (Levels.empty()) return m_report.Missing(*this, "Levels", "no level is spawned");
    // The negative test comes first because size_t(index) would turn -1 into a huge number. With 3
    // entries, 0 to 2 are used as they are, while -1 and 3 both become 0.
    if (index < 0 || size_t(index) >= Levels.size()) {
        GetLog().Warning("SceneController on " + GetObject().Path() + ": level " + std::to_string(index) +
                         " is outside Levels (" + std::to_string(Levels.size()) + " entries); level 0 is spawned instead.");
        index = 0;
    }
    // The index is part of the reported name, so two empty entries of Levels give two separate
    // errors.
    const std::string field = "Levels[" + std::to_string(index) + "]";
    engine::Object* level = Levels[size_t(index)].Get();
    if (!level) return m_report.Missing(*this, field, "no level is spawned");
    level->SetActive(true);
    // Left empty when the level object has no LevelController; AddDestroyUnit then still counts
    // but cannot reach a win.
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

// The value 1 must be stored before Reload, since Start of the next scene run reads it to skip the
// map. The half second of waiting comes after the click, which RestartLevel has already played.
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

// Stores no restart flag, unlike CoRestartLevel, so the next run shows the map unless the scene
// data sets SkipMenu.
engine::Routine SceneController::CoReturnToMenu() {
    co_await engine::WaitForSeconds{0.5};
    ShowAds();
    Reload();
}

void SceneController::Reload() { GetWorld().LoadScene(GetWorld().SceneName()); }

void SceneController::AddDestroyUnit() {
    // Counted before the comparison, so with UnitsCount at 3 the third destroyed unit brings the
    // win.
    DestroyedUnits += 1;
    LevelController* level = CurrentLevel.Get();
    if (!level) return m_report.Missing(*this, "CurrentLevel", "destroyed units cannot win a level");
    if (DestroyedUnits >= level->UnitsCount) OnWin();
}

void SceneController::OnChangeCamSlider() {
    engine::Slider* slider = CamSlider.Get();
    if (!slider) return m_report.Missing(*this, "CamSlider", "the zoom does not change");
    // The slider runs against the factor: 0 gives 5, 0.25 gives 4 and 1 gives 1, so 0.25 is shown
    // as "x 4.0".
    const float z = 5 - 4 * engine::Clamp01(slider->GetValue());
    if (engine::Text* text = CamSliderValueText.Get()) {
        std::string label = "x ";
        label += engine::FormatFixed(z, 1);
        text->SetText(std::move(label));
    } else {
        m_report.Missing(*this, "CamSliderValueText", "the zoom factor is not shown");
    }
    // Not reported when empty: the handle is filled by the U-boat itself in its Awake, and a scene
    // may have none registered.
    if (UboatController* uboat = Uboat.Get()) uboat->OnChangeSlider();
}

void SceneController::IRMode() {
    if (UboatController* uboat = Uboat.Get()) uboat->IRMode();
}

void SceneController::Attack() {
    if (UboatController* uboat = Uboat.Get()) uboat->Attack();
    // Showing the indicator starts the timer in Update, and the fill of 0 makes it run from the
    // beginning even if an earlier one was still going.
    if (engine::Object* indicator = ReloadBtn.Get()) indicator->SetActive(true);
    else m_report.Missing(*this, "ReloadBtn", "no reload indicator is shown");
    if (engine::Image* fill = ReloadBtnFilled.Get()) fill->SetFillAmount(0);
    else m_report.Missing(*this, "ReloadBtnFilled", "the reload indicator does not fill");
}

void SceneController::Update() {
    engine::Object* indicator = ReloadBtn.Get();
    UboatController* uboat = Uboat.Get();
    // The indicator's visibility doubles as the timer's running state: while it is hidden, nothing
    // is filled.
    if (!indicator || !indicator->ActiveInHierarchy() || !uboat) return;
    engine::Image* fill = ReloadBtnFilled.Get();
    if (!fill) return m_report.Missing(*this, "ReloadBtnFilled", "the reload indicator does not fill");
    const float f = fill->FillAmount();
    // Adds the share of ReloadTime that this frame took: with ReloadTime 4 and a frame of 0.02 s
    // the fill grows by 0.005.
    if (f < 1) fill->SetFillAmount(f + GetTime().deltaTime / uboat->ReloadTime);
    if (fill->FillAmount() == 1) indicator->SetActive(false);
}

void SceneController::OnWin() {
    if (AudioController* audio = Audio.Get()) audio->OnWin();
    else m_report.Missing(*this, "Audio", "no win sound is played");
    if (MenuController* menu = Menu.Get()) menu->OnWin();
    else m_report.Missing(*this, "Menu", "no win window is opened");
}

}  // namespace game
