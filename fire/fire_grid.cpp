/*
 * Turns a patch of terrain into a grid of fire cells, lights the middle cell and spreads the fire
 * outwards frame by frame. Start copies the manager's settings, refuses ground that cannot burn,
 * and builds the cells either at once or one column a frame; Update does nothing until that build
 * has finished. Cells report changes of their fire process by number, and each pass first merges
 * those reports into the index of burning cells, then steps only the indexed cells and heats their
 * four neighbours. Wind, slope and time of day scale the heat passed on. When a pass ends with an
 * empty index, the grid schedules its own destruction.
 */
#include "fire/fire_grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/fields.h"
#include "fire/fire_grass_remover.h"

namespace engine {

// Cells are held as component handles but stored as references to their scene objects, so loading
// looks up the component on each object and dumping goes back from component to object.
template <>
struct FieldCodec<fire::CellObjects> {
    static bool Load(const Value& v, fire::CellObjects& out, LoadContext& ctx) {
        Grid2<Handle<Object>> objects;
        // The target is assigned only after the whole grid has been resolved, so a failure on the
        // way leaves it as it was.
        if (!FieldCodec<Grid2<Handle<Object>>>::Load(v, objects, ctx)) return false;
        Grid2<Handle<fire::FireCell>> cells(objects.Size0(), objects.Size1());
        // Empty places stay empty handles and are no error; only an object that lacks the
        // component fails the load.
        for (int c = 0; c < objects.Size0(); ++c)
            for (int r = 0; r < objects.Size1(); ++r)
                if (Object* o = objects(c, r).Get()) {
                    fire::FireCell* cell = o->GetComponent<fire::FireCell>();
                    if (!cell) {
                        // Both scopes must be open when Fail runs, so that the reported path
                        // carries the column and the row of the bad entry.
                        PathScope s(ctx, size_t(c));
                        PathScope t(ctx, size_t(r));
                        return ctx.Fail("the object has no FireCell");
                    }
                    cells.At(c, r) = cell;
                }
        out.cells = std::move(cells);
        return true;
    }
    static void Dump(const fire::CellObjects& g, JsonWriter& w) {
        w.BeginArray();
        for (int c = 0; c < g.cells.Size0(); ++c) {
            w.BeginArray();
            for (int r = 0; r < g.cells.Size1(); ++r) {
                fire::FireCell* cell = g.cells(c, r).Get();
                // An empty or vanished cell is written as a null reference, which keeps the row's
                // length and the positions of the entries after it.
                DumpObjectRef(cell ? &cell->GetObject() : nullptr, w);
            }
            w.EndArray();
        }
        w.EndArray();
    }
    static void Remap(fire::CellObjects& g, const RemapTable& t) { FieldCodec<Grid2<Handle<fire::FireCell>>>::Remap(g.cells, t); }
};

// The index loads and dumps as the map it stands for: [[key, [column, row]], ...].
template <>
struct FieldCodec<fire::AlightIndex> {
    using Map = std::map<int32_t, Vec2>;
    static bool Load(const Value& v, fire::AlightIndex& out, LoadContext& ctx) {
        Map m;
        if (!FieldCodec<Map>::Load(v, m, ctx)) return false;
        out.Assign(m);
        return true;
    }
    static void Dump(const fire::AlightIndex& index, JsonWriter& w) { FieldCodec<Map>::Dump(index.AsMap(), w); }
    // Keys and coordinates are plain numbers inside the grid, not object references, so there is
    // nothing to translate.
    static void Remap(fire::AlightIndex&, const RemapTable&) {}
};

}  // namespace engine

namespace fire {

using engine::Vec2;
using engine::Vec3;

// Only scene data is listed. Handles such as the remover and the cell template, the reported
// changes and the pass table are left out, so they start empty after a load and must be found or
// worked out again.
void FireGrid::Fields(engine::FieldVisitor& v) {
    v("m_firePrefab", m_firePrefab);
    v("m_fireManager", m_fireManager);
    v("m_windZone", m_windZone);
    v("m_terrain", m_terrain);
    v("m_cells", m_cells);
    v("m_alightCellIndex", m_alightCellIndex);
    v("m_origin", m_origin);
    v("m_terrianName", m_terrianName);
    v("m_airTemperature", m_airTemperature);
    v("m_cellSize", m_cellSize);
    v("m_widthCells", m_widthCells);
    v("m_heightCells", m_heightCells);
    v("m_allocatedListSize", m_allocatedListSize);
    v("m_DToAWidth", m_DToAWidth);
    v("m_DToAHeight", m_DToAHeight);
    v("m_propagationDirectionNorth", m_propagationDirectionNorth);
    v("m_propagationDirectionEast", m_propagationDirectionEast);
    v("m_propagationDirectionSouth", m_propagationDirectionSouth);
    v("m_propagationDirectionWest", m_propagationDirectionWest);
    v("m_bias", m_bias);
    v("m_windBias", m_windBias);
    v("m_hillBias", m_hillBias);
    v("m_maxHillDistance", m_maxHillDistance);
    v("m_visualThreshold", m_visualThreshold);
    v("m_combustionRateValue", m_combustionRateValue);
    v("m_day", m_day);
    v("m_width", m_width);
    v("m_height", m_height);
    v("m_fireCellsLit", m_fireCellsLit);
    v("m_fastSim", m_fastSim);
    v("m_centerCellIgnited", m_centerCellIgnited);
    v("m_useIgniter", m_useIgniter);
    v("m_gridCreated", m_gridCreated);
    v("m_gridSlowBuild", m_gridSlowBuild);
}

// Whole detail texels per alpha texel, rounded towards zero: 1000 over 512 gives 1, and 300 over
// 512 gives 0. Callers must test for 0 before dividing by the result.
static int32_t Ratio(int32_t a, int32_t b) { return b != 0 ? a / b : 0; }

// The steps depend on their order: the location test needs the manager and the two ratios, and the
// build needs the copied settings, the terrain and the final size.
void FireGrid::Start() {
    engine::World& world = GetWorld();
    engine::Log& log = GetLog();

    // 1. the fire manager
    FireManager* manager = nullptr;
    engine::TagLookup tagged = world.FindWithTag("Fire");
    if (!tagged.tagDefined) {
        manager = world.FindObjectOfType<FireManager>();
        log.Warning("No 'Fire' tag set, looking for Fire Manager.");
    } else if (tagged.object) {
        // A tagged object without a FireManager leaves the pointer null, and the scene is not
        // searched in that case; the grid then gives up below.
        manager = tagged.object->GetComponent<FireManager>();
    } else {
        manager = world.FindObjectOfType<FireManager>();
        log.Warning("Fire Manager does not have the tag 'Fire'.");
    }
    if (!manager) {
        log.Warning("No FireManager found in the scene!");
        return;
    }
    m_fireManager = manager;

    // 2-3
    m_DToAWidth = Ratio(manager->terrainWidth(), manager->alphaWidth());
    m_DToAHeight = Ratio(manager->terrainHeight(), manager->alphaHeight());
    m_propagationDirectionNorth = Vec3(0, 0, 1);
    m_propagationDirectionEast = Vec3(1, 0, 0);
    m_propagationDirectionSouth = Vec3(0, 0, -1);
    m_propagationDirectionWest = Vec3(-1, 0, 0);

    // 4
    if (!ValidIgnitionLocation()) {
        // This happens before the grid is counted as active, so m_registered is still false and
        // OnDestroy takes nothing off the manager's count.
        world.Destroy(&GetObject());
        return;
    }

    // 5
    m_windZone = manager->windzone();
    m_airTemperature = manager->airTemperature();
    m_cellSize = manager->cellSize();
    m_bias = manager->propagationBias();
    m_windBias = manager->propagationWindBias();
    m_hillBias = manager->propagationHillBias();
    m_maxHillDistance = manager->maxHillPropagationDistance();
    m_day = manager->daytime();
    m_visualThreshold = manager->visualExtinguishThreshold();
    m_combustionRateValue = manager->combustionRate();
    m_allocatedListSize = manager->preAllocatedFireIndexSize();
    m_terrianName = manager->terrain() ? manager->terrain()->ObjectName() : std::string();
    m_fastSim = !manager->detailedSimulation();
    m_gridSlowBuild = manager->staggeredGridConstruction();

    // 6
    manager->AddActiveFireGrid();
    // Remembers that this grid was counted, so that OnDestroy undoes exactly the one registration
    // made here.
    m_registered = true;

    // 7. A grid placed without a grass remover gets one, so burnt cells still clear grass.
    FireGrassRemover* remover = GetComponentInParent<FireGrassRemover>();
    if (!remover) {
        log.Info("FireGrid on " + GetObject().Path() + " has no FireGrassRemover; adding one.");
        remover = GetObject().AddComponent<FireGrassRemover>();
    }
    // Kept as a handle, so a remover destroyed later reads as null and Remover() can look for
    // another.
    m_remover = remover;
    if (remover) remover->radius(m_cellSize);

    // 8
    engine::Terrain* terrain = m_useIgniter ? manager->terrain() : GetComponentInParent<engine::Terrain>();
    m_terrain = terrain;
    if (!terrain) {
        log.Error("Not a child of a Terrain object!");
        return;
    }

    // 9-11
    const Vec3 size = terrain->Size();
    m_origin = terrain->Position();
    // Converting a float beyond int32_t's range is undefined, so huge, infinite or NaN sizes
    // become 2e9 before the casts. A size of 30.5 then cuts a request for 45 down to 30.
    const float sz = std::fabs(size.z) < 2.0e9f ? size.z : 2.0e9f;
    const float sx = std::fabs(size.x) < 2.0e9f ? size.x : 2.0e9f;
    if (m_widthCells > int32_t(sz)) m_widthCells = int32_t(sz);
    if (m_heightCells > int32_t(sx)) m_heightCells = int32_t(sx);
    m_width = m_widthCells > 0 ? m_widthCells : 0;
    m_height = m_heightCells > 0 ? m_heightCells : 0;
    // An oversized grid is set to zero cells rather than abandoned: the build still runs and sets
    // m_gridCreated, so Update finds nothing lit and ends the grid through the usual path.
    if (!WithinCellBudget()) {
        m_width = 0;
        m_height = 0;
    } else if (m_width == 0 || m_height == 0)
        log.Warning("FireGrid on " + GetObject().Path() + " has " + std::to_string(m_width) + " columns and " +
                    std::to_string(m_height) + " rows; it has nothing to burn and ends itself.");

    // 12
    if (m_gridSlowBuild) StartRoutine(BuildGridStaged());
    else BuildGrid();
}

// Checked before the build allocates anything: the cell array, the cells and their slots.
bool FireGrid::WithinCellBudget() {
    // Multiplied in 64 bits because 65536 by 65536 would not fit in 32 and could slip under the
    // limit.
    const int64_t cells = int64_t(m_width) * int64_t(m_height);
    if (cells <= kMaxCells) return true;
    std::string text = "FireGrid on ";
    text += GetObject().Path();
    text += " has ";
    text += std::to_string(m_width);
    text += " columns and ";
    text += std::to_string(m_height);
    text += " rows, ";
    text += std::to_string(cells);
    text += " cells, more than the budget of ";
    text += std::to_string(kMaxCells);
    text += " cells a grid; it builds nothing and ends itself.";
    GetLog().Error(text);
    return false;
}

// Prepares what the cells share, and must run once before any SetupCellAt: empty lists, the
// offsets, the cell array, the template and the common part of the record.
void FireGrid::BeginBuild() {
    // The preallocated size is scene data: never more than the grid has cells.
    const size_t capacity = std::min(size_t(m_allocatedListSize > 0 ? m_allocatedListSize : 0),
                                     size_t(m_width > 0 ? m_width : 0) * size_t(m_height > 0 ? m_height : 0));
    m_alightCellIndex.clear();
    m_alightCellIndex.reserve(capacity);
    m_changedCells.clear();
    m_changedCells.reserve(capacity);
    // The offset puts column int(width / 2) exactly on the grid's position, the column Update
    // lights. With cell size 2, width 45 gives 44, and column 22 lands at -44 + 44 = 0; width 4
    // gives 4, and column 2 lands at -4 + 4 = 0.
    m_offX = (m_width % 2 == 0) ? float(m_width) * 0.5f * m_cellSize : float(m_width - 1) * 0.5f * m_cellSize;
    m_offZ = (m_height % 2 == 0) ? float(m_height) * 0.5f * m_cellSize : float(m_height - 1) * 0.5f * m_cellSize;
    m_cells.cells.Resize(m_width, m_height);
    engine::World& world = GetWorld();
    engine::Object* tmpl = world.CreateObject("New Game Object");
    FireCell* cell = tmpl->AddComponent<FireCell>();
    // The template is no cell of the grid, so it gets the number -1; UpdateIndex skips negative
    // numbers should it ever report a change.
    if (cell) cell->SetOwner(this, -1);
    m_cellTemplate = tmpl;
    // Reset first so that nothing of an earlier build remains. Speed, hit points, fuel and
    // moisture differ from cell to cell and are filled in by SetupCellAt.
    m_record = CellData{};
    m_record.airTemperature = m_airTemperature;
    m_record.threshold = m_visualThreshold;
    m_record.combustionValue = m_combustionRateValue;
    m_record.cellSize = m_cellSize;
}

// Clones the template at one place and gives the clone its number, shared values and fuel. It
// needs BeginBuild's results and leaves the place empty if the template, terrain or manager has
// gone, which can happen between the frames of a staged build.
void FireGrid::SetupCellAt(int c, int r) {
    engine::Object* tmpl = m_cellTemplate.Get();
    engine::Terrain* terrain = m_terrain.Get();
    FireManager* manager = m_fireManager.Get();
    if (!tmpl || !terrain || !manager) return;
    const Vec3 p = GetObject().Position();
    const float x = p.x - m_offX + m_cellSize * float(c);
    const float z = p.z - m_offZ + m_cellSize * float(r);
    const float h = terrain->SampleHeight(Vec3(x, 0, z));
    // The cell follows the ground under its own centre, raised by a hair; these heights are what
    // PropagatingOnSlope later compares.
    const Vec3 cellPos(x, h + 0.001f, z);
    engine::Object* clone = GetWorld().Instantiate(*tmpl, cellPos, engine::Quat::Identity(), &GetObject());
    if (!clone) return;  // refused by the world's budget of objects alive
    // Numbers run down each column, and UpdateIndex reverses the formula. With 45 rows, column 2
    // and row 3 give 93, and 93 / 45 = 2 with remainder 3. Changing one side alone would send
    // reports to the wrong cell.
    const int32_t number = c * m_height + r;
    clone->SetName("FireCell " + std::to_string(number));
    FireCell* cell = clone->GetComponent<FireCell>();
    m_cells.cells.At(c, r) = cell;
    if (!cell) return;
    // The cells share one copy of their common values; Set copies it only if they changed.
    m_cellCommon.SetGrid(this);
    m_cellCommon.Set(m_firePrefab.Get(), manager->cellFireSpawnPositions());
    cell->ShareCommon(m_cellCommon);
    cell->SetOwner(this, number);
    // Truncation towards zero of coordinates far beyond any map stays in range.
    auto trunc = [](float f) { return f > -2.0e9f && f < 2.0e9f ? int32_t(f) : (f > 0 ? INT32_MAX : INT32_MIN); };
    // Must come before SetupCell, because it writes this cell's hit points, fuel and moisture into
    // the reused record. NaN truncates to INT32_MIN, which the lookup rejects as off the map.
    m_record.propagationSpeed = GetValuesFromFuelType(trunc(x), trunc(z), m_record.HP, m_record.fuel, m_record.moisture);
    cell->SetupCell(false, m_firePrefab.Get(), m_record, m_terrianName, manager->cellFireSpawnPositions());
    // With a positive bias, cells start with less fire temperature the further they lie from the
    // grid's position: at distance 10 and bias 5 the cell starts 2 lower. It follows SetupCell so
    // that it adjusts the value set up there.
    const float d = engine::Distance(cell->position(), p);
    cell->fireTemperature(cell->fireTemperature() - d / m_bias);
}

// The flag is set last because it is what lets Update run; a half-built grid therefore never
// burns.
void FireGrid::FinishBuild() {
    if (engine::Object* tmpl = m_cellTemplate.Get()) GetWorld().DestroyImmediate(tmpl);
    m_cellTemplate.Reset();
    m_gridCreated = true;
}

void FireGrid::BuildGrid() {
    BeginBuild();
    // Announces the whole grid's clones in one go; the staged build does the same for one column
    // at a time.
    if (engine::Object* tmpl = m_cellTemplate.Get())
        GetWorld().ReserveClones(*tmpl, size_t(m_width) * size_t(m_height), &GetObject());
    for (int c = 0; c < m_width; ++c)
        for (int r = 0; r < m_height; ++r) SetupCellAt(c, r);
    FinishBuild();
}

// Spreads the same work over frames. With 3 columns, the first call only prepares, the next three
// resumptions build a column each, and the fourth finishes; with no columns the first resumption
// finishes.
engine::Routine FireGrid::BuildGridStaged() {
    BeginBuild();
    co_await engine::WaitForFrame{};
    for (int k = 0;; ++k) {
        if (k < m_width) {
            // The template is fetched through its handle for every column, since other code runs
            // between frames and may have destroyed it.
            if (engine::Object* tmpl = m_cellTemplate.Get()) GetWorld().ReserveClones(*tmpl, size_t(m_height), &GetObject());
            for (int r = 0; r < m_height; ++r) SetupCellAt(k, r);
            co_await engine::WaitForFrame{};
        } else {
            FinishBuild();
            co_return;
        }
    }
}

Vec3 FireGrid::GetWorldPosition(Vec2 gridPosition) const { return Vec3(gridPosition.x, m_origin.y, gridPosition.y); }

Vec2 FireGrid::GetGridPosition(Vec3 worldPosition) const {
    return Vec2(worldPosition.z / m_cellSize, worldPosition.x / m_cellSize);
}

// Undoes what Start and the build left outside the grid's own object: the count in the manager and
// a template still waiting for its last column. After FinishBuild the template handle is empty, so
// that part does nothing.
void FireGrid::OnDestroy() {
    if (m_registered)
        if (FireManager* m = m_fireManager.Get()) m->RemoveActiveFireGrid();
    m_registered = false;
    // A staged build cut short leaves its cell template at the scene root; take it along.
    if (engine::Object* tmpl = m_cellTemplate.Get()) GetWorld().DestroyImmediate(tmpl);
}

FireCell* FireGrid::CellAt(int column, int row) const {
    // Checks the array's real size rather than m_width and m_height, which loaded data may make
    // differ. Null therefore means off the grid, never created, or destroyed since.
    if (!m_cells.cells.InRange(column, row)) return nullptr;
    return m_cells.cells(column, row).Get();
}

// Has to be called before Start, which derives the final width and height from these requests once
// and then builds from this position and prefab.
void FireGrid::IgniterUpdate(engine::Object* firePrefab, Vec3 position, int32_t gridWidth, int32_t gridHeight) {
    GetObject().SetPosition(position);
    m_firePrefab = firePrefab;
    m_widthCells = gridWidth;
    m_heightCells = gridHeight;
}

// ---------------------------------------------------------------------------------------------
// Fuel lookup and location test

float FireGrid::GetValuesFromFuelType(int32_t x, int32_t y, float& hp, float& fuel, float& mositure) {
    // Cleared before any early return, so that a missing manager or a place off the alpha map
    // yields zeros in all outputs instead of the previous cell's values.
    hp = 0;
    fuel = 0;
    mositure = 0;
    float speedSum = 0;
    int count = 0;
    FireManager* manager = m_fireManager.Get();
    if (!manager) return 0;
    const int alphaWidth = manager->alphaWidth();
    const int alphaHeight = manager->alphaHeight();
    if (x < 0 || x >= alphaWidth || y < 0 || y >= alphaHeight) return 0;
    const AlphaMap& alpha = manager->terrainAlpha();
    const auto& textures = manager->terrainTextures();
    const float groundMoisture = manager->groundMoisture();
    engine::Random& random = GetRandom();
    const float d = manager->terrainDetailSize();
    // The detail size is a scene value: its products may lie beyond int's range, or be NaN.
    const int i0 = engine::TruncateToInt(float(x) * d - 1), i1 = engine::TruncateToInt(float(x) * d + 1);
    // The window is half-open: x = 10 with detail size 2 visits 19 and 20, not 21, so usually two
    // texels each way and four rounds in all.
    const int k0 = engine::TruncateToInt(float(y) * d - 1), k1 = engine::TruncateToInt(float(y) * d + 1);
    // A layer without a fuel record takes no part.
    const int layers = std::min(alpha.Size2(), int(textures.size()));
    // The cell's own weights are the same on every round of the loops below: read them once
    // (the grid build calls this for every cell).
    constexpr int kCachedLayers = 16;
    // More layers than the buffer holds are not an error; the weights are then read from the map
    // on every round.
    float ownWeights[kCachedLayers];
    const bool cached = layers <= kCachedLayers;
    if (cached)
        for (int l = 0; l < layers; ++l) ownWeights[l] = alpha.InRange(x, y, l) ? alpha(x, y, l) : 0.f;
    // Both helpers turn a detail texel into an alpha texel and clamp it onto the map: with ratio
    // 2, texel 19 falls in row 9. A ratio of 0 selects row 0 instead of dividing by it.
    auto rowOf = [&](int k) { return std::clamp(m_DToAWidth != 0 ? k / m_DToAWidth : 0, 0, alphaWidth - 1); };
    auto columnOf = [&](int i) { return std::clamp(m_DToAHeight != 0 ? i / m_DToAHeight : 0, 0, alphaHeight - 1); };
    // The build asks for the cells of a column one row after the other: the weights of the
    // next cell's new alpha row are fetched while this cell is worked out. (A hint only.)
    if (layers > 0) {
        // This is the last k of the next cell's window. The subtraction is done in 64 bits because
        // taking 1 from INT32_MIN would overflow an int.
        const int next = rowOf(int(std::max<int64_t>(int64_t(engine::TruncateToInt(float(y + 1) * d + 1)) - 1, INT32_MIN)));
        for (const int b : {columnOf(i0), columnOf(i1 - 1)})
            if (alpha.InRange(next, b, 0)) __builtin_prefetch(&alpha(next, b, 0));
    }
    for (int i = i0; i < i1; ++i) {
        for (int k = k0; k < k1; ++k) {
            const int a = rowOf(k);
            const int b = columnOf(i);
            for (int l = 0; l < layers; ++l) {
                const FireTerrainTexture& t = textures[size_t(l)];
                const float w = alpha.InRange(a, b, l) ? alpha(a, b, l) : 0.f;
                // A texel fully covered by a layer that cannot burn wipes what was gathered so
                // far, but later layers and texels may fill it again, so the order of the loops
                // shapes the result.
                if (w >= 1 && !t.m_flammable) {
                    hp = 0;
                    fuel = 0;
                    mositure = 0;
                    speedSum = 0;
                    continue;
                }
                const float own = cached ? ownWeights[l] : (alpha.InRange(x, y, l) ? alpha(x, y, l) : 0.f);
                // Only layers present at the cell's own texel contribute. Speeds add up for the
                // mean, while hit points, fuel and moisture are overwritten, so the last
                // contributing round decides them.
                if (own > 0) {
                    speedSum += t.propagationSpeed();
                    hp = t.CellHP(random);
                    fuel = t.CellFuel(random);
                    mositure = groundMoisture + t.CellMoisture();
                    ++count;
                }
            }
        }
    }
    return count != 0 ? speedSum / float(count) : speedSum;
}

// Tells whether the ground under the grid's position may be lit. Each layer of each texel in the
// window may change the answer, and the last one to do so decides; with no say from any layer the
// answer is no.
bool FireGrid::ValidIgnitionLocation() {
    FireManager* manager = m_fireManager.Get();
    if (!manager) return false;
    const Vec3 p = GetObject().Position();
    const float ds = manager->terrainDetailSize();
    const int alphaWidth = manager->alphaWidth();
    const int alphaHeight = manager->alphaHeight();
    // Order: upper z, lower z, upper x, lower x. Unlike in the fuel lookup, both ends are visited:
    // z = 50 with detail size 1 covers 49, 50 and 51.
    float b[4] = {p.z * ds + 1, p.z * ds - 1, p.x * ds + 1, p.x * ds - 1};
    for (float& v : b) {
        if (v < 0) v = 0;
        if (v >= float(alphaHeight) || v >= float(alphaWidth)) v = float(alphaHeight - 1);
    }
    const AlphaMap& alpha = manager->terrainAlpha();
    const auto& textures = manager->terrainTextures();
    const int layers = alpha.Size2();
    using engine::TruncateToInt;
    const int px = TruncateToInt(p.x), pz = TruncateToInt(p.z);
    bool result = false;
    for (int i = TruncateToInt(b[3]); i <= TruncateToInt(b[2]); ++i) {
        for (int j = TruncateToInt(b[1]); j <= TruncateToInt(b[0]); ++j) {
            for (int k = 0; k < layers; ++k) {
                if (k >= int(textures.size())) continue;  // no record, no say
                const int r = m_DToAWidth != 0 ? j / m_DToAWidth : 0;
                const int c = m_DToAHeight != 0 ? i / m_DToAHeight : 0;
                const float w = alpha.InRange(r, c, k) ? alpha(r, c, k) : 0.f;
                if (w >= 1 && !textures[size_t(k)].m_flammable) {
                    result = false;
                } else {
                    // The weight is read at the position's own texel, not at the window's, so
                    // neighbouring texels can only veto and never supply the fuel.
                    const float own = alpha.InRange(px, pz, k) ? alpha(px, pz, k) : 0.f;
                    if (own > 0) result = true;
                }
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Propagation


FireGrassRemover* FireGrid::Remover() {
    // The handle is not saved with the scene and its target may be destroyed, so an empty one
    // triggers a new search; the result can still be null.
    if (FireGrassRemover* r = m_remover.Get()) return r;
    FireGrassRemover* r = GetComponentInParent<FireGrassRemover>();
    m_remover = r;
    return r;
}

// Lights the centre once, runs one propagation pass, then checks whether anything still burns.
// Lighting must come before the pass, otherwise the first pass would count nothing lit and end the
// grid at once.
void FireGrid::Update() {
    if (!m_fireManager || !m_gridCreated) return;
    engine::TimedSection timed(GetWorld().Timings(), engine::FrameTimings::kFirePass);
    engine::OverlapBatch boxTests(GetWorld());  // the pass moves nothing between its cells' box tests
    if (!m_centerCellIgnited) {
        // For 45 by 45 cells this is column 22, row 22, the cell lying on the grid's position. An
        // ignition temperature of 0 lets the first heating take effect without a burning
        // neighbour.
        if (FireCell* centre = CellAt(int(float(m_width) * 0.5f), int(float(m_height) * 0.5f))) {
            centre->ignitionTemperature(0);
            centre->HeatsUp();
        }
        // Set even when there is no centre cell, so an empty grid does not retry and simply runs
        // out.
        m_centerCellIgnited = true;
    }
    if (engine::WindSource* wind = m_windZone.Get()) {
        Vec3 dir = wind->Rotation() * Vec3::Forward();
        // A vector too short to normalise becomes zero, and a zero wind counts as blowing with all
        // four directions, since each dot product is 0.
        dir = dir.Magnitude() > 1e-5f ? dir.Normalized() : Vec3::Zero();
        if (m_fastSim) FastPropagation(dir);
        else Propagation(dir);
    } else {
        Propagation();
    }
    // The count was refreshed at the end of the pass just run. The delay of 2.0 keeps the object
    // for a while after the last cell is done.
    if (m_fireCellsLit == 0) GetWorld().Destroy(&GetObject(), 2.0);
}

void FireGrid::UpdateIndex() {
    m_fireCellsLit = 0;
    // Only cells whose fire process changed since the last update can change the index; the
    // result equals visiting every cell column by column: a changed cell is in the index
    // exactly when its fire process is happening. The changes go in as one merge.
    std::sort(m_changedCells.begin(), m_changedCells.end());
    // A cell may report several times between passes. Without removing repeats its key could be
    // queued twice, because Contains does not see the additions until Apply runs.
    m_changedCells.erase(std::unique(m_changedCells.begin(), m_changedCells.end()), m_changedCells.end());
    m_indexAdd.clear();
    m_indexRemove.clear();
    for (int32_t key : m_changedCells) {
        // A height of zero would divide by zero below, and negative numbers belong to no place in
        // the grid.
        if (m_height <= 0 || key < 0) continue;
        const int c = key / m_height, r = key % m_height;
        FireCell* cell = CellAt(c, r);
        if (!cell) continue;
        const bool present = m_alightCellIndex.Contains(key);
        if (cell->fireProcessHappening() && !present) m_indexAdd.emplace_back(key, Vec2(float(c), float(r)));
        else if (present && !cell->fireProcessHappening()) m_indexRemove.push_back(key);
    }
    m_alightCellIndex.Apply(m_indexAdd, m_indexRemove);
    m_changedCells.clear();
}

void FireGrid::Propagation() { StepCells(kNoWind, Vec3::Zero()); }
void FireGrid::Propagation(Vec3 windDirection) { StepCells(kDetailed, windDirection); }
void FireGrid::FastPropagation(Vec3 windDirection) { StepCells(kFast, windDirection); }

// Works out once per pass the numbers that would otherwise be recomputed for each neighbour.
// Without wind the defaults are enough, and the fast mode needs only the directions and the head
// wind.
FireGrid::PassFactors FireGrid::Factors(int mode, Vec3 windDirection) const {
    PassFactors f;
    if (mode == kNoWind) return f;
    const Vec3 directions[4] = {m_propagationDirectionEast, m_propagationDirectionNorth, m_propagationDirectionWest,
                                m_propagationDirectionSouth};
    // The array order must match Direction, which indexes the result. Crosswinds count as with the
    // wind: a wind of (1, 0, 0) favours east, north and south, and only west is against it.
    for (int d = 0; d < 4; ++d) f.withWind[d] = engine::Dot(windDirection, directions[d].Normalized()) >= 0;
    f.headWind = ComputeHeadWind();
    if (mode == kFast) return f;
    const float U = ComputeUpSlopeBias();
    const float D = ComputeDownSlopeBias();
    const float hw = f.headWind;
    // [with the wind][slope]: level, target higher, target lower.
    f.has[1][0] = false;
    // Day favours uphill and night downhill when the biases are positive. With hill bias 3, bias 1
    // and head wind 2, U is 4 and D is 2, so by day going up gives 6 and down 4, and by night the
    // two swap.
    f.factor[1][1] = m_day ? std::fabs(U + hw) : std::fabs(D + hw);
    f.factor[1][2] = m_day ? std::fabs(D + hw) : std::fabs(U + hw);
    f.factor[0][0] = std::fabs(hw - m_bias);
    f.factor[0][1] = m_day ? std::fabs(U - ComputeHeadWindBias()) : std::fabs(D - hw);
    f.factor[0][2] = m_day ? std::fabs(U - hw) : std::fabs(D - hw);
    f.has[1][1] = f.has[1][2] = f.has[0][0] = f.has[0][1] = f.has[0][2] = true;
    return f;
}

// Rebuilds one table entry: the cell at the place and the slope towards each of its four
// neighbours. Fresh calls it when the entry's stamp is behind the table's generation.
PassCells::Cell* FireGrid::Refresh(int c, int r, PassCells::Cell& pc) {
    m_pass.Place(c, r, m_cells.cells(c, r).Get());
    pc.slopes = 0;
    if (FireCell* cell = m_pass.CellAt(c, r)) {
        const Vec3 from = cell->position();
        const int offsets[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};  // east, north, west, south
        for (int d = 0; d < 4; ++d) {
            const int nc = c + offsets[d][0], nr = r + offsets[d][1];
            if (!m_cells.cells.InRange(nc, nr)) continue;
            // Each slope takes two bits, stored plus one so that -1 to 2 becomes 0 to 3. A lower
            // neighbour to the west is 3 shifted by 4, which is 48. A missing neighbour leaves 0,
            // which reads back as -1, no spread.
            if (FireCell* n = m_cells.cells(nc, nr).Get())
                pc.slopes |= uint8_t((PropagatingOnSlope(from, n->position()) + 1) << (2 * d));
        }
    }
    pc.stamp = m_pass.Generation();
    return &pc;
}

void FireGrid::StepCells(int mode, Vec3 windDirection) {
    // Comes before the stepping, so that the pass sees the cells whose process began or ended
    // since the last one.
    UpdateIndex();
    const PassFactors factors = Factors(mode, windDirection);
    if (!m_pass.Sized(m_cells.cells.Size0(), m_cells.cells.Size1())) m_pass.Resize(m_cells.cells.Size0(), m_cells.cells.Size1());
    // The mode becomes a template argument, so the innermost code carries no test for it.
    if (mode == kNoWind) StepCells<kNoWind>(factors);
    else if (mode == kFast) StepCells<kFast>(factors);
    else StepCells<kDetailed>(factors);
    m_fireCellsLit = int32_t(m_alightCellIndex.size());
}

// Slopes and cells come from the pass's table, which is worked out again whenever anything may
// have moved or gone. Only a step's rarer parts can change the world (CellStep::rareCalls), so
// the table and the physics question are checked again only after one of them. The steps run on
// the values the table homes, next to their neighbours'.
template <int kMode>
void FireGrid::StepCells(const PassFactors& factors) {
    FireGrassRemover* remover = Remover();
    engine::World& world = GetWorld();
    CellStep step{GetTime().deltaTime, false};
    // One less than the current count, so the first sync always does its checks; if the count is
    // 0, the unsigned value wraps to the largest one, which is still different.
    uint32_t checked = step.rareCalls - 1;
    auto sync = [&] {
        if (step.rareCalls == checked) return;
        m_pass.Check(world, m_maxHillDistance);
        step.boxesFindNothing = engine::FindPhysics(world) == nullptr;  // a step may bring physics in
        checked = step.rareCalls;
    };
    // The cell stepped now: the table's cell at its place when the step began, asked for only
    // by a rarer part or once the table has moved on (the place's cell cannot change before the
    // place is worked out again, which only a new generation brings).
    FireCell* cell = nullptr;
    int c = 0, r = 0;
    uint32_t fetched = 0;  ///< step.rareCalls when the cell's slot was fetched
    auto stepped = [&]() -> FireCell* {
        if (!cell) cell = m_pass.CellAt(c, r);
        return cell;
    };
    // A neighbour inside the grid's width and height is inside the table when the table is at
    // least that large (it is the size of m_cells, which scene data may make differ).
    const bool gridInTable = m_width <= m_pass.Columns() && m_height <= m_pass.Rows();
    // Entries lie column after column, so a neighbour is found by adding to the index. With 10
    // rows, entry 23 has east at 33, north at 24, west at 13 and south at 22.
    const size_t rows = size_t(m_pass.Rows());
    auto spread = [&](PassCells::Cell& at, Direction d, int nc, int nr, size_t ni) __attribute__((always_inline)) {
        sync();
        PassCells::Cell* to = gridInTable ? Fresh(m_pass.AtIndex(ni), nc, nr) : Fresh(nc, nr);
        if (!to || !to->HasCell()) return;
        int32_t slope;
        if (step.rareCalls == fetched) {
            // Nothing that could change the world ran since the cell's slot was fetched: it is
            // of this generation and still the cell's.
            slope = int32_t(PassCells::SlopeOf(at, d)) - 1;
        } else {
            // Something rare has run in between, so the entry may be outdated. The table's slope
            // is used only if the place still holds the cell being stepped; otherwise it is
            // measured from the two positions.
            FireCell* from = stepped();
            const PassCells::Cell* now = Fresh(c, r);
            slope = now && m_pass.CellAt(c, r) == from ? int32_t(PassCells::SlopeOf(*now, d)) - 1
                                                       : PropagatingOnSlope(from->position(), m_pass.CellAt(nc, nr)->position());
        }
        if (slope == -1) return;
        FireCellState& t = m_pass.State(*to, nc, nr);
        if constexpr (kMode == kFast) {
            if (!factors.withWind[d]) {
                // Against the wind the factor applies on every step, so repeated heating compounds.
                t.fireTemperature = t.fireTemperature * factors.headWind;
                t.temperatureModified = true;
            }
        } else if constexpr (kMode == kDetailed) {
            const bool withWind = factors.withWind[d];
            // The flag lets the factor apply once while it stays set: the first neighbour to
            // spread here decides it, and later ones only heat. Level ground with the wind has no
            // factor and leaves the flag unset for another neighbour.
            if (!t.temperatureModified && factors.has[withWind][slope]) {
                t.fireTemperature = t.fireTemperature * factors.factor[withWind][slope];
                t.temperatureModified = true;
            }
        }
        // The cell itself is passed as a function and fetched only if a rarer part asks for it;
        // ordinary heating works on the state alone.
        FireCell::HeatsUp(t, [&]() -> FireCell& { return *m_pass.CellAt(nc, nr); }, step);
    };
    // The index does not change during this loop. Cells that start or end their process here only
    // add to m_changedCells, so they enter or leave the index at the next pass.
    for (const auto& [key, where] : m_alightCellIndex) {
        c = int(where.x);
        r = int(where.y);
        cell = nullptr;
        // The previous cell's step may have changed the world, so the table is checked before this
        // place's entry is read.
        sync();
        PassCells::Cell* pc = Fresh(c, r);
        if (!pc || !pc->HasCell()) continue;
        fetched = step.rareCalls;
        FireCellState& s = pc->Homed() ? pc->home : *stepped()->state();
        FireCell::GridUpdate(s, [&]() -> FireCell& { return *stepped(); }, remover, step);
        // An indexed cell may be in its fire process without being alight; it is updated but does
        // not spread. The flag is read after the update, so a change made there counts at once.
        if (!s.isAlight) continue;
        const size_t i = m_pass.Index(c, r);
        // Limits come from the grid's width and height, so edge cells skip the missing sides. The
        // order east, north, west, south also matters, as the first heating may fix a neighbour's
        // factor.
        if (c < m_width - 1) spread(*pc, kEast, c + 1, r, i + rows);
        if (r < m_height - 1) spread(*pc, kNorth, c, r + 1, i + 1);
        if (c > 0) spread(*pc, kWest, c - 1, r, i - rows);
        if (r > 0) spread(*pc, kSouth, c, r - 1, i - 1);
    }
}

// Returns 0 for level, 1 for a higher target, 2 for a lower one and -1 for no spread. With a
// maximum of 3, a target 2.5 away and 1 higher gives 1; one 5 away gives -1 if the heights differ
// by 4, but 0 if they differ by 1.
int32_t FireGrid::PropagatingOnSlope(Vec3 fireOrigin, Vec3 fireTarget) const {
    const float dist = engine::Distance(fireOrigin, fireTarget);
    const float dh = fireOrigin.y - fireTarget.y;
    if (dist <= m_maxHillDistance) {
        if (fireTarget.y > fireOrigin.y) return 1;
        if (fireTarget.y < fireOrigin.y) return 2;
        return 0;
    }
    return std::fabs(dh) >= m_maxHillDistance ? -1 : 0;
}

float FireGrid::ComputeHeadWind() const {
    engine::WindSource* w = m_windZone.Get();
    // Without a wind source the wind counts as 0, so the head wind is 0 whatever the bias.
    return (w ? w->WindMain() : 0.f) * m_windBias;
}

float FireGrid::ComputeHeadWindBias() const {
    engine::WindSource* w = m_windZone.Get();
    // Here the bias is added, not multiplied, and the result never drops below 1: wind 2 with bias
    // 0.5 gives 2.5, where the head wind is 1, and wind 0 gives 1 instead of 0.5.
    return engine::Clamp((w ? w->WindMain() : 0.f) + m_windBias, 1.f, FLT_MAX);
}

}  // namespace fire
