// Offscreen screenshots of `ember run --shots-at`: what the pictures show (terrain layers,
// flames near burning cells and gone once they are out, UI texts and images in their
// rectangles, the IR view's grading, the joystick, the game's compass strip turning with the
// U-boat), that OpenGL ES draws what desktop OpenGL draws, and that shots change no dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/shots_fixture.h"

namespace shots_test {
namespace {

using Json = nlohmann::json;
using shots_fixture::Picture;
using shots_fixture::ShotsTest;

bool Greenish(Picture::Pixel p) { return p.g > p.r + 20 && p.g > p.b + 20; }
bool Sandy(Picture::Pixel p) { return p.r > p.b + 40 && p.g > p.b + 20 && p.r >= p.g - 5; }
bool Flame(Picture::Pixel p) { return p.r > 170 && p.g > 60 && p.g < 200 && p.b < 120 && p.r > p.g + 40; }
bool Dark(Picture::Pixel p) { return p.r < 60 && p.g < 60 && p.b < 60; }

// A flat 64 x 64 terrain seen straight from above, its west half layer 0, its east half layer 1.
Json LayerScene() {
    return Json::parse(R"({"format": "ember-scene/1", "name": "layers", "tags": ["MainCamera"], "objects": [
        {"name": "Terrain", "components": [{"type": "Terrain", "size": [64, 10, 64], "heights": {"fill": 0},
            "alphamap": {"width": 4, "height": 1, "layers": 2, "values": [1, 0, 1, 0, 0, 1, 0, 1]}}]},
        {"name": "Camera", "tag": "MainCamera", "position": [32, 50, 32], "rotation": [90, 0, 0],
         "components": [{"type": "Camera"}]}]})");
}

TEST_F(ShotsTest, TerrainLayersShowWhereTheirWeightsAre) {
    Run(LayerScene(), "--frames 1 --screen 96x96 --shots-at start,1");
    for (const char* label : {"start", "1"}) {
        const Picture p = Shot(label);
        ASSERT_EQ(p.width, 96) << label;
        ASSERT_EQ(p.height, 96) << label;
        // The camera's right is east: layer 0 on the left half, layer 1 on the right.
        EXPECT_EQ(p.Count(20, 40, 40, 56, Greenish), 20 * 16) << label;
        EXPECT_EQ(p.Count(56, 40, 76, 56, Sandy), 20 * 16) << label;
    }
}

TEST_F(ShotsTest, OpenGlEsDrawsWhatDesktopOpenGlDraws) {
    Json scene = LayerScene();
    scene["objects"].push_back(Json::parse(R"({"name": "Box", "position": [32, 5, 32],
        "components": [{"type": "BoxCollider", "size": [10, 10, 10]}]})"));
    Run(scene, "--frames 1 --screen 80x80 --shots-at 1");
    const Picture desktop = Shot("1");
    std::filesystem::rename(dir / "out" / "shot-1.png", dir / "desktop.png");
    Run(scene, "--frames 1 --screen 80x80 --shots-at 1", "EMBER_GL=gles");
    const Picture es = Shot("1");
    ASSERT_EQ(desktop.rgba.size(), es.rgba.size());
    ASSERT_FALSE(es.rgba.empty());
    // The two may round a few edge pixels differently.
    int differ = 0;
    for (size_t i = 0; i < es.rgba.size(); ++i) differ += std::abs(int(es.rgba[i]) - int(desktop.rgba[i])) > 8;
    EXPECT_LT(differ, 80 * 80 / 50);
}

TEST_F(ShotsTest, FlamesShowNearBurningCellsAndGoOnceTheyAreOut) {
    // The bundled fire grid, on a small flat flammable terrain, seen from above.
    Json scene = Json::parse(ember_run::ReadText(ember_run::SourcePath("scenes/wildfire-grid.json")));
    Json& terrain = scene["objects"][0];
    terrain["components"][0].update(Json::parse(R"({"size": [64, 10, 64], "heights": {"fill": 0},
        "alphamap": {"width": 64, "height": 64, "fill": [1, 0, 0, 0]},
        "detail": {"width": 64, "height": 64, "fill": [0, 0]}, "detailResolution": 64})"));
    Json& grid = terrain["children"][1];
    ASSERT_EQ(grid["name"], "FireGrid");
    grid["position"] = {32, 0, 32};
    grid["components"][0]["m_widthCells"] = 11;
    grid["components"][0]["m_heightCells"] = 11;
    scene["tags"].push_back("MainCamera");
    scene["objects"].push_back(Json::parse(R"({"name": "Camera", "tag": "MainCamera", "position": [32, 40, 32],
        "rotation": [90, 0, 0], "components": [{"type": "Camera"}]})"));
    Run(scene, "--seconds 40 --screen 120x120 --shots-at 120,2400 --dump-at 120,2400");

    const Json burning = Dump("out/state-120.json");
    const Json& cells = burning["objects"][0]["children"][1]["children"];
    ASSERT_FALSE(cells.empty());
    const Picture fire = Shot("120"), out = Shot("2400");
    // The grid lies in the middle third of the picture; flames stay near it.
    EXPECT_GT(fire.Count(40, 40, 80, 80, Flame), 40);
    EXPECT_EQ(fire.Count(0, 0, 120, 20, Flame), 0);
    // Once it is out the flames are gone and the ground is burnt.
    EXPECT_EQ(out.Count(0, 0, 120, 120, Flame), 0);
    EXPECT_GT(out.Count(50, 50, 70, 70, Dark), 20 * 20 * 3 / 4);
}

TEST_F(ShotsTest, UiTextsAndImagesShowInTheirRectangles) {
    const Json scene = Json::parse(R"({"format": "ember-scene/1", "name": "ui", "objects": [
        {"name": "Title", "components": [
            {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
             "anchoredPosition": [10, -10], "sizeDelta": [180, 40]},
            {"type": "Text", "text": "WILDFIRE", "fontSize": 30, "color": [0, 0, 0, 1]}]},
        {"name": "Bar", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "anchoredPosition": [20, 20], "sizeDelta": [160, 40]},
            {"type": "Image", "color": [1, 0, 0, 1], "fillAmount": 0.5}]},
        {"name": "Hidden", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "anchoredPosition": [20, 80], "sizeDelta": [160, 40]},
            {"type": "CanvasGroup", "alpha": 0}, {"type": "Image", "color": [1, 0, 0, 1]}]}]})");
    Run(scene, "--frames 1 --screen 200x200 --shots-at 1");
    const Picture p = Shot("1");
    ASSERT_EQ(p.width, 200);
    auto red = [](Picture::Pixel c) { return c.r > 200 && c.g < 40 && c.b < 40; };
    // The text's rectangle, top-left at (10, 10) in picture rows from the top, 180 x 40.
    EXPECT_GT(p.Count(10, 10, 190, 50, Dark), 150);
    EXPECT_EQ(p.Count(0, 55, 200, 120, Dark), 0);
    // The bar is filled from the left to half its width; bottom-left canvas pixel (20, 20).
    EXPECT_EQ(p.Count(22, 142, 98, 178, red), 76 * 36);
    EXPECT_EQ(p.Count(102, 142, 178, 178, red), 0);
    // A panel group of alpha 0 shows nothing.
    EXPECT_EQ(p.Count(20, 80, 180, 120, red), 0);
}

TEST_F(ShotsTest, OverlayShowsEachOfItsLinesAndChangesNoDumpByte) {
    Run(LayerScene(), "--frames 3 --screen 320x240 --shots-at 3 --dump-at 3 --shot-overlay");
    const Picture with = Shot("3");
    const std::string withDump = ember_run::ReadText(dir / "out" / "state-3.json");
    Run(LayerScene(), "--frames 3 --screen 320x240 --shots-at 3 --dump-at 3");
    const Picture without = Shot("3");
    ASSERT_EQ(with.width, 320);
    EXPECT_EQ(withDump, ember_run::ReadText(dir / "out" / "state-3.json"));
    // The overlay's lettering: light yellow pixels that the same frame without the overlay does
    // not have there (the ground's own textures have a few such texels).
    auto lettering = [&](int x, int y) {
        auto yellow = [](Picture::Pixel c) { return c.r > 170 && c.g > 170 && c.b < 160; };
        return yellow(with.At(x, y)) && !yellow(without.At(x, y));
    };
    auto letteringIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += lettering(x, y) ? 1 : 0;
        return n;
    };
    // Frame; physics; fire pass; step; draw; burning cells; objects: one line each, from the
    // top-left corner down: seven bands of picture rows with lettering, gaps between them.
    std::vector<std::pair<int, int>> bands;  // first and last row
    for (int y = 0; y < with.height; ++y) {
        if (letteringIn(0, y, 320, y + 1) == 0) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    ASSERT_EQ(bands.size(), 7u);
    EXPECT_LT(bands.front().first, 20);
    for (const auto& [first, last] : bands) {
        EXPECT_GE(last - first, 7) << "a line of 14-pixel text from row " << first;
        EXPECT_GT(letteringIn(4, first, 320, last + 1), 40) << "row " << first;
    }
    // Below its window the overlay changes no pixel.
    for (int y = bands.back().second + 16; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            const Picture::Pixel a = with.At(x, y), b = without.At(x, y);
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "pixel " << x << ", " << y;
        }
}

TEST_F(ShotsTest, TheImmediateModeUiDrawsWhereItsListSays) {
    // The frame counter's box: the grey texture over x 5, y 5, 185 x 125 pixels from the
    // top-left corner, and its black label inside it.
    const Json scene = Json::parse(R"({"format": "ember-scene/1", "name": "gui", "objects": [
        {"name": "Counter", "components": [{"type": "FPSCounter"}]}]})");
    Run(scene, "--frames 12 --screen 300x200 --shots-at 12 --dump-at 12");
    const Picture p = Shot("12");
    ASSERT_EQ(p.width, 300);
    const Json gui = Dump("out/state-12.json")["gui"];
    ASSERT_EQ(gui.size(), 2u) << gui.dump();
    auto sky = [](Picture::Pixel c) { return c.b > c.r + 62; };
    auto box = [](Picture::Pixel c) { return c.b < c.r + 55 && c.b > c.r + 10; };
    const struct {
        int x, y;
        bool inside;
    } probes[] = {{3, 120, false}, {7, 120, true},  {187, 120, true}, {192, 120, false},
                  {180, 3, false}, {180, 7, true},  {180, 127, true}, {180, 132, false}};
    for (const auto& c : probes) {
        const Picture::Pixel px = p.At(c.x, c.y);
        EXPECT_TRUE(c.inside ? box(px) : sky(px)) << c.x << "," << c.y << ": " << px.r << " " << px.g << " " << px.b;
    }
    // The label's text lies inside the box.
    EXPECT_GT(p.Count(5, 5, 190, 130, Dark), 150);
    EXPECT_EQ(p.Count(0, 130, 300, 200, Dark) + p.Count(190, 0, 300, 130, Dark), 0);
}

struct GradeCase {
    const char* name;
    const char* grading;  ///< the ColorGrading's fields
    bool whiteHot;
    float tint[3], contrast, exposure;
    const char* env = "";  ///< EMBER_GL=gles: the same through OpenGL ES
};

class IrViewTest : public ShotsTest, public testing::WithParamInterface<GradeCase> {};

// The documented grading of a pixel: Rec. 709 luminance, raised by the exposure in stops,
// spread by the contrast about mid-grey, onto a grey ramp (inverted when black-hot), tinted.
Picture::Pixel Graded(Picture::Pixel p, const GradeCase& g) {
    float y = (0.2126f * float(p.r) + 0.7152f * float(p.g) + 0.0722f * float(p.b)) / 255.f;
    y = std::clamp((y * std::exp2(g.exposure) - 0.5f) * g.contrast + 0.5f, 0.f, 1.f);
    if (!g.whiteHot) y = 1 - y;
    return {int(std::lround(y * g.tint[0] * 255)), int(std::lround(y * g.tint[1] * 255)),
            int(std::lround(y * g.tint[2] * 255))};
}

TEST_P(IrViewTest, TheCameraPictureIsGradedPixelByPixelAndTheCanvasIsNot) {
    // Two terrain layers, a box and the sky through a camera with the grading; a red image on
    // the canvas over the picture's bottom-left corner.
    auto scene = [&](bool on) {
        Json s = LayerScene();
        s["objects"][1]["position"] = {32, 30, -10};
        s["objects"][1]["rotation"] = {30, 0, 0};
        s["objects"][1]["components"].push_back(Json::parse(std::string(R"({"type": "ColorGrading", "enabled": )") +
                                                             (on ? "true" : "false") + ", " + GetParam().grading + "}"));
        s["objects"].push_back(Json::parse(R"({"name": "Box", "position": [32, 5, 32],
            "components": [{"type": "BoxCollider", "size": [10, 10, 10]}]})"));
        s["objects"].push_back(Json::parse(R"({"name": "Badge", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "anchoredPosition": [0, 0], "sizeDelta": [20, 20]}, {"type": "Image", "color": [1, 0, 0, 1]}]})"));
        return s;
    };
    Run(scene(false), "--frames 1 --screen 96x96 --shots-at 1");
    const Picture plain = Shot("1");
    Run(scene(true), "--frames 1 --screen 96x96 --shots-at 1", GetParam().env);
    const Picture ir = Shot("1");
    ASSERT_EQ(plain.rgba.size(), ir.rgba.size());
    ASSERT_FALSE(ir.rgba.empty());
    int far = 0, changed = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            if (x < 20 && y >= 76) continue;  // the canvas
            const Picture::Pixel want = Graded(plain.At(x, y), GetParam()), got = ir.At(x, y);
            far += std::abs(got.r - want.r) > 3 || std::abs(got.g - want.g) > 3 || std::abs(got.b - want.b) > 3;
            const Picture::Pixel was = plain.At(x, y);
            changed += std::abs(got.r - was.r) + std::abs(got.g - was.g) + std::abs(got.b - was.b) > 30;
        }
    EXPECT_EQ(far, 0);
    EXPECT_GT(changed, 96 * 96 / 2);
    auto red = [](Picture::Pixel c) { return c.r > 240 && c.g < 15 && c.b < 15; };
    EXPECT_EQ(ir.Count(0, 76, 20, 96, red), 20 * 20);
}

INSTANTIATE_TEST_SUITE_P(
    Gradings, IrViewTest,
    testing::Values(GradeCase{"whiteHot", R"("whiteHot": true, "tint": [0.85, 1, 0.85, 1], "contrast": 1.4, "exposure": 0.5)",
                              true, {0.85f, 1, 0.85f}, 1.4f, 0.5f},
                    GradeCase{"blackHot", R"("whiteHot": false, "contrast": 1.2)", false, {1, 1, 1}, 1.2f, 0},
                    GradeCase{"whiteHotOnOpenGlEs", R"("whiteHot": true, "tint": [0.85, 1, 0.85, 1], "exposure": 0.5)",
                              true, {0.85f, 1, 0.85f}, 1, 0.5f, "EMBER_GL=gles"}),
    [](const testing::TestParamInfo<GradeCase>& i) { return std::string(i.param.name); });

struct StickCase {
    const char* name;
    float horizontal, vertical;
    int knobX, knobY;  ///< picture pixel of the knob's centre
    int baseX, baseY;  ///< a pixel of the base that the knob leaves bare
};

class JoystickShotTest : public ShotsTest, public testing::WithParamInterface<StickCase> {};

TEST_P(JoystickShotTest, IsDrawnInItsRectangleWithTheKnobWhereItIsHeld) {
    // On a black backdrop, a joystick of 100 x 100 canvas pixels from (20, 20): its base is a
    // disc centred on picture pixel (70, 130) and its knob travels 30 pixels each way.
    const Json scene = Json::parse(R"({"format": "ember-scene/1", "name": "stick", "objects": [
        {"name": "Backdrop", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "Image", "color": [0, 0, 0, 1]}]},
        {"name": "Stick", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "anchoredPosition": [20, 20], "sizeDelta": [100, 100]},
            {"type": "Image", "color": [1, 1, 1, 0.3]}, {"type": "Joystick"}]}]})");
    Write("stick.input.json", Json{{"events", {{{"frame", 1}, {"joystick", "/Stick"},
                                                {"value", {GetParam().horizontal, GetParam().vertical}}}}}}.dump());
    Run(scene, "--frames 1 --screen 200x200 --shots-at 1 --input stick.input.json");
    const Picture p = Shot("1");
    ASSERT_EQ(p.width, 200);
    auto knob = [](Picture::Pixel c) { return c.r > 160 && c.g > 160 && c.b > 160; };
    auto base = [](Picture::Pixel c) { return c.r > 50 && c.r < 110 && std::abs(c.r - c.b) < 4; };
    EXPECT_TRUE(knob(p.At(GetParam().knobX, GetParam().knobY)));
    EXPECT_EQ(p.Count(GetParam().knobX - 5, GetParam().knobY - 5, GetParam().knobX + 5, GetParam().knobY + 5, knob), 100);
    EXPECT_TRUE(base(p.At(GetParam().baseX, GetParam().baseY)));
    // The rectangle's corners lie outside the round base; nothing is drawn beside the rectangle.
    for (auto [x, y] : {std::pair{22, 82}, std::pair{117, 82}, std::pair{22, 177}, std::pair{117, 177}})
        EXPECT_TRUE(Dark(p.At(x, y))) << x << "," << y;
    EXPECT_EQ(p.Count(125, 0, 200, 200, [](Picture::Pixel c) { return !Dark(c); }), 0);
    EXPECT_EQ(p.Count(0, 0, 200, 75, [](Picture::Pixel c) { return !Dark(c); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Deflections, JoystickShotTest,
                         testing::Values(StickCase{"atRest", 0, 0, 70, 130, 35, 130},
                                         StickCase{"right", 1, 0, 100, 130, 40, 130},
                                         StickCase{"down", 0, -1, 70, 160, 70, 100}),
                         [](const testing::TestParamInfo<StickCase>& i) { return std::string(i.param.name); });

// The bundled game's mission through an input script: play pressed on the map, the mission's
// level spawned and the blackout lifted by frame 580, then the events given.
class MissionShotTest : public ShotsTest {
protected:
    void Mission(const Json& events, const std::string& shots, const std::string& out) {
        Json script{{"events", Json::array({{{"frame", 30}, {"click", "/Canvas/Map/Play"}}})}};
        for (const Json& e : events) script["events"].push_back(e);
        Write("mission.input.json", script.dump());
        const std::string scene = ember_run::SourcePath("scenes/uboat.json");
        const ember_run::Result r = Ember("run '" + scene + "' --quiet --out " + out + " --prefs " + out +
                                              ".sqlite --input mission.input.json --shots-at " + shots +
                                              " --frames " + shots.substr(shots.rfind(',') + 1),
                                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Picture ShotIn(const std::string& out, const std::string& label) const {
        return shots_fixture::Load(dir / out / ("shot-" + label + ".png"));
    }
};

TEST_F(MissionShotTest, TheIrToggleGradesTheUboatsViewAndLeavesTheControls) {
    // Turned 20 degrees right, to the parked tank 60 m ahead, then the IR toggle (or not).
    const Json turn = Json::array({{{"frame", 481}, {"joystick", "/Canvas/Mission/Joystick"}, {"value", {1, 0}}},
                                   {{"frame", 541}, {"joystick", "/Canvas/Mission/Joystick"}, {"value", {0, 0}}}});
    Json withIr = turn;
    withIr.push_back({{"frame", 580}, {"click", "/Canvas/Mission/IR"}});
    Mission(withIr, "600", "ir");
    Mission(turn, "600", "plain");
    const Picture ir = ShotIn("ir", "600"), plain = ShotIn("plain", "600");
    ASSERT_EQ(plain.width, 1080);
    ASSERT_EQ(ir.width, 1080);
    // The picture is the U-boat's camera, zoomed to its field of view of 30 degrees: the tank
    // fills the middle (the level's camera, behind it with 60 degrees, sees it off to the side).
    auto slate = [](Picture::Pixel c) { return c.r < 90 && c.g < 90 && c.b < 90 && std::abs(c.r - c.b) < 20; };
    EXPECT_EQ(plain.Count(480, 980, 600, 1060, slate), 120 * 80);
    // The sky between the compass and the horizon: blue in the plain view, a grey of the
    // grading's green tint in the IR view.
    auto blue = [](Picture::Pixel c) { return c.b > c.r + 40; };
    auto greenGrey = [](Picture::Pixel c) { return c.g >= c.r && c.g >= c.b && std::abs(c.r - c.b) < 6; };
    EXPECT_EQ(plain.Count(400, 500, 680, 700, blue), 280 * 200);
    EXPECT_EQ(ir.Count(400, 500, 680, 700, greenGrey), 280 * 200);
    // The sea below the horizon likewise.
    EXPECT_EQ(plain.Count(300, 1300, 500, 1400, greenGrey), 0);
    EXPECT_EQ(ir.Count(300, 1300, 500, 1400, greenGrey), 200 * 100);
    // The attack button, on the canvas over the picture, keeps its red.
    auto red = [](Picture::Pixel c) { return c.r > 180 && c.g < 80 && c.b < 80; };
    EXPECT_EQ(plain.Count(760, 1640, 900, 1780, red), 140 * 140);
    EXPECT_EQ(ir.Count(760, 1640, 900, 1780, red), 140 * 140);
}

TEST_F(MissionShotTest, TheCompassStripScrollsWithTheUboatsHeading) {
    // Thirty frames of full right stick at 20 degrees a second turn the U-boat 10 degrees.
    Mission(Json::array({{{"frame", 581}, {"joystick", "/Canvas/Mission/Joystick"}, {"value", {1, 0}}},
                         {{"frame", 611}, {"joystick", "/Canvas/Mission/Joystick"}, {"value", {0, 0}}}}),
            "580,620", "turn");
    const Picture before = ShotIn("turn", "580"), after = ShotIn("turn", "620");
    ASSERT_EQ(before.width, 1080);
    ASSERT_EQ(after.width, 1080);
    // The strip is 720 x 60 canvas pixels, 300 pixels below the top: picture rows 270 to 330,
    // columns 180 to 900. Its left part, clear of the distance label that shows near the
    // middle, moves left by 720 x 10 / 360 = 20 pixels, its icons with it.
    auto differences = [&](int shift) {
        int n = 0;
        for (int y = 272; y < 328; ++y)
            for (int x = 200; x < 420; ++x) {
                const Picture::Pixel a = before.At(x + shift, y), b = after.At(x, y);
                n += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
            }
        return n;
    };
    int best = 0;
    for (int shift = -40; shift <= 40; ++shift)
        if (differences(shift) < differences(best)) best = shift;
    EXPECT_NEAR(best, 20, 1);
    EXPECT_LT(differences(best), 220 * 56 / 100);
    EXPECT_GT(differences(0), 400);
}

TEST_F(ShotsTest, ShotsChangeNoDumpByte) {
    const std::string scene = ember_run::SourcePath("scenes/wildfire.json");
    const std::string base = "run '" + scene + "' --frames 90 --quiet --dump-at 90,end,quit --screen 64x64 ";
    ASSERT_EQ(Ember(base + "--out plain --prefs a.sqlite").status, 0);
    const ember_run::Result r = Ember(base + "--out shots --prefs b.sqlite --shots-at 30,90");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"state-90.json", "state-end.json", "state-quit.json"})
        EXPECT_EQ(ember_run::ReadText(dir / "plain" / f), ember_run::ReadText(dir / "shots" / f)) << f;
    EXPECT_TRUE(std::filesystem::exists(dir / "shots" / "shot-30.png"));
}

TEST_F(ShotsTest, BadShotFlagsAreCommandLineErrors) {
    Write("scene.json", LayerScene().dump());
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--shots-at 1,x", "--shots-at"},
        {"--shots-at 1 --shot-view 1,2,3", "--shot-view"},
        {"--shots-at 1 --shot-view 1,2,3,4,5,500", "--shot-view"},
        {"--shots-at 1 --shot-view 1,2,nan,4,5", "--shot-view"},
    };
    for (const auto& c : cases) {
        const ember_run::Result r = Ember(std::string("run scene.json --frames 1 --quiet ") + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

}  // namespace
}  // namespace shots_test
