/*
 * Holds the fire settings and carries changes from in-memory maps to the terrain. Awake brings
 * settings into range, finds the terrain and captures its detail layers and alpha map, each as a
 * working and an original copy. Update counts time while grids are registered and, once the maps
 * are marked dirty and the interval has passed, starts CoTerrainUpdate, which writes the working
 * maps with a frame's wait after each. OnApplicationQuit writes the originals back. In capture,
 * write-back and restore alike, m_maxGrassDetails decides between one detail map per prototype and
 * just layers 0 and 1.
 */
#include "fire/fire_manager.h"

#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/fields.h"

namespace fire {

// Run state is visited along with the settings: both sets of maps, the timer, the dirty flag and
// the grid count.
void FireManager::Fields(engine::FieldVisitor& v) {
    v("m_terrain", m_terrain);
    v("m_windZone", m_windZone);
    v("m_preAllocatedFireIndexSize", m_preAllocatedFireIndexSize);
    v("m_airTemperature", m_airTemperature);
    v("m_groundMoisture", m_groundMoisture);
    v("m_cellSize", m_cellSize);
    v("m_cellFireSpawnPositions", m_cellFireSpawnPositions);
    v("m_combustionRate", m_combustionRate);
    v("m_nodeCombustionRate", m_nodeCombustionRate);
    v("m_propagationBias", m_propagationBias);
    v("m_propagationHillBias", m_propagationHillBias);
    v("m_propagationWindBias", m_propagationWindBias);
    v("m_maxHillPropagationDistance", m_maxHillPropagationDistance);
    v("m_visualExtinguishThreshold", m_visualExtinguishThreshold);
    v("m_dayTime", m_dayTime);
    v("m_terrainTextures", m_terrainTextures);
    v("m_burntGrassTextureIndex", m_burntGrassTextureIndex);
    v("m_detailedSimulation", m_detailedSimulation);
    v("m_removeGrassOnceBurnt", m_removeGrassOnceBurnt);
    v("m_replaceGroundTextureOnceBurnt", m_replaceGroundTextureOnceBurnt);
    v("m_terrainUpdateTime", m_terrainUpdateTime);
    v("m_staggeredGridConstruction", m_staggeredGridConstruction);
    v("m_maxGrassDetails", m_maxGrassDetails);
    v("m_burntGrassDetailIndex", m_burntGrassDetailIndex);
    v("m_terrainUpdateTimer", m_terrainUpdateTimer);
    v("m_terrainMaps", m_terrainMaps);
    v("m_terrainMapsOriginal", m_terrainMapsOriginal);
    v("m_terrainMap", m_terrainMap);
    v("m_terrainMapOriginal", m_terrainMapOriginal);
    v("m_terrainReplaceMap", m_terrainReplaceMap);
    v("m_terrainReplaceMapOriginal", m_terrainReplaceMapOriginal);
    v("m_terrainTexture", m_terrainTexture);
    v("m_terrainTextureOriginal", m_terrainTextureOriginal);
    v("m_terrainDetailSize", m_terrainDetailSize);
    v("m_terrainDetailWidth", m_terrainDetailWidth);
    v("m_terrainDetailHeight", m_terrainDetailHeight);
    v("m_terrainAlphaWidth", m_terrainAlphaWidth);
    v("m_terrainAlphaHeight", m_terrainAlphaHeight);
    v("m_dirty", m_dirty);
    v("m_activeFireGrids", m_activeFireGrids);
}

void FireManager::Awake() {
    engine::Log& log = GetLog();
    // The limits come before the terrain lookup, so they hold even when Awake returns early.
    LimitSpawnPositions();
    // Raises the hill distance to at least one cell: the defaults, 0.6 and a cell size of 1, give
    // 1. The setters apply no such limit later.
    if (m_maxHillPropagationDistance < m_cellSize) m_maxHillPropagationDistance = m_cellSize;
    if (m_visualExtinguishThreshold > 1) m_visualExtinguishThreshold = 1;
    else if (m_visualExtinguishThreshold < 0) m_visualExtinguishThreshold = 0;
    if (m_combustionRate < 1) m_combustionRate = 1;
    if (m_propagationBias < 0.0000001f) {
        m_propagationBias = 0.0000001f;
        log.Info("Capping propagationBias to 0.0000001f, as it's to smaller or zero");
    }
    if (m_propagationBias > 1) {
        m_propagationBias = 1;
        log.Info("Capping propagationBias to 1.0f, as it's too large");
    }
    if (m_propagationHillBias < 1) {
        m_propagationHillBias = 1;
        log.Info("Capping propagationHillBias to 1.0f, as it's too small");
    }

    engine::Terrain* terrain = GetComponentInParent<engine::Terrain>();
    m_terrain = terrain;
    // With no terrain nothing is captured, and the null handle makes later write-backs and the
    // restore skip their writes.
    if (!terrain) {
        log.Error("Terrain not found! A Fire Manager should be a child of a Terrain object.");
        return;
    }

    m_terrainDetailWidth = terrain->DetailWidth();
    m_terrainDetailHeight = terrain->DetailHeight();
    m_terrainAlphaWidth = terrain->AlphamapWidth();
    m_terrainAlphaHeight = terrain->AlphamapHeight();

    if (m_maxGrassDetails) {
        const int prototypes = terrain->DetailPrototypeCount();
        // The index must name an existing prototype: the default of 1 on a terrain with a single
        // prototype falls back to 0.
        if (m_burntGrassDetailIndex >= prototypes || m_burntGrassDetailIndex < 0) {
            m_burntGrassDetailIndex = 0;
            log.Info("Burnt Grass Texture Index is higher/lower then the number of grass texture details set, setting to 0");
        }
        // Both lists are also visited fields, so they may already hold entries; emptying them
        // keeps position i equal to prototype i, which the write-back and the restore rely on.
        m_terrainMaps.clear();
        m_terrainMapsOriginal.clear();
        for (int i = 0; i < prototypes; ++i) {
            m_terrainMaps.push_back(terrain->GetDetailLayer(0, 0, m_terrainDetailWidth, m_terrainDetailHeight, i));
            m_terrainMapsOriginal.push_back(terrain->GetDetailLayer(0, 0, m_terrainDetailWidth, m_terrainDetailHeight, i));
        }
    } else {
        m_terrainMap = terrain->GetDetailLayer(0, 0, m_terrainDetailWidth, m_terrainDetailHeight, 0);
        m_terrainReplaceMap = terrain->GetDetailLayer(0, 0, m_terrainDetailWidth, m_terrainDetailHeight, 1);
        m_terrainMapOriginal = m_terrainMap;
        m_terrainReplaceMapOriginal = m_terrainReplaceMap;
    }

    m_terrainTexture = terrain->GetAlphamaps(0, 0, m_terrainAlphaWidth, m_terrainAlphaHeight);
    m_terrainTextureOriginal = m_terrainTexture;

    const int detailResolution = terrain->DetailResolution();
    const engine::Vec3 size = terrain->Size();
    // One texel ratio serves both axes, so x and z must be exactly equal. Returning here leaves
    // that ratio and the default spawn position unset, though the maps are already captured.
    if (size.x != size.z) {
        log.Info("X and Y size of terrain have to be the same.");
        return;
    }
    // A mismatch between the alpha map's layers and the configured textures is only logged; setup
    // carries on.
    if (m_terrainTexture.Size2() != int(m_terrainTextures.size()))
        log.Error("A different number of Terrain Textures are set in Fire Manager compared with the Terrain.");
    // For example, a detail resolution of 1024 across 512 world units gives 2 texels per unit.
    m_terrainDetailSize = float(detailResolution) / size.x;
    // An empty list would give a burning cell no visual at all, so it gets one entry.
    if (m_cellFireSpawnPositions->empty())
        m_cellFireSpawnPositions = std::make_shared<const std::vector<engine::Vec2>>(1, engine::Vec2(0.5f, 0.5f));
}

// Every burning cell clones one fire visual per entry, so the entries multiply the objects of
// a fire; beyond the budget they would make thousands of visuals a cell.
void FireManager::LimitSpawnPositions() {
    // Exactly 16 entries pass unchanged; of 20, the first 16 are kept and a warning is logged.
    if (!m_cellFireSpawnPositions || m_cellFireSpawnPositions->size() <= kMaxCellFireSpawnPositions) return;
    std::string text = "FireManager on ";
    text += GetObject().Path();
    text += ": ";
    text += std::to_string(m_cellFireSpawnPositions->size());
    text += " m_cellFireSpawnPositions are more than the budget of ";
    text += std::to_string(kMaxCellFireSpawnPositions);
    text += " fire visuals a cell; the first ";
    text += std::to_string(kMaxCellFireSpawnPositions);
    text += " are used.";
    GetLog().Warning(text);
    // The list is const and may be shared, so a shorter one is built instead of trimming it. The
    // reference stays valid during the copy, as the old list is let go only when the new pointer
    // is assigned.
    const auto& all = *m_cellFireSpawnPositions;
    m_cellFireSpawnPositions = std::make_shared<const std::vector<engine::Vec2>>(
        all.begin(), all.begin() + std::ptrdiff_t(kMaxCellFireSpawnPositions));
}

// The timer stands still without registered grids but runs on while nothing is dirty, so a change
// after a quiet spell is written at the next update. It restarts from 0, dropping any time beyond
// the interval.
void FireManager::Update() {
    if (m_activeFireGrids < 1) return;
    m_terrainUpdateTimer += GetTime().deltaTime;
    if (m_dirty && m_terrainUpdateTimer >= m_terrainUpdateTime) {
        StartRoutine(CoTerrainUpdate());
        m_terrainUpdateTimer = 0;
    }
}

// Each write asks WriteTarget again, so no terrain pointer is held across a wait. When writes are
// left out the waits still happen, and the routine takes as many frames as it would otherwise.
// With three prototypes, burnt grass kept and the ground texture replaced, that is seven waits:
// two per prototype and one for the texture.
engine::Routine FireManager::CoTerrainUpdate() {
    // Settings are read at each decision, not when the routine starts.
    if (!m_maxGrassDetails) {
        if (engine::Terrain* t = WriteTarget()) t->SetDetailLayer(0, 0, 0, m_terrainMap);
        co_await engine::WaitForFrame{};
        if (!m_removeGrassOnceBurnt) {
            if (engine::Terrain* t = WriteTarget()) t->SetDetailLayer(0, 0, 1, m_terrainReplaceMap);
            co_await engine::WaitForFrame{};
        }
    } else {
        // Tests the handle itself, not WriteTarget, so the loop runs its full course when writes
        // are left out and ends if the terrain is gone after a wait.
        for (int i = 0; m_terrain && i < m_terrain->DetailPrototypeCount(); ++i) {
            // The prototype count is read live and may exceed the number of layers captured in
            // Awake.
            if (i < int(m_terrainMaps.size()))
                if (engine::Terrain* t = WriteTarget()) t->SetDetailLayer(0, 0, i, m_terrainMaps[size_t(i)]);
            co_await engine::WaitForFrame{};
            if (!m_removeGrassOnceBurnt) {
                // The burnt layer is written again after each prototype's layer, with its index
                // checked against the captured layers.
                const int b = m_burntGrassDetailIndex;
                if (engine::Terrain* t = WriteTarget(); t && b >= 0 && b < int(m_terrainMaps.size()))
                    t->SetDetailLayer(0, 0, b, m_terrainMaps[size_t(b)]);
                co_await engine::WaitForFrame{};
            }
        }
    }
    if (m_replaceGroundTextureOnceBurnt) {
        if (engine::Terrain* t = WriteTarget()) t->SetAlphamaps(0, 0, m_terrainTexture);
        co_await engine::WaitForFrame{};
    }
    m_dirty = false;
}

// Restores everything in one call, without the frame waits of the write-back.
void FireManager::OnApplicationQuit() {
    if (!m_terrain) return;
    engine::Terrain* terrain = WriteTarget();
    // Nothing to put back here: with writes left out, CoTerrainUpdate has not touched the terrain
    // either.
    if (!terrain) {
    } else if (m_maxGrassDetails) {
        for (int i = 0; i < terrain->DetailPrototypeCount(); ++i)
            if (i < int(m_terrainMapsOriginal.size())) terrain->SetDetailLayer(0, 0, i, m_terrainMapsOriginal[size_t(i)]);
    } else {
        terrain->SetDetailLayer(0, 0, 0, m_terrainMapOriginal);
        terrain->SetDetailLayer(0, 0, 1, m_terrainReplaceMapOriginal);
    }
    if (terrain) terrain->SetAlphamaps(0, 0, m_terrainTextureOriginal);
    GetLog().Info("Restoring map original data");
}

}  // namespace fire
