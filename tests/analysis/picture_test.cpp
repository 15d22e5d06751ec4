// Pictures of a world: known colours at known pixels for the ground, grass, hill shading, the
// states of fire cells, nodes and igniters, north up; the legend; and the PNG and GIF encoders.
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/arrival_picture.h"
#include "analysis/image_io.h"
#include "analysis/picture.h"
#include "fire/fire_fixture.h"

namespace analysis {
// How the checks print a colour.
void PrintTo(const Rgb& c, std::ostream* o) { *o << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")"; }
}  // namespace analysis

namespace analysis_test {
namespace {

using analysis::Rgb;
using fire_test::FireScene;
using fire_test::GridAt;
namespace colours = analysis::colours;

std::string Text(Rgb c) { return testing::PrintToString(c); }

/// The documented blend: from + (to - from) * a, rounded.
Rgb Blend(Rgb from, Rgb to, double a) {
    auto m = [a](uint8_t x, uint8_t y) { return uint8_t(std::lround(double(x) + (double(y) - double(x)) * a)); };
    return {m(from.r, to.r), m(from.g, to.g), m(from.b, to.b)};
}

/// Only grass texture, no grass details, flat: every ground pixel is layer 0's colour exactly.
FireScene PlainScene() {
    FireScene s;
    s.detail = fire_test::Detail(16, 16, {0, 0});
    return s;
}

class PictureTest : public fire_test::FireTest {
protected:
    /// Renders with 32 pixels per world unit (the fixture's terrain is 16 units square).
    analysis::Image Render() { return analysis::RenderPicture(*world, {512}, &layout); }
    /// The pixel over a world point.
    Rgb At(const analysis::Image& image, double x, double z) const {
        return image.At(layout.PixelX(x), layout.PixelY(z));
    }
    analysis::PictureLayout layout;
};

struct PixelCase {
    const char* what;
    double x, z;
    Rgb expected;
};

TEST_F(PictureTest, CellsShowTheirStateAndIdleCellsShowTheGround) {
    FireScene s = PlainScene();
    s.grid = GridAt(8, 0, 8, 3, 3);
    Load(s);
    Step();  // the centre lights and heats its four side neighbours
    ASSERT_TRUE(Cell(1, 1)->isAlight());
    const analysis::Image image = Render();
    EXPECT_EQ(layout.mapWidth, 512);
    EXPECT_EQ(layout.mapHeight, 512);
    EXPECT_EQ(layout.legendX, 512);
    const Rgb ground = colours::Layer(0, false);
    const PixelCase cases[] = {
        {"alight centre", 8, 8, colours::kAlight},
        {"its square's south-west corner", 7.52, 7.52, colours::kAlight},
        {"east neighbour heating", 9, 8, colours::kHeating},
        {"north neighbour heating", 8, 9, colours::kHeating},
        {"idle corner cell", 9, 9, ground},
        {"ground far from the grid", 2, 13, ground},
    };
    for (const PixelCase& c : cases) EXPECT_EQ(At(image, c.x, c.z), c.expected) << c.what;
}

TEST_F(PictureTest, DyingAndExtinguishedCellsAndTheBurntGround) {
    FireScene s = PlainScene();
    s.grid = GridAt(8, 0, 8, 1, 1);  // one cell: it burns, dies down and goes out alone
    Load(s);
    Step();
    auto dying = [&] { return Cell(0, 0)->isAlight() && Cell(0, 0)->fuel() < Cell(0, 0)->extinguishThreshold(); };
    for (int i = 0; i < 200 && !dying(); ++i) Step();
    ASSERT_TRUE(dying());
    EXPECT_EQ(At(Render(), 8, 8), colours::kDying);
    for (int i = 0; i < 200 && !Cell(0, 0)->isExtinguished(); ++i) Step();
    ASSERT_TRUE(Cell(0, 0)->isExtinguished());
    // The grass remover painted texel (8, 8) with the burnt-ground layer; the burnt cell lets it show.
    const Rgb burntGround = colours::Layer(fire_test::kScorch, true);
    const analysis::Image image = Render();
    EXPECT_EQ(At(image, 8.1, 8.1), Blend(burntGround, colours::kExtinguished, colours::kExtinguishedOpacity));
    EXPECT_EQ(At(image, 8.1, 7.9), Blend(colours::Layer(0, false), colours::kExtinguished, colours::kExtinguishedOpacity))
        << "the cell's south half lies over unburnt texel row 7";
}

TEST_F(PictureTest, GroundColoursBlendLayersAndShadeGrass) {
    FireScene s = PlainScene();
    s.alpha.Set(3, 3, {0.5f, 0.5f, 0, 0});  // half grass, half dirt at column 3, row 3
    s.alpha.Set(3, 5, {0, 0, 1, 0});        // rock
    s.detail.Set(0, 12, 3, 8);              // the densest grass at column 3, row 12
    s.detail.Set(0, 12, 5, 4);              // half as dense
    s.detail.Set(1, 12, 7, 2);              // burnt grass, the densest of its layer
    Load(s);
    const analysis::Image image = Render();
    const Rgb grass = colours::Layer(0, false), dirt = colours::Layer(1, false);
    const PixelCase cases[] = {
        {"half grass, half dirt", 3.5, 3.5, Blend(grass, dirt, 0.5)},
        {"rock", 5.5, 3.5, colours::Layer(2, false)},
        {"densest grass", 3.5, 12.5, Blend(grass, colours::kGrass, 0.45)},
        {"half-dense grass", 5.5, 12.5, Blend(grass, colours::kGrass, 0.225)},
        {"burnt grass", 7.5, 12.5, Blend(grass, colours::kBurntGrass, 0.45)},
    };
    for (const PixelCase& c : cases) EXPECT_EQ(At(image, c.x, c.z), c.expected) << c.what;
}

TEST_F(PictureTest, HillShadingLightsSlopesFacingTheNorthWest) {
    FireScene s = PlainScene();
    // A ridge along z at x = 8: its west face looks towards the light, its east face away.
    s.heights = fire_test::HeightsJson(17, s.sizeY, [](int, int column) { return 4.f - std::fabs(float(column) - 8.f) * 0.5f; });
    Load(s);
    const analysis::Image image = Render();
    const Rgb ground = colours::Layer(0, false);
    const Rgb west = At(image, 4.5, 8), east = At(image, 11.5, 8);
    EXPECT_GT(west.g, ground.g) << Text(west);
    EXPECT_LT(east.g, ground.g) << Text(east);
    EXPECT_EQ(At(image, 8, 0.5).g, At(image, 8, 15.5).g) << "the same slope along the ridge";
}

TEST_F(PictureTest, NodesAndIgnitersAreDrawnByStateWithNorthUp) {
    FireScene s = PlainScene();
    fire_test::ChainSpec tree;
    tree.name = "Tree";
    tree.at = {3, 0, 12};  // north-west
    tree.nodes = {fire_test::MakeNode("Cold", {0, 0.5f, 0}, 50, 5), fire_test::MakeNode("Lit", {2, 0.5f, 0}, 0, 50)};
    tree.collider.clear();
    s.extraObjects = tree.Json() + R"(, {"name": "Thrower", "position": [12, 1, 3], "components": [
        {"type": "FireIgniter", "m_firePrefab": {"template": "FireVisual"}}]})";
    Load(s);
    Step();
    const analysis::Image image = Render();
    EXPECT_EQ(At(image, 3, 12), colours::kNodeCold);
    EXPECT_EQ(At(image, 5, 12), colours::kNodeBurning) << "a node with no hit points lights at once";
    EXPECT_EQ(At(image, 12, 3), colours::kIgniter);
    EXPECT_EQ(layout.PixelY(12), 511 - 12 * 32) << "north is up";
    EXPECT_EQ(At(image, 3, 4), colours::Layer(0, false)) << "nothing at the mirror image";
}

TEST_F(PictureTest, TheLegendShowsEveryStateColourAndTheTime) {
    FireScene s = PlainScene();
    Load(s);
    Step(3);
    const analysis::Image image = Render();
    auto inLegend = [&](Rgb c) {
        for (int y = 0; y < image.height; ++y)
            for (int x = layout.legendX; x < image.width; ++x)
                if (image.At(x, y) == c) return true;
        return false;
    };
    for (Rgb c : {colours::kHeating, colours::kAlight, colours::kDying, colours::kExtinguished, colours::kNodeCold,
                  colours::kNodeBurning, colours::kNodeLow, colours::kNodeBurnt, colours::kIgniter,
                  colours::Layer(0, false), colours::Layer(3, true), colours::kLegendText})
        EXPECT_TRUE(inLegend(c)) << Text(c);
    // The time line differs between frames: the text is drawn, not fixed.
    Step();
    const analysis::Image later = Render();
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = layout.legendX; x < image.width; ++x) differ += !(image.At(x, y) == later.At(x, y));
    EXPECT_GT(differ, 0);
}

/// A GIF read back with giflib as a viewer shows it: each frame's rectangle drawn over the frame
/// before (the writer's frames keep what lies under them), and the rectangles themselves.
struct DecodedGif {
    int width = 0, height = 0;
    std::vector<analysis::Image> frames;
    struct Rect {
        int x, y, width, height;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    std::vector<Rect> rects;
    std::string error;
};

DecodedGif DecodeGif(const std::string& path) {
    DecodedGif out;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) {
        out.error = GifErrorString(code);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK || !gif->SColorMap) {
        out.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    analysis::Image canvas(out.width, out.height, {});
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        const GifImageDesc& d = frame.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        out.rects.push_back({d.Left, d.Top, d.Width, d.Height});
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType c = map->Colors[frame.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)]];
                if (canvas.InRange(d.Left + x, d.Top + y)) canvas.At(d.Left + x, d.Top + y) = {c.Red, c.Green, c.Blue};
            }
        out.frames.push_back(canvas);
    }
    DGifCloseFile(gif, &code);
    return out;
}

/// Writes the frames as a GIF with the key colours and reads it back.
DecodedGif RoundTrip(const std::vector<analysis::Image>& frames, const std::vector<Rgb>& keys, const std::string& name) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    {
        analysis::GifWriter gif;
        std::string error;
        if (!gif.Open(path, frames[0].width, frames[0].height, 10, keys, error)) return {0, 0, {}, {}, error};
        for (const analysis::Image& f : frames)
            if (!gif.AddFrame(f, error)) return {0, 0, {}, {}, error};
        if (!gif.Close(error)) return {0, 0, {}, {}, error};
    }
    DecodedGif out = DecodeGif(path);
    std::remove(path.c_str());
    return out;
}

/// Hill shading over one ground colour: the shade factor rising smoothly from west to east.
analysis::Image ShadedGround(int width, int height) {
    analysis::Image image(width, height, {});
    const Rgb ground = colours::Layer(0, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double f = 0.6 + 0.7 * double(x) / double(width - 1);
            auto s = [f](uint8_t c) { return uint8_t(std::clamp(std::lround(double(c) * f), 0L, 255L)); };
            image.At(x, y) = {s(ground.r), s(ground.g), s(ground.b)};
        }
    return image;
}

TEST(ImageFilesTest, GifFramesHoldOnlyTheirChangedRectangle) {
    const std::vector<Rgb> keys = analysis::PictureKeyColours();
    std::vector<analysis::Image> frames(5, ShadedGround(64, 40));
    frames[1].FillRect(10, 5, 20, 8, colours::kAlight);    // a fire appears
    frames[2] = frames[1];                                 // nothing changes
    frames[3] = frames[2];
    frames[3].FillRect(12, 6, 14, 7, colours::kDying);     // inside the fire
    frames[3].FillRect(50, 30, 52, 33, colours::kHeating); // and far from it
    frames[4] = frames[3];
    frames[4].At(63, 39) = {1, 2, 3};                      // a colour off the palette, in the corner
    const DecodedGif gif = RoundTrip(frames, keys, "ember-gif-rects.gif");
    ASSERT_TRUE(gif.error.empty()) << gif.error;
    ASSERT_EQ(gif.frames.size(), frames.size());
    const DecodedGif::Rect expected[] = {{0, 0, 64, 40}, {10, 5, 10, 3}, {0, 0, 1, 1}, {12, 6, 40, 27}, {63, 39, 1, 1}};
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(gif.rects[i], expected[i]) << "frame " << i;
        // Each frame, drawn over the ones before, is what the frame alone would have been.
        const DecodedGif alone = RoundTrip({frames[i]}, keys, "ember-gif-alone.gif");
        ASSERT_EQ(alone.frames.size(), 1u);
        EXPECT_TRUE(gif.frames[i].pixels == alone.frames[0].pixels) << "frame " << i;
    }
    EXPECT_EQ(gif.frames[3].At(13, 6), colours::kDying) << "key colours stay exact";
    EXPECT_EQ(gif.frames[3].At(51, 31), colours::kHeating);
}

TEST(ImageFilesTest, GifDithersShadingWithoutBands) {
    // Each 8 x 8 block of the dithered ground averages to the shaded colour, so the shade keeps
    // rising block by block; the nearest palette colour alone would give flat bands up to 25
    // levels off.
    const analysis::Image shaded = ShadedGround(256, 16);
    const DecodedGif gif = RoundTrip({shaded}, analysis::PictureKeyColours(), "ember-gif-dither.gif");
    ASSERT_EQ(gif.frames.size(), 1u);
    const analysis::Image& out = gif.frames[0];
    double previousGreen = -1;
    for (int bx = 0; bx < shaded.width; bx += 8)
        for (int by = 0; by < shaded.height; by += 8) {
            double want[3] = {}, got[3] = {};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const Rgb a = shaded.At(x, y), b = out.At(x, y);
                    want[0] += a.r, want[1] += a.g, want[2] += a.b;
                    got[0] += b.r, got[1] += b.g, got[2] += b.b;
                }
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c] / 64, want[c] / 64, 3) << "block at x " << bx << ", channel " << c;
            if (by == 0) {
                EXPECT_GT(got[1] / 64, previousGreen) << "block at x " << bx;
                previousGreen = got[1] / 64;
            }
        }
}

TEST(ImageFilesTest, PngHasItsSignatureAndSize) {
    analysis::Image image(5, 3, {1, 2, 3});
    const std::string png = analysis::EncodePng(image);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 5u);
    EXPECT_EQ(be32(20), 3u);
    EXPECT_TRUE(analysis::EncodePng(analysis::Image()).empty());
}

TEST(ImageFilesTest, GifFramesReadBackWithKeyColoursExact) {
    const std::string path = (std::filesystem::temp_directory_path() / "ember-gif-test.gif").string();
    const Rgb key{255, 72, 0};
    {
        analysis::GifWriter gif;
        std::string error;
        ASSERT_TRUE(gif.Open(path, 4, 2, 10, {key}, error)) << error;
        for (int i = 0; i < 3; ++i) {
            analysis::Image frame(4, 2, {10, 200, 30});
            frame.At(i, 0) = key;
            ASSERT_TRUE(gif.AddFrame(frame, error)) << error;
        }
        EXPECT_FALSE(gif.AddFrame(analysis::Image(3, 3, {}), error)) << "a frame of another size";
        EXPECT_NE(error.find("size"), std::string::npos) << error;
        ASSERT_TRUE(gif.Close(error)) << error;
    }
    const DecodedGif gif = DecodeGif(path);
    ASSERT_TRUE(gif.error.empty()) << gif.error;
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.width, 4);
    EXPECT_EQ(gif.height, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gif.frames[size_t(i)].At(i, 0), key) << "frame " << i;
    std::remove(path.c_str());

    analysis::GifWriter bad;
    std::string error;
    EXPECT_FALSE(bad.Open("/nonexistent-folder/x.gif", 4, 2, 10, {}, error));
    EXPECT_NE(error.find("/nonexistent-folder/x.gif"), std::string::npos) << error;
}

TEST(ArrivalPictureTest, TexelsAreColouredOnTheScaleNorthUp) {
    analysis::ArrivalMap map;
    map.columns = 2;
    map.rows = 2;
    map.texelSize = 1;
    map.times = {1, 3, analysis::ArrivalMap::kNoArrival, 2};  // south row, then north row
    const analysis::Image image = analysis::RenderArrivalPicture(map, 4);
    EXPECT_EQ(image.At(0, 4), analysis::ArrivalColour(0)) << "south-west: the earliest";
    EXPECT_EQ(image.At(4, 4), analysis::ArrivalColour(1)) << "south-east: the latest";
    EXPECT_EQ(image.At(0, 0), analysis::kArrivalNone) << "north-west: never reached";
    EXPECT_EQ(image.At(7, 3), analysis::ArrivalColour(0.5));
    EXPECT_NE(analysis::ArrivalColour(0), analysis::ArrivalColour(1));
}

}  // namespace
}  // namespace analysis_test
