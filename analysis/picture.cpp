/*
 * Renders the state of a world as a top view, with a legend panel to the right of the map.
 * RenderPicture fixes the scale in a PictureLayout, picks the ground maps, measures the legend and
 * key to size the image, and then paints terrain, cells, node chains and igniters in that order,
 * so later marks cover earlier ones. The drawing helpers share the layout for turning world
 * positions into pixels and clip to the map area, which keeps fire marks out of the panel. Legend
 * entries and terrain pixels take their layer colours from the same GroundMaps, so the two agree.
 */
#include "analysis/picture.h"

#include <algorithm>
#include <cmath>

#include "analysis/bitmap_text.h"
#include "analysis/fire_watch.h"
#include "analysis/georeferenced.h"
#include "analysis/map_key.h"
#include "analysis/text_format.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"
#include "fire/fire_cell.h"
#include "fire/fire_grid.h"
#include "fire/fire_igniter.h"
#include "fire/fire_manager.h"
#include "fire/fire_node_chain.h"
#include "engine/terrain/georeference.h"

namespace analysis {

namespace colours {

Rgb Layer(int layer, bool burntGround) {
    if (burntGround) return {40, 36, 34};
    static constexpr Rgb kLayers[] = {{96, 150, 64},  {176, 150, 96}, {128, 128, 120}, {64, 110, 70},
                                      {196, 186, 140}, {120, 96, 64},  {90, 130, 160},  {150, 170, 90}};
    constexpr int n = int(sizeof kLayers / sizeof kLayers[0]);
    // The palette repeats after its last colour, so layer 8 looks like layer 0. The second modulo
    // keeps negative numbers in range: -1 gives -1 % 8 = -1, then 7.
    return kLayers[((layer % n) + n) % n];
}

}  // namespace colours

namespace {
/// A pixel index of a point that may lie far off the map (or be no number at all), kept in int.
int PixelIndex(double v) { return std::isfinite(v) ? int(std::clamp(std::floor(v), -1.0e6, 1.0e6)) : -1000000; }
}  // namespace

// Floors to the pixel that contains the point. PixelIndex limits the result to a million either
// way, so the sums made with it later stay within int, and a position that is not finite lands far
// outside the map.
int PictureLayout::PixelX(double worldX) const { return PixelIndex((worldX - originX) * pixelsPerUnit); }
// World z grows northwards while image rows grow downwards, hence the flip. On a map 100 pixels
// high, z at the origin gives row 99, and z exactly at the north edge gives row -1, just off the
// map.
int PictureLayout::PixelY(double worldZ) const { return mapHeight - 1 - PixelIndex((worldZ - originZ) * pixelsPerUnit); }

namespace {

constexpr int kLegendWidth = 200;
constexpr int kSwatch = 14;
constexpr int kLegendLine = 20;

// Moves each channel of a towards b by the fraction t, which must lie in 0 to 1 because the result
// is not clamped before the cast. A channel of 100 mixed with 200 at 0.45 becomes 145.
Rgb Mix(Rgb a, Rgb b, double t) {
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(double(x) + (double(y) - double(x)) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// The clamp is needed because hill shading can brighten: a channel of 220 times 1.25 is 275, which
// would wrap round in eight bits.
Rgb Scale(Rgb a, double f) {
    auto s = [f](uint8_t x) { return uint8_t(std::clamp(std::lround(double(x) * f), 0L, 255L)); };
    return {s(a.r), s(a.g), s(a.b)};
}

/// The maps the picture shows: the fire manager's working copies (they hold the burnt ground
/// as it is now) when they match the terrain, else the terrain's own.
struct GroundMaps {
    // These pointers borrow maps owned by the terrain or the fire manager, so a GroundMaps must
    // not outlive either. A null grass pointer means that the terrain has no such detail layer.
    const engine::Grid3<float>* alpha = nullptr;
    const engine::Grid2<int32_t>* grass = nullptr;
    const engine::Grid2<int32_t>* burntGrass = nullptr;
    int burntLayer = -1;
    /// The layers' names from the scene's TerrainLegend (layers without one are numbered), and
    /// its colours when it has one per layer (else the fixed colours).
    std::vector<std::string> names;
    // Either empty or exactly one colour per alpha layer. LayerColour tests only for empty before
    // it indexes, so a shorter list would be read past its end.
    std::vector<Rgb> colours;
    std::string LayerName(int l) const {
        if (size_t(l) < names.size() && !names[size_t(l)].empty()) return names[size_t(l)];
        return "layer " + std::to_string(l) + (l == burntLayer ? " (burnt ground)" : "");
    }
    Rgb LayerColour(int l) const { return colours.empty() ? colours::Layer(l, l == burntLayer) : colours[size_t(l)]; }
};

// Starts from the terrain's own maps and swaps in the manager's copies one by one. A manager that
// works on another terrain is ignored, since its maps describe different ground.
GroundMaps ChooseMaps(const engine::Terrain& terrain, fire::FireManager* manager) {
    GroundMaps g;
    g.alpha = &terrain.Alphamap();
    const auto& layers = terrain.Detail().layers;
    if (!layers.empty()) g.grass = &layers[0];
    if (layers.size() > 1) g.burntGrass = &layers[1];
    if (!manager || manager->terrain() != &terrain) return g;
    const fire::AlphaMap& working = manager->terrainAlpha();
    if (working.Size0() == g.alpha->Size0() && working.Size1() == g.alpha->Size1() && working.Size2() == g.alpha->Size2())
        g.alpha = &working;
    // Takes the candidate only when it has the same rows and columns as the terrain's map. A
    // missing current map stays missing, so a manager's map is not shown for a detail layer the
    // terrain lacks.
    auto pick = [](const engine::Grid2<int32_t>* current, const engine::Grid2<int32_t>& candidate) {
        return current && candidate.Size0() == current->Size0() && candidate.Size1() == current->Size1() ? &candidate
                                                                                                          : current;
    };
    // The manager keeps its grass either as a list of maps or as a single pair, and this flag
    // tells which to read. In the list, index 0 is already taken as the grass, so the burnt map
    // must have an index above 0 and inside the list.
    if (manager->maxGrassDetails()) {
        const auto& maps = manager->terrainMaps();
        if (!maps.empty()) g.grass = pick(g.grass, maps[0]);
        const int b = manager->burntGrassDetailIndex();
        if (b > 0 && size_t(b) < maps.size()) g.burntGrass = pick(g.burntGrass, maps[size_t(b)]);
    } else {
        g.grass = pick(g.grass, manager->terrainMap());
        g.burntGrass = pick(g.burntGrass, manager->terrainReplacementMap());
    }
    // The first texture flagged as burnt ground decides the layer; later ones are not looked at.
    // Without one, burntLayer stays -1 and matches no layer.
    for (const fire::FireTerrainTexture& t : manager->terrainTextures())
        if (t.m_isGroundBurnTexture) {
            g.burntLayer = t.m_textureID;
            break;
        }
    return g;
}

// Returns 0 for a missing map or one without positive values, which the density lambda in
// DrawTerrain takes as nothing to draw and so avoids dividing by zero.
int32_t MaxDensity(const engine::Grid2<int32_t>* map) {
    int32_t m = 0;
    if (map)
        for (int r = 0; r < map->Size0(); ++r)
            for (int c = 0; c < map->Size1(); ++c) m = std::max(m, (*map)(r, c));
    return m;
}

void DrawTerrain(Image& image, const PictureLayout& L, const engine::Terrain& terrain, const GroundMaps& g) {
    const engine::Vec3 size = terrain.Size();
    const int W = L.mapWidth, H = L.mapHeight;
    // Heights at pixel centres with a one-pixel border, for the hill shading.
    std::vector<double> heights(size_t(W + 2) * size_t(H + 2));
    // The half pixel moves the sample to the pixel's centre. With H = 100 and 2 pixels a unit, row
    // 0 samples z = 49.75 above the origin and row 99 samples 0.25.
    auto worldX = [&](int px) { return L.originX + (double(px) + 0.5) / L.pixelsPerUnit; };
    auto worldZ = [&](int py) { return L.originZ + (double(H - py) - 0.5) / L.pixelsPerUnit; };
    for (int py = -1; py <= H; ++py)
        for (int px = -1; px <= W; ++px)
            heights[size_t(py + 1) * size_t(W + 2) + size_t(px + 1)] =
                terrain.SampleHeight(engine::Vec3(float(worldX(px)), 0.f, float(worldZ(py))));
    // Indices run from -1 to W and from -1 to H; the added 1 shifts the border into the array.
    // Shading can therefore read both neighbours of an edge pixel without a special case.
    auto h = [&](int px, int py) { return heights[size_t(py + 1) * size_t(W + 2) + size_t(px + 1)]; };
    // Light from the north-west, 45 degrees up; flat ground keeps its colour.
    const double lx = -0.5, ly = std::sqrt(0.5), lz = 0.5;
    // The world distance between the two neighbours of a pixel, two pixels apart, by which height
    // differences are divided to get a slope.
    const double step = 2.0 / L.pixelsPerUnit;

    const int32_t maxGrass = MaxDensity(g.grass), maxBurnt = MaxDensity(g.burntGrass);
    const engine::Grid3<float>& alpha = *g.alpha;
    for (int py = 0; py < H; ++py) {
        const double v = worldZ(py) - L.originZ;
        for (int px = 0; px < W; ++px) {
            const double u = worldX(px) - L.originX;
            Rgb colour = colours::kNoTerrain;
            if (!alpha.Empty() && size.x > 0 && size.z > 0) {
                // Scales the position to the alpha map's own resolution, which may differ from the
                // picture's: u = 32 on a terrain 64 wide with 128 columns gives column 64. Columns
                // follow x and rows follow z. The clamp keeps a point that rounds onto the far
                // edge in the last texel.
                const int col = std::clamp(engine::TruncateToInt(u / size.x * alpha.Size1()), 0, alpha.Size1() - 1);
                const int row = std::clamp(engine::TruncateToInt(v / size.z * alpha.Size0()), 0, alpha.Size0() - 1);
                double r = 0, gr = 0, b = 0, sum = 0;
                for (int l = 0; l < alpha.Size2(); ++l) {
                    const double w = alpha(row, col, l);
                    // Written as a negated test so that a weight that is not a number is skipped
                    // along with zero and negative ones, rather than spoiling the sums.
                    if (!(w > 0)) continue;
                    const Rgb c = g.LayerColour(l);
                    r += w * c.r;
                    gr += w * c.g;
                    b += w * c.b;
                    sum += w;
                }
                // Dividing by the sum means the weights need not add up to 1. A texel with no
                // positive weight keeps the no-terrain colour.
                if (sum > 0)
                    colour = {uint8_t(std::lround(r / sum)), uint8_t(std::lround(gr / sum)), uint8_t(std::lround(b / sum))};
            }
            // Density is relative to the densest cell of the same map, so a cell holding 4 where
            // the maximum is 16 gives 0.25, and Mix then moves the colour 0.45 * 0.25 of the way.
            auto density = [&](const engine::Grid2<int32_t>* map, int32_t maxD) {
                if (!map || map->Empty() || maxD <= 0) return 0.0;
                const int col = std::clamp(engine::TruncateToInt(u / size.x * map->Size1()), 0, map->Size1() - 1);
                const int row = std::clamp(engine::TruncateToInt(v / size.z * map->Size0()), 0, map->Size0() - 1);
                return std::clamp(double((*map)(row, col)) / double(maxD), 0.0, 1.0);
            };
            if (size.x > 0 && size.z > 0) {
                // Burnt grass is mixed in after grass, so it shows over it where both are present.
                // The factor 0.45 keeps the ground layer visible even under the densest grass.
                if (double d = density(g.grass, maxGrass); d > 0) colour = Mix(colour, colours::kGrass, 0.45 * d);
                if (double d = density(g.burntGrass, maxBurnt); d > 0) colour = Mix(colour, colours::kBurntGrass, 0.45 * d);
            }
            const double dx = (h(px + 1, py) - h(px - 1, py)) / step;
            const double dz = (h(px, py - 1) - h(px, py + 1)) / step;  // row above is north
            const double len = std::sqrt(dx * dx + 1 + dz * dz);
            // The dot product of the surface normal (-dx, 1, -dz) / len with the light, divided by
            // ly so that flat ground gives exactly 1. A slope rising eastwards at 45 degrees faces
            // the light: dx = 1 gives s of about 1.21 and a factor of about 1.13, while dx = -1
            // gives about 0.21 and 0.48.
            const double s = (-dx * lx + ly - dz * lz) / len / ly;
            image.At(px, py) = Scale(colour, std::clamp(1.0 + 0.65 * (s - 1.0), 0.3, 1.3));
        }
    }
}

Rgb CellColour(const fire::FireCell& cell, bool& drawn, float& opacity) {
    drawn = true;
    opacity = 1.f;
    // Extinguished is tested first and so wins over the other states. A cell that is alight counts
    // as dying once its fuel falls below its own threshold, and one that is merely in the fire
    // process is heating. An untouched cell reports drawn as false, which leaves the ground
    // visible.
    if (cell.isExtinguished()) {
        opacity = colours::kExtinguishedOpacity;
        return colours::kExtinguished;
    }
    if (cell.isAlight()) return cell.fuel() < cell.extinguishThreshold() ? colours::kDying : colours::kAlight;
    if (cell.fireProcessHappening()) return colours::kHeating;
    drawn = false;
    return {};
}

/// The square of world points [x0, x1) x [z0, z1) as pixels, at least one pixel.
void FillWorldRect(Image& image, const PictureLayout& L, double x0, double x1, double z0, double z1, Rgb c, float a) {
    // Edges are rounded rather than widths, so neighbouring cells that share a world edge share a
    // pixel edge, with no gap between them. At 4 pixels a unit, x from 2 to 3 covers columns 8 to
    // 11.
    auto edge = [](double v) { return PixelIndex(std::round(v)); };
    int px0 = edge((x0 - L.originX) * L.pixelsPerUnit);
    int px1 = edge((x1 - L.originX) * L.pixelsPerUnit);
    // The northern edge z1 becomes the upper row because of the flip: with a map height of 100 and
    // 4 pixels a unit, z from 2 to 3 covers rows 88 to 91.
    int py0 = L.mapHeight - edge((z1 - L.originZ) * L.pixelsPerUnit);
    int py1 = L.mapHeight - edge((z0 - L.originZ) * L.pixelsPerUnit);
    // At a small scale both edges can round to the same pixel; without this a burning cell would
    // vanish from the picture.
    if (px1 <= px0) px1 = px0 + 1;
    if (py1 <= py0) py1 = py0 + 1;
    image.FillRect(std::max(px0, 0), std::max(py0, 0), std::min(px1, L.mapWidth), std::min(py1, L.mapHeight), c, a);
}

void DrawCells(Image& image, const PictureLayout& L, const FireObjects& fire, float cellSize) {
    // A cell's position is its centre, so the square reaches half a cell size to each side.
    const double half = double(cellSize) * 0.5;
    for (const fire::FireGrid* grid : fire.grids) {
        if (!grid->gridCreated()) continue;
        for (int c = 0; c < grid->width(); ++c)
            for (int r = 0; r < grid->height(); ++r) {
                const fire::FireCell* cell = grid->CellAt(c, r);
                if (!cell) continue;
                bool drawn = false;
                float opacity = 1.f;
                const Rgb colour = CellColour(*cell, drawn, opacity);
                if (!drawn) continue;
                const engine::Vec3 p = cell->position();
                FillWorldRect(image, L, p.x - half, p.x + half, p.z - half, p.z + half, colour, opacity);
            }
    }
}

void DrawLine(Image& image, const PictureLayout& L, int x0, int y0, int x1, int y1, Rgb c) {
    // Bresenham; clipped per pixel to the map (lines are short: links between nodes).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The step limit bounds the work, since an endpoint may be up to a million pixels away. The
    // loop normally ends on reaching the endpoint.
    for (int guard = 0; guard < 20000; ++guard) {
        if (x0 >= 0 && y0 >= 0 && x0 < L.mapWidth && y0 < L.mapHeight) image.At(x0, y0) = c;
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the error as it was before this step, which allows a diagonal move. From
        // (0, 0) to (3, 1) the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

/// A square marker of side 2 * r + 1 pixels with a black rim, clipped to the map.
void DrawMarker(Image& image, const PictureLayout& L, int x, int y, int r, Rgb c) {
    auto fill = [&](int x0, int y0, int x1, int y1, Rgb colour) {
        image.FillRect(std::max(x0, 0), std::max(y0, 0), std::min(x1, L.mapWidth), std::min(y1, L.mapHeight), colour);
    };
    // The rim is a larger black square painted first and then covered: for r = 2, a coloured
    // square of 5 pixels sits on a black one of 7.
    fill(x - r - 1, y - r - 1, x + r + 2, y + r + 2, {0, 0, 0});
    fill(x - r, y - r, x + r + 1, y + r + 1, c);
}

Rgb NodeColour(const fire::FireNode& node) {
    if (node.isExtinguished()) return colours::kNodeBurnt;
    if (node.isAlight()) return node.fuel() < node.extinguishThreshold() ? colours::kNodeLow : colours::kNodeBurning;
    return colours::kNodeCold;
}

void DrawChains(Image& image, const PictureLayout& L, const FireObjects& fire) {
    // Half a world unit, kept between 1 and 6 pixels so that nodes stay visible on small maps and
    // modest on large ones. At 8 pixels a unit r is 4 and a marker is 9 pixels wide inside its
    // rim.
    const int r = std::clamp(int(L.pixelsPerUnit * 0.5), 1, 6);
    // Links of all chains are drawn before any marker, so no line crosses a node's colour, even
    // that of another chain. Handles that no longer resolve to an object are skipped.
    for (const fire::FireNodeChain* chain : fire.chains)
        for (const engine::Handle<fire::FireNode>& h : chain->fireNodes())
            if (const fire::FireNode* node = h.Get()) {
                const engine::Vec3 p = node->GetObject().Position();
                for (const engine::Handle<engine::Object>& link : node->links())
                    if (const engine::Object* o = link.Get()) {
                        const engine::Vec3 q = o->Position();
                        DrawLine(image, L, L.PixelX(p.x), L.PixelY(p.z), L.PixelX(q.x), L.PixelY(q.z), colours::kChainLink);
                    }
            }
    for (const fire::FireNodeChain* chain : fire.chains)
        for (const engine::Handle<fire::FireNode>& h : chain->fireNodes())
            if (const fire::FireNode* node = h.Get()) {
                const engine::Vec3 p = node->GetObject().Position();
                DrawMarker(image, L, L.PixelX(p.x), L.PixelY(p.z), r, NodeColour(*node));
            }
}

void DrawIgniters(Image& image, const PictureLayout& L, const FireObjects& fire) {
    const int r = std::clamp(int(L.pixelsPerUnit * 0.75), 2, 8);
    auto fill = [&](int x0, int y0, int x1, int y1, Rgb colour) {
        image.FillRect(std::max(x0, 0), std::max(y0, 0), std::min(x1, L.mapWidth), std::min(y1, L.mapHeight), colour);
    };
    for (const fire::FireIgniter* igniter : fire.igniters) {
        const engine::Vec3 p = igniter->GetObject().Position();
        const int x = L.PixelX(p.x), y = L.PixelY(p.z);
        const Rgb c = igniter->fireIgnited() ? colours::kIgniterSpent : colours::kIgniter;
        // Both black bars go down before the coloured ones. Drawn arm by arm, the rim of the
        // second would cut through the colour of the first.
        fill(x - r - 1, y - 1, x + r + 2, y + 2, {0, 0, 0});
        fill(x - 1, y - r - 1, x + 2, y + r + 2, {0, 0, 0});
        fill(x - r, y, x + r + 1, y + 1, c);
        fill(x, y - r, x + 1, y + r + 1, c);
    }
}

struct LegendEntry {
    Rgb colour;
    std::string label;
};

// With a null image it only advances y, as DrawMapKey does. The result is the row where the key
// may start, counted from the top of the picture, not the height of the legend alone.
int DrawLegend(Image* image, const PictureLayout& L, const engine::World& world, const std::vector<LegendEntry>& entries) {
    int y = 10;
    const int x = L.legendX + 10;
    const engine::Time& time = world.GetTime();
    const std::string lines[] = {"t = " + FormatDecimal(time.time, 2) + " s", "frame " + std::to_string(time.frameCount)};
    for (const std::string& line : lines) {
        if (image) DrawText(*image, x, y, line, colours::kLegendText, 2);
        y += kTextLineHeight * 2 + 4;
    }
    y += 6;
    for (const LegendEntry& e : entries) {
        if (image) {
            image->FillRect(x, y, x + kSwatch, y + kSwatch, {0, 0, 0});
            image->FillRect(x + 1, y + 1, x + kSwatch - 1, y + kSwatch - 1, e.colour);
            DrawText(*image, x + kSwatch + 8, y + 3, e.label, colours::kLegendText);
        }
        y += kLegendLine;
    }
    return y + 6;
}

// The fire and grass entries are listed whether or not the map shows them, and the layers follow
// in index order. Passing null gives just the fixed part, which PictureKeyColours relies on.
std::vector<LegendEntry> LegendEntries(const GroundMaps* g) {
    std::vector<LegendEntry> e = {{colours::kHeating, "cell heating"},
                                  {colours::kAlight, "cell alight"},
                                  {colours::kDying, "cell dying"},
                                  {colours::kExtinguished, "cell extinguished"},
                                  {colours::kNodeCold, "node cold"},
                                  {colours::kNodeBurning, "node burning"},
                                  {colours::kNodeLow, "node burning low"},
                                  {colours::kNodeBurnt, "node burnt out"},
                                  {colours::kIgniter, "igniter"},
                                  {colours::kIgniterSpent, "igniter (spent)"},
                                  {colours::kGrass, "grass"},
                                  {colours::kBurntGrass, "burnt grass"}};
    if (g && g->alpha)
        for (int l = 0; l < g->alpha->Size2(); ++l)
            e.push_back({g->LayerColour(l), g->LayerName(l)});
    return e;
}

std::vector<Rgb> LegendColours(const engine::TerrainLegend& legend) {
    std::vector<Rgb> out;
    // Clamping first keeps out-of-range colours from wrapping in the cast; 0.5 becomes 127.5 and
    // rounds to 128.
    auto channel = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    for (const engine::Color& c : legend.Colors()) out.push_back({channel(c.r), channel(c.g), channel(c.b)});
    return out;
}

/// The scene's layer names and colours, when its TerrainLegend describes the alpha map's layers.
void ApplyTerrainLegend(const engine::World& world, GroundMaps& maps) {
    const engine::TerrainLegend* legend = engine::TerrainLegend::Find(world);
    if (!legend || !maps.alpha) return;
    const size_t layers = size_t(maps.alpha->Size2());
    maps.names = legend->Names();
    // Surplus names are dropped, and missing ones fall back to numbers in LayerName. Colours are
    // stricter: with 4 layers and 3 colours none are used, so scene colours and the fixed palette
    // are not mixed.
    if (maps.names.size() > layers) maps.names.resize(layers);
    if (legend->Colors().size() == layers) maps.colours = LegendColours(*legend);
}

}  // namespace

std::vector<Rgb> PictureKeyColours() {
    std::vector<Rgb> out;
    for (const LegendEntry& e : LegendEntries(nullptr)) out.push_back(e.colour);
    // The count must match the length of the palette in colours::Layer, or colours would be left
    // out or repeated.
    for (int l = 0; l < 8; ++l) out.push_back(colours::Layer(l, false));
    out.push_back(colours::Layer(0, true));
    out.push_back(colours::kLegendBack);
    out.push_back(colours::kLegendText);
    out.push_back(colours::kNoTerrain);
    out.push_back({0, 0, 0});
    return out;
}

std::vector<Rgb> PictureKeyColours(const engine::World& world) {
    std::vector<Rgb> out = PictureKeyColours();
    // A scene colour that equals one already listed is not added again. The colours are added
    // without comparing their number with the alpha map's layers.
    if (const engine::TerrainLegend* legend = engine::TerrainLegend::Find(world))
        for (const Rgb& c : LegendColours(*legend))
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return out;
}

Image RenderPicture(const engine::World& world, const PictureOptions& options, PictureLayout* layoutOut) {
    fire::FireManager* manager = FindFireManager(world);
    // The terrain the fire runs on takes precedence, because a world may hold several; otherwise
    // whichever one the world finds is shown.
    const engine::Terrain* terrain = manager && manager->terrain() ? manager->terrain()
                                                                   : world.FindObjectOfType<engine::Terrain>();
    PictureLayout L;
    const int side = std::clamp(options.mapSide, 16, 4096);
    engine::Vec3 size(64, 0, 64);
    if (terrain) {
        size = terrain->Size();
        L.originX = terrain->Position().x;
        L.originZ = terrain->Position().z;
    }
    const double longer = std::max(std::fabs(double(size.x)), std::fabs(double(size.z)));
    // The longer side gets the requested pixels and the other keeps its proportion: a terrain of
    // 200 by 100 with a map side of 800 gives 4 pixels a unit and a map of 800 by 400. A zero or
    // infinite size falls back to 1.
    L.pixelsPerUnit = longer > 0 && std::isfinite(longer) ? double(side) / longer : 1.0;
    L.mapWidth = std::clamp(int(std::lround(std::fabs(double(size.x)) * L.pixelsPerUnit)), 1, 4096);
    L.mapHeight = std::clamp(int(std::lround(std::fabs(double(size.z)) * L.pixelsPerUnit)), 1, 4096);
    L.legendX = L.mapWidth;

    GroundMaps maps;
    if (terrain) maps = ChooseMaps(*terrain, manager && manager->terrain() == terrain ? manager : nullptr);
    // Must follow ChooseMaps, because the legend is checked against the layer count of the alpha
    // map chosen there.
    if (terrain) ApplyTerrainLegend(world, maps);
    const std::vector<LegendEntry> entries = LegendEntries(terrain ? &maps : nullptr);
    const MapKey key = MakeMapKey(FindGeoFrame(world), L.originX, L.originZ, L.pixelsPerUnit, L.mapWidth, L.mapHeight);
    // Measures the panel first, since the image's height must be known before it is created.
    // keyTop is used again for the real drawing, so both passes need the same entries and key.
    const int keyTop = DrawLegend(nullptr, L, world, entries);
    const int legendHeight = keyTop + DrawMapKey(nullptr, L.legendX + 10, keyTop, key, {}, {}) + 6;
    // A low map beside a long legend gets a taller image; the area below the map keeps the panel's
    // colour.
    Image image(L.mapWidth + kLegendWidth, std::max(L.mapHeight, legendHeight), colours::kLegendBack);
    if (terrain) DrawTerrain(image, L, *terrain, maps);
    else image.FillRect(0, 0, L.mapWidth, L.mapHeight, colours::kNoTerrain);

    const FireObjects fire = CollectFireObjects(world);
    // Without a manager there is no cell size to ask for, so cells are drawn one world unit wide.
    DrawCells(image, L, fire, manager ? manager->cellSize() : 1.f);
    DrawChains(image, L, fire);
    DrawIgniters(image, L, fire);
    DrawLegend(&image, L, world, entries);
    DrawMapKey(&image, L.legendX + 10, keyTop, key, colours::kLegendText, colours::kLegendBack);
    // Handing out the layout lets a caller find the pixel of a world position with the same PixelX
    // and PixelY used here.
    if (layoutOut) *layoutOut = L;
    return image;
}

}  // namespace analysis
