#pragma once
// How a fire grid stores and walks its cells for the propagation pass. Neither changes what the
// grid does, only what it looks up per cell:
//
// - AlightIndex: the index of cells in their fire process, key (cell number) to (column, row),
//   as one sorted flat array. It loads and dumps as the sorted map it stands for.
// - PassCells: per cell, its FireCell and the slope case towards each of its four side
//   neighbours, worked out from the cells' placements once and again only after something in
//   the world has moved or been released, and the home of the cell's step values (see
//   fire_cell_state.h). Copies come out empty: a clone's grid builds its own.
// - CellJournal: the cells whose watched state changed, for an observer that follows them.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/scene/world.h"
#include "engine/core/math.h"
#include "engine/core/zeroed_pages.h"
#include "fire/fire_cell.h"
#include "fire/fire_cell_state.h"

namespace fire {

class AlightIndex {
public:
    using Entry = std::pair<int32_t, engine::Vec2>;  ///< cell number, (column, row)

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    size_t count(int32_t key) const { return Find(key) != m_entries.end() ? 1 : 0; }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
    void clear() { m_entries.clear(); }
    void reserve(size_t n) { m_entries.reserve(n); }

    /// The entries of a map, in its (ascending) order.
    void Assign(const std::map<int32_t, engine::Vec2>& m);
    std::map<int32_t, engine::Vec2> AsMap() const;

    /// Applies a batch of changes at once: for every key in add (not yet present) an entry,
    /// every key in remove taken out. Both lists sorted ascending, without repeats, disjoint.
    void Apply(const std::vector<Entry>& add, const std::vector<int32_t>& remove);
    bool Contains(int32_t key) const { return Find(key) != m_entries.end(); }

private:
    std::vector<Entry>::const_iterator Find(int32_t key) const;

    std::vector<Entry> m_entries;  ///< ascending keys
    std::vector<Entry> m_scratch;  ///< the merge's output, swapped in
};

/// Slope cases of PropagatingOnSlope, packed two bits per direction.
enum SlopeCase : uint8_t { kSlopeBlocked = 0, kSlopeLevel = 1, kSlopeUp = 2, kSlopeDown = 3 };
enum Direction : uint8_t { kEast = 0, kNorth = 1, kWest = 2, kSouth = 3 };

class PassCells {
public:
    PassCells() = default;
    PassCells(const PassCells&) {}
    PassCells& operator=(const PassCells&) {
        Clear();
        return *this;
    }
    ~PassCells() { Clear(); }

    using Cell = CellSlot;

    bool Sized(int columns, int rows) const { return m_columns == columns && m_rows == rows && m_slotPages; }
    /// An empty table of the given size; the cells homed in the old one take their values back.
    void Resize(int columns, int rows);
    void Clear();
    /// Starts a new generation when anything that the remembered values rest on may have
    /// changed: an object released (a cell may be gone), a placement changed (cells may have
    /// moved), or the grid's largest hill distance. Cheap enough to call before every cell.
    void Check(const engine::World& world, float maxHillDistance) {
        if (world.Slots().ReleaseCount() != m_releases || world.PlacementEpoch() != m_placements ||
            maxHillDistance != m_maxHillDistance)
            NewGeneration(world, maxHillDistance);
    }
    uint16_t Generation() const { return m_generation; }
    bool InRange(int column, int row) const {
        return column >= 0 && row >= 0 && column < m_columns && row < m_rows;
    }
    /// The entry of a place of the grid (in range). The table is one block of zeroed pages
    /// (engine::ZeroedPages) that the system hands out as they are first touched, so a small
    /// fire on a large grid costs only the pages it reaches; a zeroed entry is one not worked
    /// out yet.
    [[gnu::always_inline]] Cell& At(int column, int row) { return Slots()[Index(column, row)]; }
    /// The same by the entry's number, Index(column, row): a side neighbour's differs by 1 or rows.
    [[gnu::always_inline]] Cell& AtIndex(size_t i) { return Slots()[i]; }
    size_t Index(int column, int row) const { return size_t(column) * size_t(m_rows) + size_t(row); }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    /// The cell at an entry (null for none).
    FireCell* CellAt(int column, int row) const { return Cells()[Index(column, row)]; }
    /// Makes cell the entry's cell, homing its values there unless they live elsewhere already
    /// (a cell at two places of a grid is homed at one; the other reads it through the cell).
    void Place(int column, int row, FireCell* cell);
    /// The values of the cell at an entry (which must have one), wherever they live.
    FireCellState& State(Cell& c, int column, int row) const {
        return c.Homed() ? c.home : *CellAt(column, row)->state();
    }

    static SlopeCase SlopeOf(const Cell& c, Direction d) { return SlopeCase((c.slopes >> (2 * d)) & 3); }

private:
    void NewGeneration(const engine::World& world, float maxHillDistance);

    // [column * rows + row]; the cells beside the slots, since only the rarer steps need them.
    Cell* Slots() const { return static_cast<Cell*>(m_slotPages.Data()); }
    FireCell** Cells() const { return static_cast<FireCell**>(m_cellPages.Data()); }

    engine::ZeroedPages m_slotPages, m_cellPages;
    int m_columns = 0, m_rows = 0;
    int m_placedLo = 0, m_placedHi = -1;  ///< the columns Place has written, so far
    uint16_t m_generation = 1;
    uint64_t m_releases = 0;
    uint64_t m_placements = 0;
    float m_maxHillDistance = 0;
};

/// Numbers of the cells whose watched state (fire process, alight, put out) changed, for an
/// observer outside the simulation that follows them instead of looking at every cell. Off,
/// and keeping nothing, until an observer starts it; copies come out off (a clone is followed
/// only if an observer asks for it).
class CellJournal {
public:
    CellJournal() = default;
    CellJournal(const CellJournal&) {}
    CellJournal& operator=(const CellJournal&) {
        m_on = false;
        m_cells.clear();
        return *this;
    }

    void Start() { m_on = true; }
    bool On() const { return m_on; }
    void Note(int32_t cellNumber) {
        if (m_on) m_cells.push_back(cellNumber);
    }
    /// Hands the changes noted so far to out (its old contents are dropped) and starts afresh.
    void Take(std::vector<int32_t>& out) {
        out.swap(m_cells);
        m_cells.clear();
    }

private:
    bool m_on = false;
    std::vector<int32_t> m_cells;  ///< in the order noted; a cell may appear more than once
};

}  // namespace fire
