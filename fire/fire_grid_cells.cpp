#include "fire/fire_grid_cells.h"

#include <algorithm>
#include <limits>

#include "engine/scene/world.h"
#include "fire/fire_cell.h"

namespace fire {

std::vector<AlightIndex::Entry>::const_iterator AlightIndex::Find(int32_t key) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const Entry& e, int32_t k) { return e.first < k; });
    return it != m_entries.end() && it->first == key ? it : m_entries.end();
}

void AlightIndex::Assign(const std::map<int32_t, engine::Vec2>& m) { m_entries.assign(m.begin(), m.end()); }

std::map<int32_t, engine::Vec2> AlightIndex::AsMap() const { return {m_entries.begin(), m_entries.end()}; }

void AlightIndex::Apply(const std::vector<Entry>& add, const std::vector<int32_t>& remove) {
    if (add.empty() && remove.empty()) return;
    // A pass changes a few entries of many: the runs of entries between two changes are copied
    // whole, found by binary search.
    m_scratch.clear();
    m_scratch.reserve(m_entries.size() + add.size());
    auto e = m_entries.cbegin();
    const auto end = m_entries.cend();
    auto a = add.begin();
    auto r = remove.begin();
    constexpr int32_t kNone = std::numeric_limits<int32_t>::max();
    while (a != add.end() || r != remove.end()) {
        const int32_t next = std::min(a != add.end() ? a->first : kNone, r != remove.end() ? *r : kNone);
        const auto stop = std::lower_bound(e, end, next, [](const Entry& x, int32_t k) { return x.first < k; });
        m_scratch.insert(m_scratch.end(), e, stop);
        e = stop;
        if (a != add.end() && a->first == next) m_scratch.push_back(*a++);
        if (r != remove.end() && *r == next) {
            if (e != end && e->first == next) ++e;
            ++r;
        }
    }
    m_scratch.insert(m_scratch.end(), e, end);
    m_entries.swap(m_scratch);
}

void PassCells::Resize(int columns, int rows) {
    Clear();
    m_columns = columns > 0 ? columns : 0;
    m_rows = rows > 0 ? rows : 0;
    // The size is that of a grid within its cell budget (FireGrid::kMaxCells).
    const size_t n = std::max<size_t>(size_t(m_columns) * size_t(m_rows), 1);
    m_slotPages = engine::ZeroedPages(n * sizeof(Cell));
    m_cellPages = engine::ZeroedPages(n * sizeof(FireCell*));
    if (!m_slotPages || !m_cellPages) Clear();  // refused: an empty table, nothing placed yet
    m_generation = 1;  // every stamp is 0: nothing is trusted yet
}

void PassCells::Clear() {
    if (m_slotPages)
        for (int c = m_placedLo; c <= m_placedHi; ++c)
            for (int r = 0; r < m_rows; ++r)
                if (At(c, r).Homed()) CellAt(c, r)->state().Unhome();
    m_slotPages = {};
    m_cellPages = {};
    m_columns = m_rows = 0;
    m_placedLo = 0;
    m_placedHi = -1;
}

void PassCells::Place(int c, int r, FireCell* cell) {
    Cell& entry = At(c, r);
    FireCell*& at = Cells()[Index(c, r)];
    if (entry.Homed() && at != cell) at->state().Unhome();
    at = cell;
    entry.flags = uint8_t(entry.flags & CellSlot::kHomed) | (cell ? CellSlot::kHasCell : 0);
    if (cell && !cell->state().Homed()) cell->state().Home(entry);
    if (m_placedHi < m_placedLo) m_placedLo = m_placedHi = c;
    m_placedLo = std::min(m_placedLo, c);
    m_placedHi = std::max(m_placedHi, c);
}

void PassCells::NewGeneration(const engine::World& world, float maxHillDistance) {
    m_releases = world.Slots().ReleaseCount();
    m_placements = world.PlacementEpoch();
    m_maxHillDistance = maxHillDistance;
    if (++m_generation == 0) {
        // After 65 535 generations the stamps start again from a clean table (only the
        // columns worked out so far have any).
        for (int c = m_placedLo; c <= m_placedHi; ++c)
            for (int r = 0; r < m_rows; ++r) At(c, r).stamp = 0;
        m_generation = 1;
    }
}

}  // namespace fire
