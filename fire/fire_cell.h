#pragma once
// One cell of a fire grid: heats up until its ignition temperature is spent, ignites, burns
// its fuel and goes out, phasing its fire visuals and clearing the grass where it burnt.
//
// Idle cells (never heated) sleep: their frame tick would only copy an unchanging ignition
// temperature, so they cost nothing until the grid heats them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "fire/fire_box.h"
#include "fire/fire_manager.h"
#include "fire/fire_terrain_texture.h"

namespace fire {

class FireGrid;
class FireGrassRemover;

/// A cell's detection box, stored cheaply: most cells of a large grid never burn, so until its
/// first test the box is kept as the three values that make it (centre, half size, terrain
/// name, one copy per world shared by all cells) and the FireBox with its overlap buffer is made then.
/// Reads and dumps are those of the box either way.
class CellFireBox {
public:
    CellFireBox() = default;
    CellFireBox(const CellFireBox& other) { *this = other; }
    CellFireBox& operator=(const CellFireBox& other);
    ~CellFireBox() { Drop(); }

    /// A new box: centre position, half-extents halfSize on every axis. terrainName must outlive
    /// the box (the cell passes its world's interned copy).
    void Create(engine::Vec3 position, float halfSize, const std::string& terrainName);
    /// The box, made now if it was only described; null when the cell has none.
    FireBox* Get(engine::World& world);
    bool IsSet() const { return m_state != 0; }
    /// A copy of the box as it stands, for reading and dumping; a described box is made up here.
    FireBox View() const;
    /// The box if made, without making it.
    FireBox* Peek() const { return (m_state & kDescribed) ? nullptr : reinterpret_cast<FireBox*>(m_state); }
    void Drop();
    /// A box read from scene data; its queries run in the world of the cell's first test.
    void Set(std::unique_ptr<FireBox> box);

private:
    static constexpr uintptr_t kDescribed = 1;
    const std::string* Name() const {
        return (m_state & kDescribed) ? reinterpret_cast<const std::string*>(m_state & ~kDescribed) : nullptr;
    }

    // One word for both states, to keep a million idle cells small: 0 for no box; the owned
    // FireBox once made; while only described, the address of the terrain name (the world's
    // shared copy, at least 2-aligned) with the low bit set.
    uintptr_t m_state = 0;
    engine::Vec3 m_position;
    float m_halfSize = 0;
};

/// The handles of a cell's fire visuals, one per spawn position. Most cells of a large grid
/// never burn, so the handles take memory only once the first visual is made; until then every
/// entry reads (and dumps) as null.
class CellVisuals {
public:
    CellVisuals() = default;
    CellVisuals(const CellVisuals& other) { *this = other; }
    CellVisuals& operator=(const CellVisuals& other);

    /// count empty entries.
    void Assign(uint32_t count) {
        m_items.reset();
        m_count = count;
    }
    uint32_t size() const { return m_count; }
    engine::Object* Get(uint32_t i) const { return m_items ? m_items[i].Get() : nullptr; }
    engine::Handle<engine::Object>& At(uint32_t i);  ///< makes the entries if needed
    bool Allocated() const { return m_items != nullptr; }
    const engine::Handle<engine::Object>* Items() const { return m_items.get(); }

private:
    std::unique_ptr<engine::Handle<engine::Object>[]> m_items;
    uint32_t m_count = 0;
};

/// What the cell steps of one propagation pass share, read once by the grid instead of by
/// every cell: the frame time, and whether a box test can find anything at all (a world
/// without physics has no colliders).
struct CellStep {
    float deltaTime = 0;
    bool boxesFindNothing = false;
};

class FireCell : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Update() override;

    void SetupCell(bool alight, engine::Object* fire, CellData data, const std::string& terrainName,
                   const SpawnPositions& firesPositionsInCell);
    void SetInitialFireValues(float airTemp, float globalFirePropagationSpeed);
    void HeatsUp();
    void GridUpdate(FireGrassRemover* script);
    /// The same, with the pass's shared values (the results are those of the calls above).
    void HeatsUp(const CellStep& step) {
        // The commonest heating steps of a pass, in line. Heat reaching a burning cell changes
        // nothing, and its frame tick (asleep while it burns, see Update) is not woken. Heat
        // reaching a cell that is out (its ignition temperature spent) only flags it as just
        // started, which its put-out state then ignores; its frame tick would change nothing
        // (its object is inactive, and its ignition temperature is what the tick last copied),
        // so it is not woken either.
        if (m_instantiatedInCell && !(m_ignitionTemperature > 0)) {
            if (m_isAlight) return;
            if (m_extingushed && !m_fireProcessHappening) {
                m_fireJustStarted = true;
                return;
            }
        }
        HeatsUpInFull(step);
    }
    void GridUpdate(FireGrassRemover* script, const CellStep& step);
    void Delete();
    void Ignition(engine::Vec3 position, engine::Object* Fire);

    engine::Vec3 position() const { return GetObject().Position(); }
    float extinguishThreshold() const { return m_extinguishThreshold; }
    float ignitionTemperature() const { return m_ignitionTemperature; }
    void ignitionTemperature(float v) {
        m_ignitionTemperature = v;
        WakeUpdate();
    }
    float fireTemperature() const { return m_fireTemperature; }
    void fireTemperature(float v) { m_fireTemperature = v; }
    bool temperatureModified() const { return m_temperatureModified; }
    void temperatureModified(bool v) { m_temperatureModified = v; }
    bool fireInCell() const { return m_instantiatedInCell; }
    bool fireProcessHappening() const { return m_fireProcessHappening; }
    bool isAlight() const { return m_isAlight; }
    bool isExtinguished() const { return m_extingushed; }
    float HP() const { return m_HP; }
    float fuel() const { return m_fuel; }
    float moisture() const { return m_moisture; }

    /// The detection box (made now if it was only described); null before setup and once the
    /// cell has gone out.
    FireBox* fireBox() { return m_fireBox.Get(GetWorld()); }
    const CellFireBox& fireBoxSlot() const { return m_fireBox; }

    /// The grid that owns this cell and the cell's number in it; told when the cell enters
    /// or leaves its fire process, so the grid's index update visits only those cells.
    void SetOwner(FireGrid* grid, int32_t number);

private:
    void Ignition();
    void HeatsUpInFull(const CellStep& step);
    void InstantiateFire(engine::Vec3 position, engine::Object* Fire);
    void Combustion(const CellStep& step);
    void SetFireProcess(bool happening);

    // The order is that of the work, not of the fields (dumps follow Fields): a heating step
    // reads the flags and the two temperatures, right behind the component's own sleep flag,
    // and a burning step the fuel values after them, so a cell heated by its neighbours costs
    // one cache line rather than three. Packed so that a million-cell grid's cells stay within
    // one allocation size class.
    bool m_instantiatedInCell = false;
    bool m_temperatureModified = false;
    bool m_fireProcessHappening = false;
    bool m_fireJustStarted = false;
    bool m_isAlight = false;
    bool m_extinguish = false;
    bool m_extingushed = false;
    float m_ignitionTemperature = 1;
    float m_fireTemperature = 0;
    float m_fuel = 60;
    float m_extinguishThreshold = 0;
    float m_combustionConstant = 1;
    float m_HP = 50;
    float m_moisture = 0;
    float m_pIgnition = 0;
    int32_t m_iginitionCounter = 0;
    int32_t m_cellNumber = -1;  ///< not a field: engine bookkeeping for the index update
    CellFireBox m_fireBox;
    CellVisuals m_fires;
    engine::Handle<engine::Object> m_firePrefab;
    engine::Handle<FireGrid> m_grid;  ///< not a field: engine bookkeeping for the index update
    SpawnPositions m_firesPositions;
};

}  // namespace fire
