/*
 * Builds a complete small game as JSON text, starts it and reads the outcome back by object path.
 * GameOptions feeds Objects, whose text LoadGame passes on to LoadGameJson; tests that need a
 * changed scene can edit the text and call the latter themselves. Loading and starting are
 * separate steps, so that stored settings and the local ad network are in place before Boot. The
 * query helpers look objects up afresh on each call or count entries in the engine's records of
 * sounds and ad calls.
 */
#pragma once
// Shared helpers of the game-flow tests: a small game scene with a scene controller, an audio
// controller on its own source, an ads manager, a menu with its three windows and a blackout,
// a map menu with a turning rig and a drone, and N inactive levels, all loaded from a
// temporary folder that holds the sounds.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/audio/audio.h"
#include "engine/store/settings_store.h"
#include "engine/engine.h"
#include "engine/audio_fixture.h"
#include "game/ads_manager.h"
#include "game/audio_controller.h"
#include "game/canvas_group_state.h"
#include "game/level_controller.h"
#include "game/menu_controller.h"
#include "game/menu_map.h"
#include "game/register.h"
#include "game/rotator.h"
#include "game/scene_controller.h"

namespace game_test {

// The scene names this variable instead of holding the key, so the variable must be set before a
// scene is loaded.
inline constexpr const char* kKeyVar = "EMBER_TEST_GAME_ADS_KEY";
inline const std::string kGameKey = "00112233445566778899aabbccddeeff0011223344556677";

// The setters change the object and return it, so calls can be chained, as in
// GameOptions().Levels(1).Skip(). The field texts go in front of other members of the same
// component, which is why each needs its trailing comma.
struct GameOptions {
    int levels = 3;
    // Given to every level alike as its UnitsCount.
    int unitsCount = 2;
    bool skipMenu = false;
    std::string controllerFields;  ///< more fields of the SceneController, each followed by ", "
    std::string menuFields;        ///< more fields of the MenuController, each followed by ", "
    std::string mapFields;         ///< more fields of the MenuMap, each followed by ", "

    GameOptions& Levels(int n) { levels = n; return *this; }
    GameOptions& Units(int n) { unitsCount = n; return *this; }
    GameOptions& Skip() { skipMenu = true; return *this; }
    GameOptions& MenuFields(std::string f) { menuFields = std::move(f); return *this; }
    GameOptions& MapFields(std::string f) { mapFields = std::move(f); return *this; }
};

class GameFlowTest : public engine_test::SceneFileTest {
protected:
    GameFlowTest() {
        engine::RegisterEngineTypes(registry);
        game::RegisterTypes(registry);
        // These are the clips that the AudioController in Objects refers to, and Played finds them
        // by the same names. A clip added there needs its file here too.
        for (const char* name : {"click", "win", "shoot", "impact0", "impact1", "impact2", "impact3"})
            WriteConstantWavOrFail(std::string("sounds/") + name + ".wav");
        setenv(kKeyVar, kGameKey.c_str(), 1);
    }
    // The environment belongs to the whole process, so without this the key would still be set for
    // tests that run later.
    ~GameFlowTest() override { unsetenv(kKeyVar); }

    // Returns the root objects as one JSON array. The closing bracket must stay the very last
    // character, because MissionObjects removes it to append further objects.
    static std::string Objects(const GameOptions& o) {
        std::string levels, levelObjects;
        for (int i = 0; i < o.levels; ++i) {
            const std::string name = "Level" + std::to_string(i);
            // The list of references needs a comma only between entries, while each level object
            // starts with one because it follows MapMenu. With zero levels both texts stay empty
            // and the JSON remains valid.
            levels += std::string(i ? ", " : "") + R"({"object": "/)" + name + R"("})";
            levelObjects += R"(, {"name": ")" + name + R"(", "active": false, "components": [{"type": "LevelController",
                "LevelNumber": )" + std::to_string(i) + R"(, "UnitsCount": )" + std::to_string(o.unitsCount) + "}]}";
        }
        return R"([
  {"name": "Game", "components": [{"type": "SceneController", )" + o.controllerFields +
               R"("MapMenu": {"object": "/MapMenu"}, "Menu": {"object": "/Canvas"},
      "Audio": {"object": "/Audio"}, "Ads": {"object": "/Ads"}, "Blackout": {"object": "/Canvas/Blackout"},
      "CamSlider": {"object": "/Canvas/Mission/Zoom"}, "CamSliderValueText": {"object": "/Canvas/Mission/ZoomText"},
      "SkipMenu": )" + (o.skipMenu ? "true" : "false") + R"(, "Levels": [)" + levels + R"(]}]},
  {"name": "Audio", "components": [{"type": "AudioSource"}, {"type": "AudioController", "SFX": {"object": "/Audio"},
      "ClickSnd": {"asset": "sounds/click.wav"}, "WinSnd": {"asset": "sounds/win.wav"},
      "ShootSnd": {"asset": "sounds/shoot.wav"},
      "ImpactSnd": [{"asset": "sounds/impact0.wav"}, {"asset": "sounds/impact1.wav"},
                    {"asset": "sounds/impact2.wav"}, {"asset": "sounds/impact3.wav"}]}]},
  {"name": "Ads", "components": [{"type": "AdsManager", "APP_KEY": {"env": ")" + std::string(kKeyVar) + R"("}}]},
  {"name": "Canvas", "components": [{"type": "MenuController", )" + o.menuFields +
               R"("Windows": [{"object": "/Canvas/Map"},
      {"object": "/Canvas/Mission"}, {"object": "/Canvas/Win"}]}], "children": [
    {"name": "Map"}, {"name": "Mission", "active": false, "children": [
      {"name": "Zoom", "components": [{"type": "Slider"}]}, {"name": "ZoomText", "components": [{"type": "Text"}]}]},
    {"name": "Win", "active": false},
    {"name": "Blackout", "components": [{"type": "CanvasGroup"}, {"type": "CanvasGroupState", "Open": false}]}]},
  {"name": "MapMenu", "active": false, "components": [{"type": "MenuMap", )" + o.mapFields +
               R"("CamRotator": {"object": "/MapMenu/Rig"},
      "DroneContainer": {"object": "/MapMenu/Drone"}, "DroneEndPos": {"object": "/MapMenu/End"}}], "children": [
    {"name": "Rig", "components": [{"type": "Rotator", "yForceDirection": 1}]},
    {"name": "Drone"}, {"name": "End", "position": [0, 10, 50]}]})" +
               levelObjects + "]";
    }

    /// Loads the scene; store holds keys to set before start-up (missing keys stay missing).
    void LoadGame(const GameOptions& o = {}, const std::vector<std::pair<std::string, int32_t>>& store = {},
                  engine::AdFill fill = engine::AdFill::Interstitial) {
        LoadGameJson(Objects(o), store, fill);
    }
    void LoadGameJson(const std::string& objects, const std::vector<std::pair<std::string, int32_t>>& store = {},
                      engine::AdFill fill = engine::AdFill::Interstitial) {
        // Loads without starting. Boot comes last so that start-up already sees the stored values
        // and the chosen ad network.
        LoadFileOk(objects, "", false);
        // A failed ASSERT returns from this function only: Boot is skipped, but the calling test
        // goes on.
        for (const auto& [k, v] : store) ASSERT_TRUE(engine::Store(*world).SetInt(k, v));
        engine::Ads(*world).SetNetwork(std::make_unique<engine::LocalAdNetwork>(fill));
        Boot();
    }

    // Finds a component by object path. Both must exist; if either is missing, the failure message
    // names the path.
    template <class T>
    T& At(const std::string& path) const {
        engine::Object* o = Obj(path);
        EXPECT_NE(o, nullptr) << path;
        T* t = o ? o->GetComponent<T>() : nullptr;
        EXPECT_NE(t, nullptr) << path;
        return *t;
    }
    game::SceneController& Scene() const { return At<game::SceneController>("/Game"); }
    game::MenuController& Menu() const { return At<game::MenuController>("/Canvas"); }
    game::MenuMap& Map() const { return At<game::MenuMap>("/MapMenu"); }
    bool Active(const std::string& path) const { return Obj(path)->ActiveSelf(); }
    /// Which of the map, mission and win windows are shown.
    std::vector<bool> Windows() const { return {Active("/Canvas/Map"), Active("/Canvas/Mission"), Active("/Canvas/Win")}; }
    /// The indices of the active levels.
    std::vector<int> ActiveLevels() const {
        std::vector<int> out;
        // Walks the levels from 0 and stops at the first number without an object, so the
        // numbering must have no gaps. The result is in ascending order and empty when no level is
        // active.
        for (int i = 0; Obj("/Level" + std::to_string(i)); ++i)
            if (Active("/Level" + std::to_string(i))) out.push_back(i);
        return out;
    }
    /// How often the clip sounds/NAME.wav was started in the run.
    int Played(const std::string& name) const {
        int n = 0;
        // The comparison adds 0 or 1 per recorded sound. The full clip name is compared, so
        // "impact0" does not count the other impacts.
        for (const engine::Sound& s : engine::Audio(*world).Sounds()) n += s.clip.Name() == "sounds/" + name + ".wav";
        return n;
    }
    /// How often an advert of this type was asked to show.
    int AdShows(int32_t mask = engine::kAdInterstitial) const {
        int n = 0;
        // The mask must be equal, not merely overlap, so a call that asks for several types at
        // once is not counted for one of them.
        for (const auto& c : engine::Ads(*world).Calls()) n += c.name == "show" && c.mask == mask;
        return n;
    }
    int32_t Stored(const std::string& key) const { return engine::Store(*world).GetInt(key); }
    bool HasKey(const std::string& key) const { return engine::Store(*world).HasKey(key); }
    uint64_t Frame() const { return world->GetTime().frameCount; }

private:
    void WriteConstantWavOrFail(const std::string& file) {
        // A failed write is recorded with the file name and does not stop the fixture's
        // constructor, which goes on to the next clip.
        EXPECT_TRUE(engine_test::WriteConstantWav(dir.File(file), 8000, 80, 8000)) << file;
    }
};

}  // namespace game_test
