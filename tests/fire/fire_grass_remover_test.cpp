// The grass remover: the window around a burnt-out cell, replacing or removing grass in the
// working detail layers, and the scorch texture painted under the window's inner block.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

using engine::Vec3;
using Cells = std::set<std::pair<int, int>>;  ///< (row, column)

class FireGrassRemoverTest : public FireTest {
protected:
    void LoadRemover(FireScene scene) {
        scene.extraObjects = R"({"name": "Remover", "components": [{"type": "FireGrassRemover"}]})";
        Load(scene);
        Step();
    }
    fire::FireGrassRemover& Remover() const {
        return *world->FindByPath("/Remover")->GetComponent<fire::FireGrassRemover>();
    }
    /// The texels [row, column] of a detail layer that differ from value.
    static Cells Differing(const fire::DetailLayer& layer, int value) {
        Cells out;
        for (int r = 0; r < layer.Size0(); ++r)
            for (int c = 0; c < layer.Size1(); ++c)
                if (layer(r, c) != value) out.insert({r, c});
        return out;
    }
    /// The alpha texels that are wholly the given layer.
    Cells WhollyLayer(int layer) const {
        Cells out;
        const fire::AlphaMap& a = Manager()->terrainAlpha();
        for (int r = 0; r < a.Size0(); ++r)
            for (int c = 0; c < a.Size1(); ++c) {
                bool whole = true;
                for (int l = 0; l < a.Size2(); ++l) whole = whole && a(r, c, l) == (l == layer ? 1.f : 0.f);
                if (whole) out.insert({r, c});
            }
        return out;
    }
    static Cells Block(int row0, int row1, int column0, int column1) {
        Cells out;
        for (int r = row0; r <= row1; ++r)
            for (int c = column0; c <= column1; ++c) out.insert({r, c});
        return out;
    }
    std::vector<float> PixelPoints() const {
        return FieldsOf("/Remover", "FireGrassRemover")["m_pixelPoints"].get<std::vector<float>>();
    }
};

// At (5.5, 7.5) with one texel per unit and radius 1 the window is rows 6..8, columns 4..6, and
// its inner block rows 7..8, columns 5..6.
TEST_F(FireGrassRemoverTest, ReplacingSwapsGrassForBurntGrassAndScorchesTheInnerBlock) {
    FireScene scene;
    scene.detail.Set(0, 7, 5, 0);  // a window texel without grass
    LoadRemover(scene);
    Manager()->dirty(false);
    Remover().DeleteGrassOnPosition(Vec3(5.5f, 0, 7.5f));
    Cells grassLeft = Block(6, 8, 4, 6);
    EXPECT_EQ(Differing(Manager()->terrainMap(), 5), grassLeft);
    grassLeft.erase({7, 5});
    EXPECT_EQ(Differing(Manager()->terrainReplacementMap(), 0), grassLeft);
    EXPECT_EQ(Manager()->terrainReplacementMap()(6, 4), 1);
    EXPECT_EQ(WhollyLayer(kScorch), Block(7, 8, 5, 6));
    EXPECT_EQ(WhollyLayer(kGrass).size(), 256u - 4u);
    EXPECT_TRUE(Manager()->dirty());
    EXPECT_EQ(PixelPoints(), (std::vector<float>{8.5f, 6.5f, 6.5f, 4.5f}));
    // The terrain itself waits for the write-back.
    EXPECT_EQ(TerrainComponent()->Detail().layers[0](7, 6), 5);
}

TEST_F(FireGrassRemoverTest, RemovingClearsGrassAndLeavesTheBurntLayerAlone) {
    FireScene scene;
    scene.managerFields["m_removeGrassOnceBurnt"] = "true";
    scene.detail.Set(1, 6, 6, 3);
    LoadRemover(scene);
    Remover().DeleteGrassOnPosition(Vec3(5.5f, 0, 7.5f));
    EXPECT_EQ(Differing(Manager()->terrainMap(), 5), Block(6, 8, 4, 6));
    EXPECT_EQ(Differing(Manager()->terrainReplacementMap(), 0), (Cells{{6, 6}}));
    EXPECT_EQ(WhollyLayer(kScorch), Block(7, 8, 5, 6));
}

TEST_F(FireGrassRemoverTest, WindowIsCutAtTheTerrainsEdges) {
    LoadRemover(FireScene{});
    Remover().DeleteGrassOnPosition(Vec3(0.3f, 0, 0.4f));
    EXPECT_EQ(Differing(Manager()->terrainMap(), 5), Block(0, 1, 0, 1));
    EXPECT_EQ(WhollyLayer(kScorch), (Cells{{1, 1}}));
    EXPECT_EQ(PixelPoints(), (std::vector<float>{0.4f + 1, 0, 0.3f + 1, 0}));

    // At the far corner the bounds clamp to the last texel and no texel is strictly inside.
    Remover().DeleteGrassOnPosition(Vec3(15.6f, 0, 15.6f));
    Cells both = Block(0, 1, 0, 1);
    const Cells corner = Block(14, 15, 14, 15);
    both.insert(corner.begin(), corner.end());
    EXPECT_EQ(Differing(Manager()->terrainMap(), 5), both);
    EXPECT_EQ(WhollyLayer(kScorch), (Cells{{1, 1}}));
}

TEST_F(FireGrassRemoverTest, RadiusCountsInDetailTexelsAndPositionsScaleByTheDetailSize) {
    FireScene scene;
    scene.sizeX = scene.sizeZ = 8;  // two detail texels per unit
    scene.detailResolution = 16;
    LoadRemover(scene);
    Remover().DeleteGrassOnPosition(Vec3(2.25f, 0, 3.25f));
    EXPECT_EQ(Differing(Manager()->terrainMap(), 5), Block(5, 7, 3, 5));
    EXPECT_EQ(WhollyLayer(kScorch), Block(6, 7, 4, 5));

    Remover().radius(2);
    Remover().DeleteGrassOnPosition(Vec3(6.25f, 0, 5.25f));
    const Cells wide = Block(8, 12, 10, 14);
    Cells expected = Block(5, 7, 3, 5);
    expected.insert(wide.begin(), wide.end());
    EXPECT_EQ(Differing(Manager()->terrainMap(), 5), expected);
}

TEST_F(FireGrassRemoverTest, WithoutABurntGroundTextureLayerZeroIsPainted) {
    FireScene scene;
    scene.alpha = Alpha(16, 16, 4, {0, 1, 0, 0});
    scene.textures[kScorch].scorch = false;
    LoadRemover(scene);
    Remover().DeleteGrassOnPosition(Vec3(5.5f, 0, 7.5f));
    EXPECT_EQ(WhollyLayer(kGrass), Block(7, 8, 5, 6));
}

TEST_F(FireGrassRemoverTest, EveryPrototypeModeReplacesIntoTheBurntLayer) {
    FireScene scene;
    scene.detail = Detail(16, 16, {0, 0, 0});
    scene.detail.Set(0, 6, 4, 5);  // grass in layer 0
    scene.detail.Set(1, 6, 5, 2);  // burnt grass already
    scene.detail.Set(2, 6, 6, 7);  // grass in layer 2
    scene.detail.Set(2, 5, 5, 7);  // outside the window
    scene.managerFields["m_maxGrassDetails"] = "true";
    scene.managerFields["m_burntGrassDetailIndex"] = "1";
    LoadRemover(scene);
    Remover().DeleteGrassOnPosition(Vec3(5.5f, 0, 7.5f));
    const std::vector<fire::DetailLayer>& maps = Manager()->terrainMaps();
    EXPECT_EQ(Differing(maps[0], 0), Cells{});
    EXPECT_EQ(Differing(maps[1], 0), (Cells{{6, 4}, {6, 5}, {6, 6}}));
    EXPECT_EQ(maps[1](6, 5), 1);
    EXPECT_EQ(Differing(maps[2], 0), (Cells{{5, 5}}));

    scene.managerFields["m_removeGrassOnceBurnt"] = "true";
    LoadRemover(scene);
    Remover().DeleteGrassOnPosition(Vec3(5.5f, 0, 7.5f));
    for (size_t p = 0; p < 3; ++p)
        EXPECT_EQ(Differing(Manager()->terrainMaps()[p], 0), p == 2 ? (Cells{{5, 5}}) : Cells{});
}

TEST_F(FireGrassRemoverTest, BurntOutCellsOfAGridClearTheGroundUnderThem) {
    FireScene scene;
    for (Texture& t : scene.textures) t.fuelLower = t.fuelHigher = 0.05f;
    scene.grid = GridAt(8, 0, 8, 1, 1);
    Load(scene);
    Step(2);
    ASSERT_TRUE(Cell(0, 0)->isExtinguished());
    // The cell at (8, 8): radius 1 cell size, window rows and columns 7..9, inner block [8][8].
    EXPECT_EQ(Differing(Manager()->terrainMap(), 5), Block(7, 9, 7, 9));
    EXPECT_EQ(WhollyLayer(kScorch), (Cells{{8, 8}}));
}

}  // namespace
}  // namespace fire_test
