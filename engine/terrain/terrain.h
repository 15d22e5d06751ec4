#pragma once
// The Terrain component: a height field with texture weights (the alpha map) and grass
// densities (detail layers), placed with its corner at its object's world position.
//
// Heights: N x N samples in 0..1, row-major with rows along z; sample j lies at
// j * size / (N - 1) from the corner along each axis, bilinear in between, and a height
// value of 1 is size.y world units. Alpha map: weights indexed [row, column, layer], rows
// along z. Detail layers: one grid of grass densities per grass prototype, [row, column].
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/grid.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

// Sizes a scene may give its terrain maps (docs/limits.md), checked before anything is allocated.
inline constexpr int kMaxMapSide = 16384;                  ///< samples or texels along one side
inline constexpr int kMaxMapLayers = 256;                  ///< alpha-map layers, detail prototypes
inline constexpr int64_t kMaxMapValues = int64_t(1) << 24;  ///< values in one map, all layers together

/// Height samples of a terrain (resolution x resolution, values 0..1, row = z). The samples
/// are never changed in place, so copies share them (the worlds of an ensemble, built from one
/// decoded scene, hold one copy); SetValues gives a terrain new ones.
struct TerrainHeights {
    int resolution = 2;
    const std::vector<float>& Values() const { return *m_values; }
    void SetValues(std::vector<float> values) { m_values = std::make_shared<const std::vector<float>>(std::move(values)); }
    void ShareValues(std::shared_ptr<const std::vector<float>> values) { m_values = std::move(values); }
    float At(int row, int column) const { return (*m_values)[size_t(row) * size_t(resolution) + size_t(column)]; }

private:
    std::shared_ptr<const std::vector<float>> m_values = std::make_shared<const std::vector<float>>(4, 0.f);
};

/// Texture weights [row, column, layer].
struct TerrainAlphamap {
    Grid3<float> weights{1, 1, 1, 1.f};
};

/// Grass densities, one [row, column] grid per grass prototype.
struct TerrainDetail {
    int width = 1;
    int height = 1;
    std::vector<Grid2<int32_t>> layers;
};

class Terrain : public Component {
public:
    void Fields(FieldVisitor& v) override;
    void Awake() override;

    Vec3 Size() const { return m_size; }                 ///< world size (y: height of a value 1)
    void SetSize(Vec3 size) {
        m_size = size;
        Changed();
    }
    Vec3 Position() const { return GetObject().Position(); }
    const std::string& ObjectName() const { return GetObject().Name(); }

    /// Height above the terrain's base at a world point, bilinear between samples; points
    /// beyond the edges take the edge's height.
    float SampleHeight(Vec3 worldPoint) const;
    /// The scene's active terrain: the first enabled Terrain, in scene order, on an object
    /// active in the hierarchy; null when there is none.
    static Terrain* Active(World& world);
    const TerrainHeights& Heights() const { return m_heights; }
    void SetHeights(TerrainHeights h) {
        m_heights = std::move(h);
        Changed();
    }

    int AlphamapWidth() const { return m_alphamap.weights.Size1(); }
    int AlphamapHeight() const { return m_alphamap.weights.Size0(); }
    int AlphamapLayers() const { return m_alphamap.weights.Size2(); }
    /// Weights of the region of `width` columns from column x and `height` rows from row y;
    /// texels beyond the map read 0.
    Grid3<float> GetAlphamaps(int x, int y, int width, int height) const;
    /// Writes weights with their [0, 0] at column x, row y; texels beyond the map are dropped.
    void SetAlphamaps(int x, int y, const Grid3<float>& weights);

    int DetailWidth() const { return m_detail.width; }
    int DetailHeight() const { return m_detail.height; }
    int DetailResolution() const { return m_detailResolution > 0 ? m_detailResolution : m_detail.width; }
    int DetailPrototypeCount() const { return int(m_detail.layers.size()); }
    /// Densities of prototype `layer` over a region, as [row, column]; a missing layer or
    /// texels beyond the map read 0 (a missing layer is logged once).
    Grid2<int32_t> GetDetailLayer(int x, int y, int width, int height, int layer) const;
    /// Writes densities of prototype `layer` with their [0, 0] at column x, row y.
    void SetDetailLayer(int x, int y, int layer, const Grid2<int32_t>& densities);

    const Grid3<float>& Alphamap() const { return m_alphamap.weights; }
    const TerrainDetail& Detail() const { return m_detail; }
    void SetAlphamap(Grid3<float> w) {
        m_alphamap.weights = std::move(w);
        Changed();
    }
    void SetDetail(TerrainDetail d) {
        m_detail = std::move(d);
        Changed();
    }
    /// Changes whenever the size, heights or maps are set through this class, to a number no
    /// terrain of this process had before: whoever keeps a copy of them (the renderer's GPU
    /// textures) compares one number instead of the maps.
    uint64_t Revision() const { return m_revision; }

private:
    void ReportMissingLayer(int layer) const;
    void Changed();
    Vec3 m_size{64, 10, 64};
    TerrainHeights m_heights;
    TerrainAlphamap m_alphamap;
    TerrainDetail m_detail;
    int32_t m_detailResolution = 0;  ///< detail texels across the terrain; 0: the detail width
    mutable bool m_reportedMissingLayer = false;
    uint64_t m_revision = NextRevision();
    static uint64_t NextRevision();
};

/// The scene's wind: main strength, blowing along its object's forward axis.
class WindSource : public Component {
public:
    void Fields(FieldVisitor& v) override;
    float WindMain() const { return m_windMain; }
    void SetWindMain(float w) { m_windMain = w; }
    Quat Rotation() const { return GetObject().Rotation(); }

private:
    float m_windMain = 1;
};

/// A particle system; switched by activating its object. Simulates nothing headless.
class ParticleSystem : public Component {
public:
    void Fields(FieldVisitor& v) override;
    Color StartColor() const { return m_startColor; }
    void SetStartColor(Color c) { m_startColor = c; }

private:
    Color m_startColor{1, 1, 1, 1};
};

}  // namespace engine
