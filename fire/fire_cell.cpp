#include "fire/fire_cell.h"

#include "engine/core/fields.h"
#include "fire/fire_grass_remover.h"
#include "fire/fire_grid.h"
#include "fire/fire_visual_manager.h"

namespace fire {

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
    (void)terrainName;  // used by the detection box
    m_firePrefab = fire;
    m_isAlight = alight;
    const size_t spawnCount = firesPositionsInCell ? firesPositionsInCell->size() : 0;
    m_fires.assign(spawnCount, engine::Handle<engine::Object>());
    m_firesPositions = firesPositionsInCell;
    m_HP = data.HP;
    m_fuel = data.fuel;
    m_extinguishThreshold = data.fuel * data.threshold;
    m_moisture = data.moisture;
    // Detection box hook: created here from the cell's position, terrainName and data.cellSize.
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
    // Detection box hook: the box's test runs here on every burning step.
}

void FireCell::GridUpdate(FireGrassRemover* script) {
    Combustion();
    if (m_extinguish && !m_extingushed) {
        if (script) script->DeleteGrassOnPosition(position());
        m_extingushed = true;
        // Detection box hook: the box is dropped here.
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
