#pragma once
// The scene's fire settings and the working and pristine copies of the terrain's maps.
//
// At creation the settings are clamped, the terrain (on this object or above) is found and its
// alpha map and detail layers are captured twice. While grids are registered the working maps
// are written back to the terrain at intervals, one map per frame; at quit the pristine maps
// are written back so the terrain ends as it began.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/grid.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"
#include "fire/fire_terrain_texture.h"

namespace fire {

using DetailLayer = engine::Grid2<int32_t>;  ///< grass densities [row, column]
using AlphaMap = engine::Grid3<float>;       ///< texture weights [row, column, layer]
using SpawnPositions = std::shared_ptr<const std::vector<engine::Vec2>>;

class FireManager : public engine::Behaviour {
public:
    /// Fire visuals a burning cell may place: entries of m_cellFireSpawnPositions beyond it
    /// are dropped at creation (docs/limits.md).
    static constexpr size_t kMaxCellFireSpawnPositions = 16;

    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void OnApplicationQuit() override;

    void AddActiveFireGrid() { ++m_activeFireGrids; }
    void RemoveActiveFireGrid() { --m_activeFireGrids; }
    engine::Routine CoTerrainUpdate();

    // Properties: each reads or writes its field and nothing else.
    engine::WindSource* windzone() const { return m_windZone.Get(); }
    void windzone(engine::WindSource* w) { m_windZone = w; }
    int32_t preAllocatedFireIndexSize() const { return m_preAllocatedFireIndexSize; }
    void preAllocatedFireIndexSize(int32_t v) { m_preAllocatedFireIndexSize = v; }
    float airTemperature() const { return m_airTemperature; }
    void airTemperature(float v) { m_airTemperature = v; }
    float groundMoisture() const { return m_groundMoisture; }
    void groundMoisture(float v) { m_groundMoisture = v; }
    float cellSize() const { return m_cellSize; }
    void cellSize(float v) { m_cellSize = v; }
    std::vector<DetailLayer>& terrainMaps() { return m_terrainMaps; }
    DetailLayer& terrainMap() { return m_terrainMap; }
    DetailLayer& terrainReplacementMap() { return m_terrainReplaceMap; }
    AlphaMap& terrainAlpha() { return m_terrainTexture; }
    float propagationBias() const { return m_propagationBias; }
    void propagationBias(float v) { m_propagationBias = v; }
    float propagationWindBias() const { return m_propagationWindBias; }
    void propagationWindBias(float v) { m_propagationWindBias = v; }
    float propagationHillBias() const { return m_propagationHillBias; }
    void propagationHillBias(float v) { m_propagationHillBias = v; }
    float maxHillPropagationDistance() const { return m_maxHillPropagationDistance; }
    void maxHillPropagationDistance(float v) { m_maxHillPropagationDistance = v; }
    float visualExtinguishThreshold() const { return m_visualExtinguishThreshold; }
    void visualExtinguishThreshold(float v) { m_visualExtinguishThreshold = v; }
    bool daytime() const { return m_dayTime; }
    void daytime(bool v) { m_dayTime = v; }
    bool dirty() const { return m_dirty; }
    void dirty(bool v) { m_dirty = v; }
    engine::Terrain* terrain() const { return m_terrain.Get(); }
    float combustionRate() const { return m_combustionRate; }
    float nodeCombustionRate() const { return m_nodeCombustionRate; }
    float terrainDetailSize() const { return m_terrainDetailSize; }
    int32_t terrainWidth() const { return m_terrainDetailWidth; }
    int32_t terrainHeight() const { return m_terrainDetailHeight; }
    int32_t alphaWidth() const { return m_terrainAlphaWidth; }
    int32_t alphaHeight() const { return m_terrainAlphaHeight; }
    const std::vector<FireTerrainTexture>& terrainTextures() const { return m_terrainTextures; }
    bool detailedSimulation() const { return m_detailedSimulation; }
    const SpawnPositions& cellFireSpawnPositions() const { return m_cellFireSpawnPositions; }
    bool staggeredGridConstruction() const { return m_staggeredGridConstruction; }
    bool removeGrassOnceBurnt() const { return m_removeGrassOnceBurnt; }
    bool maxGrassDetails() const { return m_maxGrassDetails; }
    int32_t burntGrassDetailIndex() const { return m_burntGrassDetailIndex; }
    int32_t burntGrassTextureIndex() const { return m_burntGrassTextureIndex; }
    bool replaceGroundTextureOnceBurnt() const { return m_replaceGroundTextureOnceBurnt; }
    int32_t activeFireGrids() const { return m_activeFireGrids; }

private:
    void LimitSpawnPositions();

    /// The terrain the maps are copied to; none in a run that leaves terrain writes out.
    engine::Terrain* WriteTarget() const {
        return GetWorld().Unwatched().skipTerrainWrites ? nullptr : m_terrain.Get();
    }
    engine::Handle<engine::Terrain> m_terrain;
    engine::Handle<engine::WindSource> m_windZone;
    int32_t m_preAllocatedFireIndexSize = 65;
    float m_airTemperature = 0;
    float m_groundMoisture = 0;
    float m_cellSize = 1;
    SpawnPositions m_cellFireSpawnPositions = std::make_shared<const std::vector<engine::Vec2>>();
    float m_combustionRate = 5;
    float m_nodeCombustionRate = 5;
    float m_propagationBias = 0.4f;
    float m_propagationHillBias = 1;
    float m_propagationWindBias = 0.99f;
    float m_maxHillPropagationDistance = 0.6f;
    float m_visualExtinguishThreshold = 0.2f;
    bool m_dayTime = true;
    std::vector<FireTerrainTexture> m_terrainTextures;
    int32_t m_burntGrassTextureIndex = 0;
    bool m_detailedSimulation = false;
    bool m_removeGrassOnceBurnt = false;
    bool m_replaceGroundTextureOnceBurnt = true;
    float m_terrainUpdateTime = 1;  ///< seconds between write-backs
    bool m_staggeredGridConstruction = true;
    bool m_maxGrassDetails = false;
    int32_t m_burntGrassDetailIndex = 1;

    float m_terrainUpdateTimer = 0;  ///< seconds towards the next write-back
    std::vector<DetailLayer> m_terrainMaps;
    std::vector<DetailLayer> m_terrainMapsOriginal;
    DetailLayer m_terrainMap;
    DetailLayer m_terrainMapOriginal;
    DetailLayer m_terrainReplaceMap;
    DetailLayer m_terrainReplaceMapOriginal;
    AlphaMap m_terrainTexture;
    AlphaMap m_terrainTextureOriginal;
    float m_terrainDetailSize = 0;  ///< detail texels per world unit
    int32_t m_terrainDetailWidth = 0;
    int32_t m_terrainDetailHeight = 0;
    int32_t m_terrainAlphaWidth = 0;
    int32_t m_terrainAlphaHeight = 0;
    bool m_dirty = false;
    int32_t m_activeFireGrids = 0;
};

}  // namespace fire
