#pragma once
// One cell of a fire grid: heats up until its ignition temperature is spent, ignites, burns
// its fuel and goes out, phasing its fire visuals and clearing the grass where it burnt.
//
// Idle cells (never heated) sleep: their frame tick would only copy an unchanging ignition
// temperature, so they cost nothing until the grid heats them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "fire/fire_box.h"
#include "fire/fire_cell_state.h"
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
    /// Counts the steps' calls into the cell's rarer parts, the only ones that can change the
    /// world (make or switch off objects, run box tests): while it stands still, what the pass
    /// worked out about the world still holds.
    uint32_t rareCalls = 0;
};

/// What the cells of one grid have in common (their fire template, their grid, their spawn
/// positions), held once and shared by every cell until one is given values of its own (copy
/// on write): a million cells hold a pointer each instead of three handles' worth. Copies of a
/// cell share it too.
class CellCommon {
public:
    struct Values {
        engine::Handle<engine::Object> firePrefab;
        engine::Handle<FireGrid> grid;
        SpawnPositions positions;
    };

    CellCommon() : m_at(&Default()) {}
    CellCommon(const CellCommon& o) : m_at(o.m_at) { Retain(); }
    CellCommon& operator=(const CellCommon& o) {
        if (m_at != o.m_at) {
            Release();
            m_at = o.m_at;
            Retain();
        }
        return *this;
    }
    ~CellCommon() { Release(); }

    const Values& operator*() const { return m_at->values; }
    const Values* operator->() const { return &m_at->values; }
    /// The values, made this holder's own first if they are shared.
    Values& Mutable();
    /// Sets the fire template and spawn positions, copying only if they differ.
    void Set(engine::Object* firePrefab, const SpawnPositions& positions);
    void SetGrid(FireGrid* grid);

private:
    struct Block {
        Values values;
        std::atomic<uint32_t> refs{1};  // cells of one grid live in one world, but a copy may cross
    };
    static Block& Default();  ///< the values of a new cell; never counted, never written
    void Retain() {
        if (m_at != &Default()) m_at->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() {
        if (m_at != &Default() && m_at->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_at;
    }

    Block* m_at;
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
    void HeatsUp(CellStep step) {
        HeatsUp(*m_s, [this]() -> FireCell& { return *this; }, step);
    }
    void GridUpdate(FireGrassRemover* script, CellStep step) {
        GridUpdate(*m_s, [this]() -> FireCell& { return *this; }, script, step);
    }

    /// The steps of a pass on a cell whose values s are the cell's own (wherever they live, see
    /// fire_cell_state.h): the commonest cases run on s alone. cell() gives the cell, asked
    /// for only by the rarer parts.
    template <class GetCell>
    [[gnu::always_inline]] static void HeatsUp(FireCellState& s, GetCell&& cell, CellStep& step) {
        // Heat reaching a burning cell changes nothing, and its frame tick (asleep while it
        // burns, see Update) is not woken. Heat reaching a cell that is out (its ignition
        // temperature spent) only flags it as just started, which its put-out state then
        // ignores; its frame tick would change nothing (its object is inactive, and its
        // ignition temperature is what the tick last copied), so it is not woken either.
        if (s.instantiatedInCell && !(s.ignitionTemperature > 0)) {
            if (s.isAlight) return;
            if (s.extingushed && !s.fireProcessHappening) {
                s.fireJustStarted = true;
                return;
            }
        }
        if (s.mayBeAsleep) cell().Wake();
        if (!s.instantiatedInCell) {
            ++step.rareCalls;
            cell().FirstHeat();
        }
        if (s.ignitionTemperature > 0) s.ignitionTemperature -= s.fireTemperature * step.deltaTime;
        if (!(s.ignitionTemperature > 0) && !s.isAlight) {
            s.fireJustStarted = true;
            ++step.rareCalls;
            cell().Ignition();
        }
    }
    template <class GetCell>
    [[gnu::always_inline]] static void GridUpdate(FireCellState& s, GetCell&& cell, FireGrassRemover* script, CellStep& step) {
        if (s.isAlight) {
            s.fireJustStarted = false;
            s.fuel -= s.combustionConstant * step.deltaTime;
            if (s.fuel < s.extinguishThreshold && s.mayHaveVisuals) {
                ++step.rareCalls;
                cell().VisualsExtinguishing();
            }
            if (s.fuel <= 0) {
                s.isAlight = false;
                s.extinguish = true;
                if (s.mayBeAsleep) cell().Wake();  // its frame tick slept while it burnt
            }
            // A box not made yet holds no colliders from earlier tests; where no test can find
            // any, its test would change nothing, and making it shows nowhere (it reads and
            // dumps the same).
            if (!step.boxesFindNothing || s.mayHaveBox) {
                ++step.rareCalls;
                cell().BoxTest(step);
            }
        }
        if (s.extinguish && !s.extingushed) {
            ++step.rareCalls;
            cell().PutOut(script);
        }
    }

    void Delete();
    void Ignition(engine::Vec3 position, engine::Object* Fire);

    engine::Vec3 position() const { return GetObject().Position(); }
    float extinguishThreshold() const { return m_s->extinguishThreshold; }
    float ignitionTemperature() const { return m_s->ignitionTemperature; }
    void ignitionTemperature(float v) {
        m_s->ignitionTemperature = v;
        Wake();
    }
    float fireTemperature() const { return m_s->fireTemperature; }
    void fireTemperature(float v) { m_s->fireTemperature = v; }
    bool temperatureModified() const { return m_s->temperatureModified; }
    void temperatureModified(bool v) { m_s->temperatureModified = v; }
    bool fireInCell() const { return m_s->instantiatedInCell; }
    bool fireProcessHappening() const { return m_s->fireProcessHappening; }
    bool isAlight() const { return m_s->isAlight; }
    bool isExtinguished() const { return m_s->extingushed; }
    float HP() const { return m_HP; }
    float fuel() const { return m_s->fuel; }
    float moisture() const { return m_moisture; }

    /// The detection box (made now if it was only described); null before setup and once the
    /// cell has gone out.
    FireBox* fireBox();
    const CellFireBox& fireBoxSlot() const { return m_fireBox; }

    /// The grid that owns this cell and the cell's number in it; told when the cell enters
    /// or leaves its fire process, so the grid's index update visits only those cells.
    void SetOwner(FireGrid* grid, int32_t number);
    /// Shares the values that the cells of a grid have in common (see CellCommon).
    void ShareCommon(const CellCommon& common) { m_common = common; }
    const CellCommon& common() const { return m_common; }

    /// Where the cell's values live (its grid's pass table homes them, see fire_cell_state.h).
    CellStateRef& state() { return m_s; }
    const CellStateRef& state() const { return m_s; }

private:
    void Ignition();
    void Wake() {
        m_s->mayBeAsleep = false;
        WakeUpdate();
    }
    // The rarer parts of a step, out of line.
    void FirstHeat();
    void VisualsExtinguishing();
    void BoxTest(const CellStep& step);
    void PutOut(FireGrassRemover* script);
    void InstantiateFire(engine::Vec3 position, engine::Object* Fire);
    /// call(manager) for the visual manager of every fire visual the cell has made.
    template <class Call>
    void ForEachVisual(Call&& call);
    void SetFireProcess(bool happening);

    // The step values first, then what the frame tick and the rarer steps use.
    [[no_unique_address]] CellStateRef m_s;  // the next member may sit in its tail padding
    float m_HP = 50;
    float m_moisture = 0;
    float m_pIgnition = 0;
    int32_t m_iginitionCounter = 0;
    int32_t m_cellNumber = -1;  ///< not a field: engine bookkeeping for the index update
    CellFireBox m_fireBox;
    CellVisuals m_fires;
    CellCommon m_common;  ///< fields m_firePrefab and m_firesPositions, and the grid (engine bookkeeping)
};

}  // namespace fire
