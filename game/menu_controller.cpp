/*
 * Runs the menu as timed sequences: a button press or a win switches the windows or plays a click
 * at once, then starts a coroutine for the delayed steps. The coroutines reach the map, the fade
 * and the level through the scene controller found in Awake. LastLevel is read from the store only
 * at creation, and FinishBtnPress writes only the store, so the new number takes effect when a
 * menu is created again.
 */
#include "engine/store/settings_store.h"
#include "game/menu_controller.h"

#include <limits>

#include "game/canvas_group_state.h"
#include "game/menu_map.h"
#include "game/scene_controller.h"

namespace game {

void MenuController::Fields(engine::FieldVisitor& v) {
    v("LastLevel", LastLevel);
    v("Windows", Windows);
    v.ReadOnly("scene", scene);
    v("LevelLoadTime", LevelLoadTime);
}

void MenuController::Methods(engine::MethodVisitor& m) {
    m("PlayButtonPress", &MenuController::PlayButtonPress);
    m("FinishBtnPress", &MenuController::FinishBtnPress);
    m("OpenWindow", &MenuController::OpenWindow);
    m("OnWin", &MenuController::OnWin);
}

void MenuController::Awake() {
    LastLevel = engine::Store(GetWorld()).GetInt(kLastLevel);
    scene = GetWorld().FindObjectOfType<SceneController>();
}

// The handle is resolved at each use because the coroutines resume seconds later, when the
// controller may be gone; callers must test for null.
SceneController* MenuController::Scene() {
    SceneController* s = scene.Get();
    if (!s) m_report.Error(*this, "MenuController on " + GetObject().Path() +
                                      " found no SceneController in the scene; the menu's sequences do nothing.");
    return s;
}

void MenuController::OpenWindow(int32_t index) {
    // Hiding the whole list first leaves at most one of these windows open; an index of -1 asks
    // for none.
    for (size_t i = 0; i < Windows.size(); ++i) {
        if (engine::Object* w = Windows[i].Get()) w->SetActive(false);
        else m_report.Missing(*this, "Windows[" + std::to_string(i) + "]", "that window cannot be shown or hidden");
    }
    if (index == -1) return;
    if (index < 0 || size_t(index) >= Windows.size()) {
        GetLog().Error("MenuController on " + GetObject().Path() + ": OpenWindow(" + std::to_string(index) +
                       ") names no entry of Windows (" + std::to_string(Windows.size()) +
                       " entries); every window stays hidden.");
        return;
    }
    if (engine::Object* w = Windows[size_t(index)].Get()) w->SetActive(true);
}

void MenuController::SetBlackout(bool open) {
    SceneController* s = Scene();
    if (!s) return;
    if (CanvasGroupState* b = s->Blackout.Get()) b->Open = open;
    else m_report.Missing(*s, "Blackout", "the screen does not fade");
}

void MenuController::PlayButtonPress() {
    if (SceneController* s = Scene()) s->Click();
    OpenWindow(-1);
    StartRoutine(CoPlay());
}

// The level is swapped behind the fade: the fade gets 3 s to close before window 1 opens and the
// level spawns, and it lifts 1 s later. With a LevelLoadTime of 2 the level spawns at 5 s and the
// fade opens at 6 s.
engine::Routine MenuController::CoPlay() {
    if (SceneController* s = Scene()) {
        if (MenuMap* map = s->MapMenu.Get()) map->OnPressedPlay();
        else m_report.Missing(*s, "MapMenu", "no drone flies out");
    }
    co_await engine::WaitForSeconds{LevelLoadTime};
    SetBlackout(true);
    co_await engine::WaitForSeconds{3};
    OpenWindow(1);
    if (SceneController* s = Scene()) s->SpawnLevel(LastLevel);
    co_await engine::WaitForSeconds{1};
    SetBlackout(false);
}

// The windows vanish at once and window 2 follows after the 3 s wait in CoWin.
void MenuController::OnWin() {
    OpenWindow(-1);
    StartRoutine(CoWin());
}

engine::Routine MenuController::CoWin() {
    co_await engine::WaitForSeconds{3};
    OpenWindow(2);
}

void MenuController::FinishBtnPress() {
    SceneController* s = Scene();
    if (!s) return;
    s->Click();
    // The test uses LastLevel as read at creation, the new value the stored one: two presses
    // in one scene run advance the store twice. A LastLevel outside Levels (the list was
    // shortened) played level 0 and starts over at 0, as the last level does.
    const int64_t n = int64_t(s->Levels.size());
    engine::SettingsStore& store = engine::Store(GetWorld());
    int64_t next = 0;
    // With three levels, a LastLevel of 0 or 1 moves on to the stored number plus 1, and 2 goes
    // back to 0. The count is signed, so an empty list compares against -1 and also gives 0.
    if (LastLevel < n - 1 && LastLevel >= 0) next = int64_t(store.GetInt(kLastLevel)) + 1;
    // The sum is made in 64 bits, so a stored number at the int32 maximum is caught here and
    // becomes 0 instead of overflowing.
    if (next > std::numeric_limits<int32_t>::max()) next = 0;
    StoreInt(*this, kLastLevel, int32_t(next));
    StartRoutine(CoFinish());
}

// The next level is stored before this routine starts, so the progress is already written when the
// restart comes.
engine::Routine MenuController::CoFinish() {
    co_await engine::WaitForSeconds{1};
    if (SceneController* s = Scene()) {
        s->ShowAds();
        s->RestartLevel(false);
    }
}

}  // namespace game
