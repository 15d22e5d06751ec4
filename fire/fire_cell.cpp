/*
 * Takes a grid cell from its first heat to burnt out, and implements the compact storage for its
 * box, visuals and shared values. SetupCell supplies the numbers; the inline steps in the header
 * spend ignition temperature and fuel, and call in here for the rarer work. Update runs on the
 * frame tick beside those passes and marks a stalled cell, which the next GridUpdate puts out.
 * Changes of state are reported to the grid under the cell's number, so SetOwner must come before
 * heating if the grid is to hear of them.
 */
#include "fire/fire_cell.h"

#include "engine/core/fields.h"
#include "fire/fire_grass_remover.h"
#include "fire/fire_grid.h"
#include "fire/fire_visual_manager.h"

namespace engine {

// The visuals load and dump as an array of object references, one per entry.
template <>
struct FieldCodec<fire::CellVisuals> {
    using List = std::vector<Handle<Object>>;
    static bool Load(const Value& v, fire::CellVisuals& out, LoadContext& ctx) {
        List items;
        if (!FieldCodec<List>::Load(v, items, ctx)) return false;
        out.Assign(uint32_t(items.size()));
        // Null entries are skipped because At allocates the whole array, so a list of nulls keeps
        // its length without taking memory.
        for (uint32_t i = 0; i < items.size(); ++i)
            if (items[i].Id().table) out.At(i) = items[i];
        return true;
    }
    static void Dump(const fire::CellVisuals& a, JsonWriter& w) {
        w.BeginArray();
        for (uint32_t i = 0; i < a.size(); ++i) {
            if (a.Allocated()) FieldCodec<Handle<Object>>::Dump(a.Items()[i], w);
            else w.Null();
        }
        w.EndArray();
    }
    static void Remap(fire::CellVisuals& a, const RemapTable& t) {
        // At would allocate the entries, and without them there is no reference to remap.
        if (!a.Allocated()) return;
        for (uint32_t i = 0; i < a.size(); ++i) FieldCodec<Handle<Object>>::Remap(a.At(i), t);
    }
};

// A cell's box dumps as the box's own record, or null when the cell has none; scene data may
// give null or such a record.
template <>
struct FieldCodec<fire::CellFireBox> {
    static bool Load(const Value& v, fire::CellFireBox& out, LoadContext& ctx) {
        if (v.IsNull()) {
            out.Drop();
            return true;
        }
        auto box = std::make_unique<fire::FireBox>(nullptr);
        if (!FieldCodec<fire::FireBox>::Load(v, *box, ctx)) return false;
        out.Set(std::move(box));
        return true;
    }
    static void Dump(const fire::CellFireBox& b, JsonWriter& w) {
        if (!b.IsSet()) return w.Null();
        FieldCodec<fire::FireBox>::Dump(b.View(), w);
    }
    static void Remap(fire::CellFireBox& b, const RemapTable& t) {
        if (fire::FireBox* box = b.Peek()) FieldCodec<fire::FireBox>::Remap(*box, t);
    }
};

}  // namespace engine

namespace fire {

CellVisuals& CellVisuals::operator=(const CellVisuals& other) {
    if (this == &other) return *this;
    m_items.reset();
    m_count = other.m_count;
    if (other.m_items) {
        m_items = std::make_unique<engine::Handle<engine::Object>[]>(m_count);
        for (uint32_t i = 0; i < m_count; ++i) m_items[i] = other.m_items[i];
    }
    return *this;
}

engine::Handle<engine::Object>& CellVisuals::At(uint32_t i) {
    if (!m_items) m_items = std::make_unique<engine::Handle<engine::Object>[]>(m_count);
    return m_items[i];
}

CellFireBox& CellFireBox::operator=(const CellFireBox& other) {
    if (this == &other) return *this;
    // A made box is copied deeply, since each slot deletes its own; a described one shares the
    // name's address, which no slot owns. Drop clears m_state, so it has to run before the new
    // state is stored.
    FireBox* made = other.Peek() ? new FireBox(*other.Peek()) : nullptr;
    const std::string* name = other.Name();
    Drop();
    if (made) m_state = reinterpret_cast<uintptr_t>(made);
    else if (name) m_state = reinterpret_cast<uintptr_t>(name) | kDescribed;
    m_position = other.m_position;
    m_halfSize = other.m_halfSize;
    return *this;
}

void CellFireBox::Create(engine::Vec3 position, float halfSize, const std::string& terrainName) {
    Drop();
    m_state = reinterpret_cast<uintptr_t>(&terrainName) | kDescribed;
    m_position = position;
    m_halfSize = halfSize;
}

FireBox CellFireBox::View() const {
    if (FireBox* made = Peek()) return *made;
    FireBox box(nullptr);
    if (const std::string* name = Name()) {
        box.Init(m_position, *name);
        box.radius(engine::Vec3(m_halfSize, m_halfSize, m_halfSize));
    }
    return box;
}

FireBox* CellFireBox::Get(engine::World& world) {
    if (Name()) m_state = reinterpret_cast<uintptr_t>(new FireBox(View()));
    FireBox* box = Peek();
    if (box) box->SetWorld(&world);
    return box;
}

void CellFireBox::Drop() {
    delete Peek();
    m_state = 0;
}

void CellFireBox::Set(std::unique_ptr<FireBox> box) {
    Drop();
    m_state = reinterpret_cast<uintptr_t>(box.release());
}

void FireCell::Fields(engine::FieldVisitor& v) {
    FireCellState& s = *m_s;
    // The shared values go through copies, so that only a visit that changes one (a load, a
    // remap to a clone's own template) gives this cell values of its own.
    engine::Handle<engine::Object> prefab = m_common->firePrefab;
    v("m_firePrefab", prefab);
    if (prefab.Id() != m_common->firePrefab.Id()) m_common.Mutable().firePrefab = prefab;
    v("m_fires", m_fires);
    v("m_fireBox", m_fireBox);
    v("m_HP", m_HP);
    v("m_fuel", s.fuel);
    v("m_extinguishThreshold", s.extinguishThreshold);
    v("m_moisture", m_moisture);
    v("m_ignitionTemperature", s.ignitionTemperature);
    v("m_fireTemperature", s.fireTemperature);
    v("m_combustionConstant", s.combustionConstant);
    v("m_pIgnition", m_pIgnition);
    v("m_instantiatedInCell", s.instantiatedInCell);
    v("m_temperatureModified", s.temperatureModified);
    v("m_fireProcessHappening", s.fireProcessHappening);
    v("m_fireJustStarted", s.fireJustStarted);
    v("m_isAlight", s.isAlight);
    v("m_extinguish", s.extinguish);
    v("m_extingushed", s.extingushed);
    v("m_iginitionCounter", m_iginitionCounter);
    SpawnPositions positions = m_common->positions;
    v("m_firesPositions", positions);
    if (positions != m_common->positions) m_common.Mutable().positions = std::move(positions);
}

CellCommon::Block& CellCommon::Default() {
    static Block block;
    return block;
}

CellCommon::Values& CellCommon::Mutable() {
    // The default block is not counted, so its refs of 1 does not mean sole ownership and it needs
    // its own test. The values are copied before Release, which may delete the old block. With
    // three holders, the old count falls to 2 and the new block starts at 1.
    if (m_at == &Default() || m_at->refs.load(std::memory_order_acquire) != 1) {
        Block* own = new Block{m_at->values};
        Release();
        m_at = own;
    }
    return m_at->values;
}

void CellCommon::Set(engine::Object* firePrefab, const SpawnPositions& positions) {
    const engine::Handle<engine::Object> prefab(firePrefab);
    if (prefab.Id() == m_at->values.firePrefab.Id() && positions == m_at->values.positions) return;
    Values& v = Mutable();
    v.firePrefab = prefab;
    v.positions = positions;
}

void CellCommon::SetGrid(FireGrid* grid) {
    const engine::Handle<FireGrid> handle(grid);
    if (handle.Id() != m_at->values.grid.Id()) Mutable().grid = handle;
}

void FireCell::SetOwner(FireGrid* grid, int32_t number) {
    m_common.SetGrid(grid);
    m_cellNumber = number;
}

void FireCell::SetFireProcess(bool happening) {
    if (m_s->fireProcessHappening == happening) return;
    m_s->fireProcessHappening = happening;
    Wake();
    if (FireGrid* g = m_common->grid.Get()) g->OnCellProcessChanged(m_cellNumber);
}

void FireCell::SetupCell(bool alight, engine::Object* fire, CellData data, const std::string& terrainName,
                         const SpawnPositions& firesPositionsInCell) {
    FireCellState& s = *m_s;
    m_common.Set(fire, firesPositionsInCell);
    s.isAlight = alight;
    const size_t spawnCount = firesPositionsInCell ? firesPositionsInCell->size() : 0;
    // One empty handle per spawn position, which InstantiateFire relies on when it indexes both by
    // the same i. The old handles are gone, so the hint can go to false.
    m_fires.Assign(uint32_t(spawnCount));
    s.mayHaveVisuals = false;
    m_HP = data.HP;
    s.fuel = data.fuel;
    // The threshold is a share of the starting fuel: 60 fuel with 0.25 gives 15, so at a
    // combustion value of 1 the visuals are told to extinguish for about the last 15 seconds.
    s.extinguishThreshold = data.fuel * data.threshold;
    m_moisture = data.moisture;
    m_fireBox.Create(position(), data.cellSize * 0.5f, GetWorld().InternName(terrainName));
    s.mayHaveBox = false;
    s.combustionConstant = data.combustionValue;
    // With 50 HP, air at 20 and moisture 5, 35 has to be spent before ignition. At 60 fuel and a
    // propagation speed of 2, a fresh cell gets a fire temperature of 2 + 60 / 50 = 3.2 per second
    // and so ignites after about 11 seconds of heating.
    s.ignitionTemperature = (m_HP - data.airTemperature) + m_moisture;
    if (m_HP > 0)
        s.fireTemperature = s.fireTemperature + (data.propagationSpeed + s.fuel / m_HP);
    else
        s.fireTemperature = s.fireTemperature + data.propagationSpeed;
    Wake();
}

// The ignition temperature is worked out afresh, but the fire temperature is added to, so repeated
// calls accumulate.
void FireCell::SetInitialFireValues(float airTemp, float globalFirePropagationSpeed) {
    FireCellState& s = *m_s;
    s.ignitionTemperature = (m_HP - airTemp) + m_moisture;
    if (m_HP > 0)
        s.fireTemperature += (s.fuel / m_HP + globalFirePropagationSpeed);
    else
        s.fireTemperature += globalFirePropagationSpeed;
    Wake();
}

void FireCell::HeatsUp() { HeatsUp(CellStep{GetTime().deltaTime, false}); }

template <class Call>
void FireCell::ForEachVisual(Call&& call) {
    for (uint32_t i = 0; i < m_fires.size(); ++i)
        if (engine::Object* o = m_fires.Get(i))
            if (auto* vm = o->GetComponent<FireVisualManager>()) call(*vm);
}

// The visuals must exist before SetHeatState can reach them. instantiatedInCell is set even when
// no visual was made, so HeatsUp does not come here again and Delete can later act.
void FireCell::FirstHeat() {
    InstantiateFire(position(), m_common->firePrefab.Get());
    m_s->instantiatedInCell = true;
    SetFireProcess(true);
    ForEachVisual([](FireVisualManager& vm) { vm.SetHeatState(); });
}

void FireCell::Ignition() {
    if (m_s->fireJustStarted && !m_s->extingushed) Ignition(position(), m_common->firePrefab.Get());
}

// Neither argument is used; the visuals made by FirstHeat are switched over instead. The grid is
// told only when the cell was not yet alight, and before isAlight changes.
void FireCell::Ignition(engine::Vec3, engine::Object*) {
    FireCellState& s = *m_s;
    if (!s.fireJustStarted) return;
    if (!s.isAlight)
        if (FireGrid* g = m_common->grid.Get()) g->OnCellFireChanged(m_cellNumber);
    s.isAlight = true;
    ForEachVisual([](FireVisualManager& vm) { vm.SetIgnitionState(); });
}

void FireCell::InstantiateFire(engine::Vec3 pos, engine::Object* Fire) {
    if (!Fire) return;  // a grid without a fire template still burns, unseen
    engine::World& world = GetWorld();
    if (world.Unwatched().skipFireVisuals) return;
    if (m_fires.size() != 0) m_s->mayHaveVisuals = true;
    for (uint32_t i = 0; i < m_fires.size(); ++i) {
        // The offset's y goes along world z: a cell at (10, 2, 20) with offset (0.5, -0.5) puts
        // its visual at (10.5, 2, 19.5).
        const engine::Vec2 off = (*m_common->positions)[i];
        m_fires.At(i) = world.Instantiate(*Fire, engine::Vec3(pos.x + off.x, pos.y, pos.z + off.y),
                                       engine::Quat::Identity(), &GetObject());
    }
}

void FireCell::VisualsExtinguishing() {
    ForEachVisual([](FireVisualManager& vm) { vm.SetExtingushState(); });
}

FireBox* FireCell::fireBox() {
    m_s->mayHaveBox = true;
    return m_fireBox.Get(GetWorld());
}

void FireCell::BoxTest(const CellStep& step) {
    // mayHaveBox is only a hint, so the slot itself is asked. A box already made is tested even
    // when nothing can be found, because it may still hold colliders from earlier tests.
    if (step.boxesFindNothing && !m_fireBox.Peek()) return;
    if (FireBox* box = fireBox()) box->DetectionTest();
}

void FireCell::GridUpdate(FireGrassRemover* script) { GridUpdate(script, CellStep{GetTime().deltaTime, false}); }

// GridUpdate checks extingushed first, so a cell already out does not come here again. The flag is
// set before the grid is told. A null script leaves the grass as it is.
void FireCell::PutOut(FireGrassRemover* script) {
    if (script) script->DeleteGrassOnPosition(position());
    m_s->extingushed = true;
    if (FireGrid* g = m_common->grid.Get()) g->OnCellFireChanged(m_cellNumber);
    m_fireBox.Drop();
    m_s->mayHaveBox = false;
    Delete();
}

void FireCell::Delete() {
    if (!m_s->instantiatedInCell) return;
    GetObject().SetActive(false);
    SetFireProcess(false);
}

void FireCell::Update() {
    FireCellState& s = *m_s;
    // Counts ticks on which a heated but unlit cell's ignition temperature did not move. The exact
    // comparison works because m_pIgnition is a plain copy from the previous tick; one change
    // resets the count, and the 301st unchanged tick in a row asks for extinguishing.
    if (!s.fireJustStarted && !s.isAlight && s.fireProcessHappening && s.ignitionTemperature == m_pIgnition) {
        ++m_iginitionCounter;
        if (m_iginitionCounter >= 301) s.extinguish = true;
    } else {
        m_iginitionCounter = 0;
    }
    m_pIgnition = s.ignitionTemperature;
    // Nothing can change for an idle cell until it is heated (which wakes it). Nor for a
    // burning one: its stall rule does not apply, and its ignition temperature, spent, stays
    // what was just copied until a setter wakes it or it goes out (which wakes it too).
    if (s.isAlight || (!s.fireProcessHappening && m_iginitionCounter == 0)) {
        // The hint must go up with the sleep, since HeatsUp and GridUpdate wake the tick only when
        // it is set.
        s.mayBeAsleep = true;
        SleepUpdate();
    }
}

}  // namespace fire
