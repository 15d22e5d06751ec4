#pragma once
// A fire grid: a rectangle of fire cells laid over the terrain around its position, built at
// once or one column per frame, lit at its centre and burnt by one propagation pass a frame.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"
#include "fire/fire_cell.h"
#include "fire/fire_grid_cells.h"
#include "fire/fire_manager.h"

namespace fire {

class FireGrassRemover;

/// The cell objects of a grid, [column, row]. Held as handles to their cells (what the passes
/// use), written and read as references to the cells' scene objects.
struct CellObjects {
    engine::Grid2<engine::Handle<FireCell>> cells;
};

class FireGrid : public engine::Behaviour {
public:
    /// Cells one grid may have (about 400 bytes each: some 420 MB of cells); a larger grid is
    /// refused before anything is allocated and ends itself like a grid with no cells.
    static constexpr int64_t kMaxCells = int64_t(1) << 20;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void BuildGrid();
    engine::Routine BuildGridStaged();
    engine::Vec3 GetWorldPosition(engine::Vec2 gridPosition) const;
    engine::Vec2 GetGridPosition(engine::Vec3 worldPosition) const;
    float GetValuesFromFuelType(int32_t x, int32_t y, float& hp, float& fuel, float& mositure);
    void IgniterUpdate(engine::Object* firePrefab, engine::Vec3 position, int32_t gridWidth, int32_t gridHeight);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool gridCreated() const { return m_gridCreated; }
    int32_t fireCellsLit() const { return m_fireCellsLit; }
    FireCell* CellAt(int column, int row) const;
    const AlightIndex& alightCellIndex() const { return m_alightCellIndex; }

    /// Called by a cell when it enters or leaves its fire process.
    void OnCellProcessChanged(int32_t cellNumber) {
        m_changedCells.push_back(cellNumber);
        m_cellJournal.Note(cellNumber);
    }
    /// Called by a cell when it ignites or is put out.
    void OnCellFireChanged(int32_t cellNumber) { m_cellJournal.Note(cellNumber); }
    /// The cells whose fire process, alight or put-out state changed, for an observer that
    /// follows them (it starts the journal); not a field.
    CellJournal& cellJournal() { return m_cellJournal; }

private:
    bool ValidIgnitionLocation();
    bool WithinCellBudget();
    void BeginBuild();
    void SetupCellAt(int column, int row);
    void FinishBuild();
    void UpdateIndex();
    /// What a spread step needs that is the same for every step of one pass.
    struct PassFactors {
        bool withWind[4] = {true, true, true, true};  ///< per Direction
        float headWind = 0;
        bool has[2][3] = {};     ///< [with the wind][slope 0, 1, 2]: the detailed pass has a factor
        float factor[2][3] = {};
    };
    PassFactors Factors(int mode, engine::Vec3 windDirection) const;
    enum PassMode { kNoWind = 0, kFast = 1, kDetailed = 2 };
    void StepCells(int mode, engine::Vec3 windDirection);
    template <int kMode>
    void StepCells(const PassFactors& factors);
    /// The pass's entry for a cell, worked out again if its generation has passed; null off the grid.
    [[gnu::always_inline]] PassCells::Cell* Fresh(int column, int row) {
        if (!m_pass.InRange(column, row)) return nullptr;  // the table is the size of m_cells
        return Fresh(m_pass.At(column, row), column, row);
    }
    /// The same for the entry pc of a place known to be on the table.
    [[gnu::always_inline]] PassCells::Cell* Fresh(PassCells::Cell& pc, int column, int row) {
        return pc.stamp == m_pass.Generation() ? &pc : Refresh(column, row, pc);
    }
    PassCells::Cell* Refresh(int column, int row, PassCells::Cell& pc);
    void Propagation();
    void Propagation(engine::Vec3 windDirection);
    void FastPropagation(engine::Vec3 windDirection);
    int32_t PropagatingOnSlope(engine::Vec3 fireOrigin, engine::Vec3 fireTarget) const;
    float ComputeHeadWind() const;
    float ComputeHeadWindBias() const;
    float ComputeUpSlopeBias() const { return m_hillBias + m_bias; }
    float ComputeDownSlopeBias() const { return m_hillBias - m_bias; }
    FireGrassRemover* Remover();

    engine::Handle<engine::Object> m_firePrefab;
    engine::Handle<FireManager> m_fireManager;
    engine::Handle<engine::WindSource> m_windZone;
    engine::Handle<engine::Terrain> m_terrain;
    CellObjects m_cells;  ///< [column, row]
    AlightIndex m_alightCellIndex;
    engine::Vec3 m_origin;
    std::string m_terrianName;
    float m_airTemperature = 0;
    float m_cellSize = 0;
    int32_t m_widthCells = 45;
    int32_t m_heightCells = 45;
    int32_t m_allocatedListSize = 0;
    int32_t m_DToAWidth = 0;
    int32_t m_DToAHeight = 0;
    engine::Vec3 m_propagationDirectionNorth;
    engine::Vec3 m_propagationDirectionEast;
    engine::Vec3 m_propagationDirectionSouth;
    engine::Vec3 m_propagationDirectionWest;
    float m_bias = 0;
    float m_windBias = 0;
    float m_hillBias = 0;
    float m_maxHillDistance = 0;
    float m_visualThreshold = 0;
    float m_combustionRateValue = 0;
    bool m_day = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_fireCellsLit = 0;
    bool m_fastSim = false;
    bool m_centerCellIgnited = false;
    bool m_useIgniter = true;
    bool m_gridCreated = false;
    bool m_gridSlowBuild = true;

    // Engine bookkeeping, not fields.
    bool m_registered = false;
    engine::Handle<engine::Object> m_cellTemplate;
    engine::Handle<FireGrassRemover> m_remover;
    CellData m_record;
    CellCommon m_cellCommon;  ///< what the cells built share (see CellCommon)
    float m_offX = 0, m_offZ = 0;
    std::vector<int32_t> m_changedCells;  ///< cells whose fire process changed since the last index update
    std::vector<AlightIndex::Entry> m_indexAdd;  ///< scratch of the index update
    std::vector<int32_t> m_indexRemove;          ///< scratch of the index update
    PassCells m_pass;
    CellJournal m_cellJournal;
};

}  // namespace fire
