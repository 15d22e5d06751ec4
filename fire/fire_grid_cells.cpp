#include "fire/fire_grid_cells.h"

#include <algorithm>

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
    m_scratch.clear();
    m_scratch.reserve(m_entries.size() + add.size());
    auto a = add.begin();
    auto r = remove.begin();
    for (const Entry& e : m_entries) {
        while (a != add.end() && a->first < e.first) m_scratch.push_back(*a++);
        while (r != remove.end() && *r < e.first) ++r;
        if (r != remove.end() && *r == e.first) continue;
        m_scratch.push_back(e);
    }
    m_scratch.insert(m_scratch.end(), a, add.end());
    m_entries.swap(m_scratch);
}

void PassCells::Resize(int columns, int rows) {
    Clear();
    m_columns = columns > 0 ? columns : 0;
    m_rows = rows > 0 ? rows : 0;
    m_cells.clear();
    m_cells.resize(size_t(m_columns));
    m_generation = 1;  // every stamp is 0: nothing is trusted yet
}

void PassCells::Clear() {
    for (Column& column : m_cells)
        if (column.slots)
            for (int r = 0; r < m_rows; ++r)
                if (column.slots[size_t(r)].Homed()) column.cells[size_t(r)]->state().Unhome();
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_columns = m_rows = 0;
}

void PassCells::MakeColumn(Column& column) const {
    column.slots = std::make_unique<Cell[]>(size_t(m_rows));
    column.cells = std::make_unique<FireCell*[]>(size_t(m_rows));  // value-initialised: all null
}

void PassCells::Place(int c, int r, FireCell* cell) {
    Column& column = m_cells[size_t(c)];
    Cell& entry = column.slots[size_t(r)];
    FireCell*& at = column.cells[size_t(r)];
    if (entry.Homed() && at != cell) at->state().Unhome();
    at = cell;
    entry.flags = uint8_t(entry.flags & CellSlot::kHomed) | (cell ? CellSlot::kHasCell : 0);
    if (cell && !cell->state().Homed()) cell->state().Home(entry);
}

void PassCells::NewGeneration(const engine::World& world, float maxHillDistance) {
    m_releases = world.Slots().ReleaseCount();
    m_placements = world.PlacementEpoch();
    m_maxHillDistance = maxHillDistance;
    if (++m_generation == 0) {
        // After 65 535 generations the stamps start again from a clean table.
        for (Column& column : m_cells)
            if (column.slots)
                for (int r = 0; r < m_rows; ++r) column.slots[size_t(r)].stamp = 0;
        m_generation = 1;
    }
}

}  // namespace fire
