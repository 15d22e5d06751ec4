#pragma once
// Where a fire cell keeps the values its steps read and write.
//
// A cell's values live in the cell itself until the propagation pass of its grid first reaches
// it. From then on they live in the grid's pass table, beside the cell's neighbours' and the
// slope cases towards them (the cell is "homed" there), so a pass walks one flat table instead
// of chasing every cell object. The cell reads and writes them through a pointer either way:
// its fields, dumps and methods are the same wherever the values are.
//
// A home ends, with the values handed back to the cell, when the table is cleared or resized,
// when the grid goes, or when the cell is no longer at that place; a cell that goes first ends
// its home itself. So a homed cell is always alive, and a cell's pointer always points at live
// values.
#include <cstddef>
#include <cstdint>

namespace fire {

class FireCell;

/// A fire cell's step values: its fields, and three hints that let a step skip looking at the
/// cell's other members. A hint may say "maybe" where the truth is "no", never the reverse.
struct FireCellState {
    bool instantiatedInCell = false;
    bool temperatureModified = false;
    bool fireProcessHappening = false;
    bool fireJustStarted = false;
    bool isAlight = false;
    bool extinguish = false;
    bool extingushed = false;
    bool mayHaveVisuals = true;  ///< hint: false when no visual handle has been made
    bool mayHaveBox = true;      ///< hint: false when the detection box is not made (only described, or none)
    bool mayBeAsleep = false;    ///< hint: false when the frame tick is awake
    float ignitionTemperature = 1;
    float fireTemperature = 0;
    float fuel = 60;
    float extinguishThreshold = 0;
    float combustionConstant = 1;
    float HP = 50;
    float moisture = 0;
    float pIgnition = 0;
    int32_t iginitionCounter = 0;
};

/// One place of a grid's pass table: the cell there, the slope cases towards its four side
/// neighbours, and the home of the cell's values.
struct CellSlot {
    FireCellState home;        ///< the values of cell, while homed
    bool homed = false;        ///< cell's values live in home
    uint8_t slopes = 0;        ///< SlopeCase towards each Direction, 2 bits each
    uint32_t stamp = 0;        ///< generation at which cell and slopes were worked out
    FireCell* cell = nullptr;  ///< the cell at this place; trusted only while stamp is current
};
static_assert(offsetof(CellSlot, home) == 0, "a homed cell finds its slot from its values");

/// A cell's pointer to its values. Copies carry the values, never the home: a clone's values
/// live in the clone until its own grid homes them.
class CellStateRef {
public:
    CellStateRef() = default;
    CellStateRef(const CellStateRef& o) : m_own(*o.m_at) {}
    CellStateRef& operator=(const CellStateRef& o) {
        if (this != &o) *m_at = *o.m_at;
        return *this;
    }
    ~CellStateRef() {
        if (Homed()) SlotOf().homed = false;
    }

    FireCellState& operator*() const { return *m_at; }
    FireCellState* operator->() const { return m_at; }
    bool Homed() const { return m_at != &m_own; }

    /// Moves the values into slot (the cell must not be homed elsewhere).
    void Home(CellSlot& slot) {
        slot.home = *m_at;
        slot.homed = true;
        m_at = &slot.home;
    }
    /// Takes the values back from the slot they are homed in.
    void Unhome() {
        if (!Homed()) return;
        CellSlot& slot = SlotOf();
        m_own = slot.home;
        slot.homed = false;
        m_at = &m_own;
    }

private:
    CellSlot& SlotOf() const { return *reinterpret_cast<CellSlot*>(m_at); }

    FireCellState m_own;
    FireCellState* m_at = &m_own;
};

}  // namespace fire
