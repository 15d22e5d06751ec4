#include "fire/fire_cell.h"

#include "engine/core/fields.h"
#include "fire/fire_grass_remover.h"
#include "fire/fire_grid.h"
#include "fire/fire_visual_manager.h"

namespace engine {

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

CellFireBox& CellFireBox::operator=(const CellFireBox& other) {
    if (this == &other) return *this;
    m_box = other.m_box ? std::make_unique<FireBox>(*other.m_box) : nullptr;
    m_terrainName = other.m_terrainName;
    m_position = other.m_position;
    m_halfSize = other.m_halfSize;
    return *this;
}

void CellFireBox::Create(engine::Vec3 position, float halfSize, const std::string& terrainName) {
    m_box.reset();
    m_terrainName = &terrainName;
    m_position = position;
    m_halfSize = halfSize;
}

FireBox CellFireBox::View() const {
    if (m_box) return *m_box;
    FireBox box(nullptr);
    if (m_terrainName) {
        box.Init(m_position, *m_terrainName);
        box.radius(engine::Vec3(m_halfSize, m_halfSize, m_halfSize));
    }
    return box;
}

FireBox* CellFireBox::Get(engine::World& world) {
    if (!m_box && m_terrainName) {
        m_box = std::make_unique<FireBox>(View());
        m_terrainName = nullptr;
    }
    if (m_box) m_box->SetWorld(&world);
    return m_box.get();
}

void CellFireBox::Drop() {
    m_box.reset();
    m_terrainName = nullptr;
}

void CellFireBox::Set(std::unique_ptr<FireBox> box) {
    m_box = std::move(box);
    m_terrainName = nullptr;
}

void FireCell::Fields(engine::FieldVisitor& v) {
    v("m_firePrefab", m_firePrefab);
    v("m_fires", m_fires);
    v("m_fireBox", m_fireBox);
    v("m_HP", m_HP);
    v("m_fuel", m_fuel);
    v("m_extinguishThreshold", m_extinguishThreshold);
    v("m_moisture", m_moisture);
    v("m_ignitionTemperature", m_ignitionTemperature);
    v("m_fireTemperature", m_fireTemperature);
    v("m_combustionConstant", m_combustionConstant);
    v("m_pIgnition", m_pIgnition);
    v("m_instantiatedInCell", m_instantiatedInCell);
    v("m_temperatureModified", m_temperatureModified);
    v("m_fireProcessHappening", m_fireProcessHappening);
    v("m_fireJustStarted", m_fireJustStarted);
    v("m_isAlight", m_isAlight);
    v("m_extinguish", m_extinguish);
    v("m_extingushed", m_extingushed);
    v("m_iginitionCounter", m_iginitionCounter);
    v("m_firesPositions", m_firesPositions);
}

void FireCell::SetOwner(FireGrid* grid, int32_t number) {
    m_grid = grid;
    m_cellNumber = number;
}

void FireCell::SetFireProcess(bool happening) {
    if (m_fireProcessHappening == happening) return;
    m_fireProcessHappening = happening;
    WakeUpdate();
    if (FireGrid* g = m_grid.Get()) g->OnCellProcessChanged(m_cellNumber);
}

void FireCell::SetupCell(bool alight, engine::Object* fire, CellData data, const std::string& terrainName,
                         const SpawnPositions& firesPositionsInCell) {
    m_firePrefab = fire;
    m_isAlight = alight;
    const size_t spawnCount = firesPositionsInCell ? firesPositionsInCell->size() : 0;
    m_fires.assign(spawnCount, engine::Handle<engine::Object>());
    m_firesPositions = firesPositionsInCell;
    m_HP = data.HP;
    m_fuel = data.fuel;
    m_extinguishThreshold = data.fuel * data.threshold;
    m_moisture = data.moisture;
    m_fireBox.Create(position(), data.cellSize * 0.5f, GetWorld().InternName(terrainName));
    m_combustionConstant = data.combustionValue;
    m_ignitionTemperature = (m_HP - data.airTemperature) + m_moisture;
    if (m_HP > 0)
        m_fireTemperature = m_fireTemperature + (data.propagationSpeed + m_fuel / m_HP);
    else
        m_fireTemperature = m_fireTemperature + data.propagationSpeed;
    WakeUpdate();
}

void FireCell::SetInitialFireValues(float airTemp, float globalFirePropagationSpeed) {
    m_ignitionTemperature = (m_HP - airTemp) + m_moisture;
    if (m_HP > 0)
        m_fireTemperature += (m_fuel / m_HP + globalFirePropagationSpeed);
    else
        m_fireTemperature += globalFirePropagationSpeed;
    WakeUpdate();
}

void FireCell::HeatsUp() {
    WakeUpdate();
    if (!m_instantiatedInCell) {
        InstantiateFire(position(), m_firePrefab.Get());
        m_instantiatedInCell = true;
        SetFireProcess(true);
        for (auto& f : m_fires)
            if (engine::Object* o = f.Get())
                if (auto* vm = o->GetComponent<FireVisualManager>()) vm->SetHeatState();
    }
    if (m_ignitionTemperature > 0) m_ignitionTemperature -= m_fireTemperature * GetTime().deltaTime;
    if (!(m_ignitionTemperature > 0) && !m_isAlight) {
        m_fireJustStarted = true;
        Ignition();
    }
}

void FireCell::Ignition() {
    if (m_fireJustStarted && !m_extingushed) Ignition(position(), m_firePrefab.Get());
}

void FireCell::Ignition(engine::Vec3, engine::Object*) {
    if (!m_fireJustStarted) return;
    m_isAlight = true;
    for (auto& f : m_fires)
        if (engine::Object* o = f.Get())
            if (auto* vm = o->GetComponent<FireVisualManager>()) vm->SetIgnitionState();
}

void FireCell::InstantiateFire(engine::Vec3 pos, engine::Object* Fire) {
    if (!Fire) return;  // a grid without a fire template still burns, unseen
    engine::World& world = GetWorld();
    for (size_t i = 0; i < m_fires.size(); ++i) {
        const engine::Vec2 off = (*m_firesPositions)[i];
        m_fires[i] = world.Instantiate(*Fire, engine::Vec3(pos.x + off.x, pos.y, pos.z + off.y),
                                       engine::Quat::Identity(), &GetObject());
    }
}

void FireCell::Combustion() {
    if (!m_isAlight) return;
    m_fireJustStarted = false;
    m_fuel -= m_combustionConstant * GetTime().deltaTime;
    if (m_fuel < m_extinguishThreshold)
        for (auto& f : m_fires)
            if (engine::Object* o = f.Get())
                if (auto* vm = o->GetComponent<FireVisualManager>()) vm->SetExtingushState();
    if (m_fuel <= 0) {
        m_isAlight = false;
        m_extinguish = true;
    }
    if (FireBox* box = m_fireBox.Get(GetWorld())) box->DetectionTest();
}

void FireCell::GridUpdate(FireGrassRemover* script) {
    Combustion();
    if (m_extinguish && !m_extingushed) {
        if (script) script->DeleteGrassOnPosition(position());
        m_extingushed = true;
        m_fireBox.Drop();
        Delete();
    }
}

void FireCell::Delete() {
    if (!m_instantiatedInCell) return;
    GetObject().SetActive(false);
    SetFireProcess(false);
}

void FireCell::Update() {
    if (!m_fireJustStarted && !m_isAlight && m_fireProcessHappening && m_ignitionTemperature == m_pIgnition) {
        ++m_iginitionCounter;
        if (m_iginitionCounter >= 301) m_extinguish = true;
    } else {
        m_iginitionCounter = 0;
    }
    m_pIgnition = m_ignitionTemperature;
    // Nothing can change for an idle cell until it is heated (which wakes it).
    if (!m_fireProcessHappening && m_iginitionCounter == 0) SleepUpdate();
}

}  // namespace fire
