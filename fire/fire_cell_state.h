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

/// The values of a fire cell that its pass steps read and write (fields of the cell), and
/// three hints that let a step skip looking at the cell's other members. A hint may say
/// "maybe" where the truth is "no", never the reverse. Kept to 28 bytes, so that a table slot
/// (below) is 32 and two share a cache line.
struct FireCellState {
    float ignitionTemperature = 1;
    float fireTemperature = 0;
    float fuel = 60;
    float extinguishThreshold = 0;
    float combustionConstant = 1;
    bool instantiatedInCell = false;
    bool temperatureModified = false;
    bool fireProcessHappening = false;
    bool fireJustStarted = false;
    bool isAlight = false;
    bool extinguish = false;
    bool extingushed = false;
    bool mayHaveVisuals : 1 = true;  ///< hint: false when no visual handle has been made
    bool mayHaveBox : 1 = true;      ///< hint: false when the detection box is not made (only described, or none)
    bool mayBeAsleep : 1 = false;    ///< hint: false when the frame tick is awake
};
static_assert(sizeof(FireCellState) == 28);

/// One place of a grid's pass table: whether a cell is there, the slope cases towards its four
/// side neighbours, and the home of the cell's values. The cell itself is kept beside the
/// table (PassCells), since only a step's rarer parts need it.
struct CellSlot {
    static constexpr uint8_t kHomed = 1;    ///< the cell's values live in home
    static constexpr uint8_t kHasCell = 2;  ///< a cell is at this place

    FireCellState home;  ///< the values of the cell, while homed
    uint16_t stamp = 0;  ///< generation at which the cell and slopes were worked out
    uint8_t slopes = 0;  ///< SlopeCase towards each Direction, 2 bits each
    uint8_t flags = 0;

    bool Homed() const { return flags & kHomed; }
    bool HasCell() const { return flags & kHasCell; }
};
static_assert(sizeof(CellSlot) == 32);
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
        if (Homed()) SlotOf().flags &= uint8_t(~CellSlot::kHomed);
    }

    FireCellState& operator*() const { return *m_at; }
    FireCellState* operator->() const { return m_at; }
    bool Homed() const { return m_at != &m_own; }

    /// Moves the values into slot (the cell must not be homed elsewhere).
    void Home(CellSlot& slot) {
        slot.home = *m_at;
        slot.flags |= CellSlot::kHomed;
        m_at = &slot.home;
    }
    /// Takes the values back from the slot they are homed in.
    void Unhome() {
        if (!Homed()) return;
        CellSlot& slot = SlotOf();
        m_own = slot.home;
        slot.flags &= uint8_t(~CellSlot::kHomed);
        m_at = &m_own;
    }

private:
    CellSlot& SlotOf() const { return *reinterpret_cast<CellSlot*>(m_at); }

    // The pointer first: the values' 28 bytes then end the object, and a cell reuses the
    // padding behind them (see FireCell::m_s).
    FireCellState* m_at = &m_own;
    FireCellState m_own;
};

}  // namespace fire
