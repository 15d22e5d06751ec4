// Offscreen screenshots of `ember run --shots-at`: what the pictures show (terrain layers,
// flames near burning cells and gone once they are out, UI texts and images in their
// rectangles), that OpenGL ES draws what desktop OpenGL draws, and that shots change no dump.
#include <gtest/gtest.h>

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
