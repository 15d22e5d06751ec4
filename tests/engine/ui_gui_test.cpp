// The immediate-mode UI pass and the render settings: draw lists in drawing order, state that
// lasts from pass to pass or not, and the additive dump keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/render/render_settings.h"
#include "engine/ui/gui.h"
#include "engine/ui_fixture.h"

namespace engine_test {
namespace {

using Json = nlohmann::json;
using engine::GuiService;

/// Draws like a frame counter: a grey box, then a black label, at the depth it is given.
class Painter : public engine::Behaviour {
public:
    int32_t m_depth = 0;
    // Used when a scene leaves m_text out, as the test with the single painter "P" does.
    std::string m_text = "FPS: 60";
    void Fields(engine::FieldVisitor& v) override {
        v("m_depth", m_depth);
        v("m_text", m_text);
    }
    // The order of calls matters to the tests. The depth is set before both draws, so both carry
    // it. The colour is set after the box, so the box is drawn in whatever colour was current on
    // entry and only the label is sure to be black.
    void OnGUI() override {
        GuiService& gui = engine::Gui(GetWorld());
        gui.SetDepth(m_depth);
        const engine::Rect r{5, 5, 185, 125};
        gui.DrawTexture(r, GuiService::GreyTexture());
        gui.SetColor({0, 0, 0, 1});
        gui.SetLabelFontSize(36);
        gui.Label(r, m_text);
    }
};

class ImmediateGuiTest : public UiTest {
protected:
    // Scenes name the type as "Painter", so it has to be registered before the first Load.
    ImmediateGuiTest() { registry.Register<Painter>("Painter"); }
    Json DumpJson() const { return Json::parse(world->Dump()); }
};

TEST_F(ImmediateGuiTest, TheDumpHoldsTheLastPassInDrawingOrder) {
    // The painters draw in the order back, front, same, but are listed as back, same, front.
    // "same" therefore gets a black box: front had set black before it, although front is listed
    // later.
    Load(R"([{"name": "Back", "components": [{"type": "Painter", "m_depth": 5, "m_text": "back"}]},
             {"name": "Front", "components": [{"type": "Painter", "m_depth": 2, "m_text": "front"}]},
             {"name": "Same", "components": [{"type": "Painter", "m_depth": 5, "m_text": "same"}]}])");
    EXPECT_FALSE(DumpJson().contains("gui")) << "no pass has drawn yet";
    Step(2);
    const Json gui = DumpJson()["gui"];
    // Highest depth first (drawn behind), call order within a depth. The first box of a pass
    // takes the white every pass starts with; later ones the colour the previous painter left.
    EXPECT_EQ(gui, Json::parse(R"([
        {"kind": "texture", "depth": 5, "rect": [5, 5, 185, 125], "color": [1, 1, 1, 1], "texture": "grey"},
        {"kind": "label", "depth": 5, "rect": [5, 5, 185, 125], "color": [0, 0, 0, 1], "fontSize": 36, "text": "back"},
        {"kind": "texture", "depth": 5, "rect": [5, 5, 185, 125], "color": [0, 0, 0, 1], "texture": "grey"},
        {"kind": "label", "depth": 5, "rect": [5, 5, 185, 125], "color": [0, 0, 0, 1], "fontSize": 36, "text": "same"},
        {"kind": "texture", "depth": 2, "rect": [5, 5, 185, 125], "color": [0, 0, 0, 1], "texture": "grey"},
        {"kind": "label", "depth": 2, "rect": [5, 5, 185, 125], "color": [0, 0, 0, 1], "fontSize": 36, "text": "front"}
    ])"))
        << gui.dump(2);
    // Three painters with two draws each make six. After Step(2), a list that piled up over the
    // passes would hold twelve.
    EXPECT_EQ(engine::Gui(*world).Draws().size(), 6u) << "one pass, not two";
}

TEST_F(ImmediateGuiTest, DepthAndFontSizeLastColourAndDrawsDoNot) {
    Load(R"([{"name": "P", "components": [{"type": "Painter", "m_depth": 3}]}])");
    Step();
    GuiService& gui = engine::Gui(*world);
    EXPECT_EQ(gui.Depth(), 3);
    EXPECT_EQ(gui.LabelFontSize(), 36);
    EXPECT_EQ(gui.GetColor(), (engine::Color{0, 0, 0, 1}));
    // With its one painter disabled the next pass draws nothing, so whatever the service reports
    // afterwards was either kept from the last pass or reset at the start of this one.
    At<Painter>("/P")->SetEnabled(false);
    Step();
    EXPECT_TRUE(gui.Draws().empty());
    EXPECT_EQ(gui.GetColor(), (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(gui.Depth(), 3);
    EXPECT_EQ(gui.LabelFontSize(), 36);
    EXPECT_FALSE(DumpJson().contains("gui")) << "an empty pass leaves the key out";
    // A negative size is clamped to 0, not ignored: the 36 from before is gone.
    gui.SetLabelFontSize(-4);
    EXPECT_EQ(gui.LabelFontSize(), 0);
}

TEST_F(ImmediateGuiTest, RenderSettingsAppearInDumpsOnceSetAndResetWithTheScene) {
    Load(R"([{"name": "A"}])");
    Step();
    const Json plain = DumpJson();
    EXPECT_FALSE(plain.contains("renderSettings"));
    std::string lastKey;
    // ordered_json keeps the keys in the order of the text. Plain nlohmann::json sorts them by
    // name, so its last key would say nothing about the dump's layout.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(world->Dump());
    for (const auto& item : ordered.items()) lastKey = item.key();
    EXPECT_EQ(lastKey, "prefs") << "prefs stay the last key of a plain dump";

    // Setting the frame rate alone is enough to bring the key in; fog and skybox then appear with
    // their defaults, false and null.
    world->GetTime().targetFrameRate = 120;
    EXPECT_EQ(DumpJson()["renderSettings"], Json::parse(R"({"fog": false, "skybox": null, "targetFrameRate": 120})"));
    engine::Render(*world).SetFog(true);
    engine::Render(*world).SetSkybox({"Night", {}});
    EXPECT_EQ(DumpJson()["renderSettings"], Json::parse(R"({"fog": true, "skybox": "Night", "targetFrameRate": 120})"));

    // Fog and skybox go back to their defaults but the 120 survives, so the key is still in the
    // dump after the load.
    world->LoadScene("test");
    Step();
    EXPECT_FALSE(engine::Render(*world).Fog()) << "a scene load starts the settings afresh";
    EXPECT_FALSE(engine::Render(*world).Skybox().IsSet());
    EXPECT_EQ(DumpJson()["renderSettings"]["targetFrameRate"], 120) << "the frame rate is the application's";
}

/// A behaviour with a material field, as a level's sky.
class SkyHolder : public engine::Behaviour {
public:
    engine::MaterialRef m_sky;
    void Fields(engine::FieldVisitor& v) override { v("m_sky", m_sky); }
};

TEST_F(ImmediateGuiTest, MaterialsLoadByNameOrNullAndRejectOtherValues) {
    // Registered here because this is the one test that uses the type; it must come before both
    // Load and the BuildWorld calls below.
    registry.Register<SkyHolder>("SkyHolder");
    Load(R"([{"name": "A", "components": [{"type": "SkyHolder", "m_sky": "Skybox-Night"}]},
             {"name": "B", "components": [{"type": "SkyHolder", "m_sky": null}]}])");
    EXPECT_EQ(At<SkyHolder>("/A")->m_sky.name, "Skybox-Night");
    EXPECT_FALSE(At<SkyHolder>("/B")->m_sky.IsSet());
    EXPECT_EQ(Json::parse(DumpFields(*At<SkyHolder>("/A")))["m_sky"], "Skybox-Night");

    struct Case {
        const char* value;
        const char* cause;
    };
    // Each value is JSON text pasted into the scene, so the empty string brings its own quotes.
    const Case cases[] = {{"3", "/m_sky: expected a material name, {\"asset\": PATH} or null, got an integer"},
                          {"\"\"", "/m_sky: expected a material name, got an empty string"},
                          {R"({"asset": "missing.mat"})", "/m_sky/asset: asset file \"missing.mat\" not found"},
                          {R"({"name": "x"})", "/m_sky/name: unknown key in an asset reference"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(BuildWorld(registry,
                             SceneJson(std::string(R"([{"name": "A", "components": [{"type": "SkyHolder", "m_sky": )") +
                                       c.value + "}]}]"),
                             error),
                  nullptr);
        // The causes begin at "/m_sky", so they are looked for anywhere in the message, and the
        // path to the component before them is left unchecked.
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace engine_test
