// The key beside every map picture: a scale bar of a round length that matches the map's cell
// size, a north arrow, and the corner coordinates of a landscape on the map; and that the run,
// arrival and burn-probability pictures carry it.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "analysis/arrival_picture.h"
#include "analysis/bitmap_text.h"
#include "analysis/ensemble.h"
#include "analysis/georeferenced.h"
#include "analysis/map_key.h"
#include "analysis/picture.h"
#include "analysis/image_search.h"
#include "fire/fire_fixture.h"

namespace analysis_test {
namespace {

using analysis::Image;
using analysis::MapKey;
using analysis::Rgb;

// The ink and the background must differ, because the checks tell drawn pixels from empty ones by
// exact colour alone.
constexpr Rgb kInk{240, 240, 240};
constexpr Rgb kBack{30, 30, 34};

// One expected choice of bar. The limit in pixels times the units per pixel gives the longest
// length that fits, and the bar takes the largest 1, 2 or 5 times a power of ten not above it. At
// 5 m a pixel and 150 pixels, 750 m would fit, so the bar is 500 m and 500 / 5 = 100 pixels long.
struct BarCase {
    const char* what;
    double unitsPerPixel;
    bool metres;
    int maxPixels;
    double length;
    int pixels;
    const char* label;
};

// The rows cover both sides of a step: with one unit a pixel, 200 pixels give a bar of 200, while
// 199 fall back to 100. The pixel count is rounded to the nearest whole one: 0.2 m at 0.003 m a
// pixel is 66.7 pixels, so 67. Labels switch to km for long bars and use the singular for one
// unit.
TEST(ScaleBarTest, TheLongestRoundLengthThatFits) {
    const BarCase cases[] = {
        {"20 m cells at 4 pixels", 5, true, 150, 500, 100, "500 m"},
        {"the demo terrain: 64 units on 512 pixels", 0.125, false, 150, 10, 80, "10 units"},
        {"one unit a pixel", 1, false, 150, 100, 100, "100 units"},
        {"a length exactly at the limit", 1, false, 200, 200, 200, "200 units"},
        {"kilometres", 20, true, 150, 2000, 100, "2 km"},
        {"one metre", 0.01, true, 150, 1, 100, "1 m"},
        {"one unit", 0.01, false, 150, 1, 100, "1 unit"},
        {"below a metre", 0.003, true, 150, 0.2, 67, "0.2 m"},
        {"just short of a step", 1, false, 199, 100, 100, "100 units"},
    };
    for (const BarCase& c : cases) {
        const analysis::ScaleBar bar = analysis::ChooseScaleBar(c.unitsPerPixel, c.metres, c.maxPixels);
        EXPECT_DOUBLE_EQ(bar.length, c.length) << c.what;
        EXPECT_EQ(bar.pixels, c.pixels) << c.what;
        EXPECT_EQ(bar.label, c.label) << c.what;
    }
    // A scale that is zero, negative or not finite must give a bar of no pixels. NaN needs its own
    // case because every ordered comparison with it is false, so a plain test for values at or
    // below zero would let it through.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(analysis::ChooseScaleBar(bad, true, 150).pixels, 0) << bad;
}

TEST(ScaleBarTest, KeyOfALandscapeIsInMetresWithItsCorners) {
    const analysis::GeoFrame frame{"", 400000, 4500000, 20, 30, 30};
    // 4 pixels a world unit of 20 m: 5 m a pixel; the map starts 2 units east of the origin.
    const MapKey key = analysis::MakeMapKey(frame, 2, 0, 4, 120, 80);
    // One world unit is 20 m and covers 4 pixels, so a pixel is 20 / 4 = 5 m.
    EXPECT_DOUBLE_EQ(key.unitsPerPixel, 5);
    EXPECT_TRUE(key.metres);
    // This has to be an ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(key.corners.has_value());
    // West is the frame's origin plus the map's start: 400000 + 2 * 20. The map is 120 / 4 = 30
    // units wide and 80 / 4 = 20 units high, which puts east 600 m beyond west and north 400 m
    // beyond south.
    EXPECT_DOUBLE_EQ(key.corners->west, 400040);
    EXPECT_DOUBLE_EQ(key.corners->south, 4500000);
    EXPECT_DOUBLE_EQ(key.corners->east, 400640);
    EXPECT_DOUBLE_EQ(key.corners->north, 4500400);
    // Without a frame the key stays in world units, 1 / 4 = 0.25 a pixel, and has no corners to
    // show.
    const MapKey plain = analysis::MakeMapKey(std::nullopt, 2, 0, 4, 120, 80);
    EXPECT_DOUBLE_EQ(plain.unitsPerPixel, 0.25);
    EXPECT_FALSE(plain.metres);
    EXPECT_FALSE(plain.corners.has_value());
}

TEST(ScaleBarTest, DrawnBarSpansItsLengthAndTheArrowPointsUp) {
    MapKey key;
    key.unitsPerPixel = 5;
    key.metres = true;
    Image image(200, 120, kBack);
    analysis::MapKeyPlacement at;
    const int height = analysis::DrawMapKey(&image, 10, 4, key, kInk, kBack, &at);
    // A null image only measures. KeyImage sizes its picture from that result, so it must equal
    // the height of a real drawing.
    EXPECT_EQ(height, analysis::DrawMapKey(nullptr, 10, 4, key, kInk, kBack)) << "measuring draws the same";
    ASSERT_EQ(at.bar.pixels, 100);
    // The bar's frame: 100 pixels of ink from its first column, none beyond.
    const int frameRow = at.barY - 3;
    for (int x = at.barX; x < at.barX + 100; ++x) ASSERT_EQ(image.At(x, frameRow), kInk) << x;
    // The columns just outside both ends must be background; otherwise a bar drawn too long would
    // still pass the loop above.
    EXPECT_EQ(image.At(at.barX + 100, frameRow), kBack);
    EXPECT_EQ(image.At(at.barX - 1, frameRow), kBack);
    // The arrow: one pixel at its tip, widening towards its base, with the N above it.
    auto inkRun = [&](int y) {
        int n = 0;
        // Only ink within 9 columns of the arrow's axis counts, which keeps the scale bar and its
        // label out of the tally when they share a row.
        for (int x = 0; x < image.width; ++x) n += image.At(x, y) == kInk && std::abs(x - at.arrowX) < 10;
        return n;
    };
    EXPECT_EQ(inkRun(at.arrowTop), 1);
    EXPECT_GT(inkRun(at.arrowBottom), 9);
    // The N fills the one text line directly above the tip, so the row above that line must be
    // empty at the axis.
    EXPECT_EQ(image.At(at.arrowX, at.arrowTop - 1 - analysis::kTextLineHeight), kBack);
    int letter = 0;
    for (int y = at.arrowTop - analysis::kTextLineHeight; y < at.arrowTop; ++y) letter += inkRun(y);
    EXPECT_GT(letter, 0) << "the N";
}

/// The key drawn alone on the panel colour, as a picture must show it.
Image KeyImage(const MapKey& key, Rgb ink, Rgb back) {
    // The height is not known until the key is laid out, so a first call with a null image
    // measures it and the second draws. Contains compares background pixels as well as ink, so the
    // colours passed here must be those of the picture being searched.
    Image image(analysis::kScaleBarMaxPixels + 2, analysis::DrawMapKey(nullptr, 0, 0, key, ink, back), back);
    analysis::DrawMapKey(&image, 0, 0, key, ink, back);
    return image;
}

// Metres follow from the corners, the same pairing MakeMapKey gives: a landscape has both, plain
// world units neither.
MapKey Key(double unitsPerPixel, std::optional<MapKey::Corners> corners = std::nullopt) {
    MapKey key;
    key.unitsPerPixel = unitsPerPixel;
    key.metres = corners.has_value();
    key.corners = corners;
    return key;
}

// An object to append to a scene's object list. Its 16 columns of 20 m span 320 m, which is where
// the corner values 400320 and 4500320 come from.
constexpr const char* kGeoreference =
    R"({"name": "Place", "components": [{"type": "Georeference", "crs": "", "originX": 400000,
       "originY": 4500000, "unitSize": 20, "columns": 16, "rows": 16}]})";

class MapPictureTest : public fire_test::FireTest {};

TEST_F(MapPictureTest, RunPictureCarriesTheKeyForItsScale) {
    struct Case {
        const char* what;
        bool georeferenced;
        MapKey key;
        const char* text;
    };
    // 16 units on 512 pixels: 1/32 unit a pixel; a landscape's unit is 20 m.
    // The bar's label for world units, the corners' line for a landscape.
    const Case cases[] = {
        {"world units", false, Key(1.0 / 32), "2 units"},
        {"a landscape", true, Key(20.0 / 32, MapKey::Corners{400000, 4500000, 400320, 4500320}), "50 m"},
    };
    for (const Case& c : cases) {
        fire_test::FireScene s;
        s.detail = fire_test::Detail(16, 16, {0, 0});
        if (c.georeferenced) s.extraObjects = kGeoreference;
        Load(s);
        analysis::PictureLayout layout;
        const Image image = analysis::RenderPicture(*world, {512}, &layout);
        // The search starts at the legend's first column, so nothing drawn on the map can count as
        // the key.
        EXPECT_TRUE(Contains(image, KeyImage(c.key, analysis::colours::kLegendText, analysis::colours::kLegendBack),
                             layout.legendX))
            << c.what;
        // KeyImage comes from the same drawing code as the picture, so a wrong label would appear
        // in both and still match. Searching for the literal text catches that. At 1/32 unit a
        // pixel, 2 units take 64 pixels.
        EXPECT_TRUE(Contains(image, TextImage(c.text, analysis::colours::kLegendText, analysis::colours::kLegendBack),
                             layout.legendX))
            << c.what;
    }
}

TEST_F(MapPictureTest, LegendNamesTheLayersFromTheScene) {
    fire_test::FireScene s;
    s.detail = fire_test::Detail(16, 16, {0, 0});
    // The names go by layer index. The empty third one makes layer 2 fall back to its numbered
    // name, while "ash" replaces the whole of "layer 3 (burnt ground)".
    s.extraObjects = R"({"name": "Legend", "components": [{"type": "TerrainLegend",
        "names": ["dry grass", "shrub", "", "ash"]}]})";
    Load(s);
    analysis::PictureLayout layout;
    const Image image = analysis::RenderPicture(*world, {512}, &layout);
    auto shows = [&](const char* text) {
        return Contains(image, TextImage(text, analysis::colours::kLegendText, analysis::colours::kLegendBack),
                        layout.legendX);
    };
    for (const char* name : {"dry grass", "shrub", "ash", "layer 2"}) EXPECT_TRUE(shows(name)) << name;
    // A given name must replace the numbered one, not stand beside it.
    for (const char* numbered : {"layer 0", "layer 1", "layer 3 (burnt ground)"}) EXPECT_FALSE(shows(numbered)) << numbered;
    // Without colours for every layer the fixed colours stay.
    bool layerColour = false;
    for (int y = 0; y < image.height && !layerColour; ++y)
        for (int x = layout.legendX; x < image.width; ++x) layerColour = layerColour || image.At(x, y) == analysis::colours::Layer(1, false);
    EXPECT_TRUE(layerColour);
}

TEST(MapKeyPicturesTest, ArrivalAndBurnProbabilityPicturesCarryTheKey) {
    analysis::ArrivalMap map;
    map.columns = 3;
    map.rows = 2;
    map.texelSize = 2;
    // The times run row by row from the south, three to a row, with one texel that is never
    // reached.
    map.times = {1, 3, analysis::ArrivalMap::kNoArrival, 2, 4, 5};
    const analysis::GeoFrame frame{"", 400000, 4500000, 20, 3, 2};
    struct Case {
        const char* what;
        std::optional<analysis::GeoFrame> frame;
        MapKey key;
    };
    // 3 texels of 2 units on 510 pixels (170 a texel): 2/170 unit a pixel.
    const Case cases[] = {
        {"world units", std::nullopt, Key(2.0 / 170)},
        {"a landscape", frame, Key(40.0 / 170, MapKey::Corners{400000, 4500000, 400120, 4500080})},
    };
    for (const Case& c : cases) {
        // The 0 leaves the pixels per texel to the renderer, and the expected key holds only if it
        // settles on 170. The corners follow from 3 and 2 texels of 2 units at 20 m: 120 m east
        // and 80 m north.
        const Image arrival = analysis::RenderArrivalPicture(map, 0, c.frame);
        EXPECT_TRUE(Contains(arrival, KeyImage(c.key, analysis::colours::kLegendText, analysis::colours::kLegendBack), 510))
            << "arrival, " << c.what;
        analysis::EnsembleSums sums;
        sums.map = {3, 2, 0, 0, 2, 2};
        sums.counts = {0, 1, 2, 0, 1, 0};
        const Image probability = analysis::BurnProbabilityImage(sums, 5, c.frame);
        // This picture draws its key in black on white, and its map begins after a 16 pixel
        // margin, so the search starts at 526 and not at 510.
        EXPECT_TRUE(Contains(probability, KeyImage(c.key, {0, 0, 0}, {255, 255, 255}), 16 + 510))
            << "burn probability, " << c.what;
    }
}

}  // namespace
}  // namespace analysis_test
