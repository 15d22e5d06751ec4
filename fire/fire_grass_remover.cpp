/*
 * Burns the grass and ground around a position into the fire manager's maps. Start finds the
 * manager and caches the detail-to-alpha ratios, the scorch texture and the replace choice;
 * without a manager, DeleteGrassOnPosition does nothing. RemoveGrass then makes two passes over
 * one square of detail cells, the first clearing or swapping grass, the second painting the alpha
 * map.
 */
#include "fire/fire_grass_remover.h"

#include "engine/core/fields.h"

namespace fire {

void FireGrassRemover::Fields(engine::FieldVisitor& v) {
    v("m_fireManager", m_fireManager);
    v("m_pixelPoints", m_pixelPoints);
    v("m_radius", m_radius);
    v("m_scorchmarkTexture", m_scorchmarkTexture);
    v("m_DToAWidth", m_DToAWidth);
    v("m_DToAHeight", m_DToAHeight);
    v("m_replaceGrass", m_replaceGrass);
}

void FireGrassRemover::Start() {
    FireManager* manager = GetWorld().FindObjectOfType<FireManager>();
    m_fireManager = manager;
    if (!manager) return;
    // Detail cells per alpha cell: 1024 over 512 gives 2. An empty alpha map gives 0, which
    // RemoveGrass checks before dividing.
    m_DToAWidth = manager->alphaWidth() != 0 ? manager->terrainWidth() / manager->alphaWidth() : 0;
    m_DToAHeight = manager->alphaHeight() != 0 ? manager->terrainHeight() / manager->alphaHeight() : 0;
    for (const FireTerrainTexture& t : manager->terrainTextures())
        if (t.m_isGroundBurnTexture) {
            m_scorchmarkTexture = t.m_textureID;
            break;
        }
    m_replaceGrass = !manager->removeGrassOnceBurnt();
}

void FireGrassRemover::DeleteGrassOnPosition(engine::Vec3 position) {
    FireManager* manager = m_fireManager.Get();
    if (!manager) return;  // nothing to edit
    RemoveGrass(manager->terrain(), position);
}

void FireGrassRemover::RemoveGrass(engine::Terrain*, engine::Vec3 position) {
    FireManager& m = *m_fireManager.Get();
    const float ds = m.terrainDetailSize();
    const float r = m_radius;
    const int detailWidth = m.terrainWidth();
    const int detailHeight = m.terrainHeight();
    // In order: z high, z low, x high, x low. The radius is added after scaling, so it counts
    // detail cells: x 10 at scale 2 with radius 3 spans 17 to 23. On a 512 by 512 map the clamp
    // below turns 515 into 511.
    m_pixelPoints = {position.z * ds + r, position.z * ds - r, position.x * ds + r, position.x * ds - r};
    for (float& b : m_pixelPoints) {
        if (b < 0) b = 0;
        if (b >= float(detailHeight) || b >= float(detailWidth)) b = float(detailHeight - 1);
    }
    using engine::TruncateToInt;
    const int i0 = TruncateToInt(m_pixelPoints[3]), i1 = TruncateToInt(m_pixelPoints[2]);
    const int j0 = TruncateToInt(m_pixelPoints[1]), j1 = TruncateToInt(m_pixelPoints[0]);

    const int prototypes = m.terrain() ? m.terrain()->DetailPrototypeCount() : 0;
    std::vector<DetailLayer>& maps = m.terrainMaps();
    DetailLayer& grass = m.terrainMap();
    DetailLayer& burnt = m.terrainReplacementMap();
    const int burntIndex = m.burntGrassDetailIndex();
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            if (m.maxGrassDetails()) {
                for (int p = 0; p < prototypes && p < int(maps.size()); ++p) {
                    DetailLayer& layer = maps[size_t(p)];
                    if (!layer.InRange(j, i)) continue;
                    if (m_replaceGrass) {
                        if (layer(j, i) != 0) {
                            layer.At(j, i) = 0;
                            // When p reaches the burnt layer itself, its cell is cleared and at
                            // once set back to 1, so ground burnt earlier stays burnt.
                            if (burntIndex >= 0 && burntIndex < int(maps.size()) && maps[size_t(burntIndex)].InRange(j, i))
                                maps[size_t(burntIndex)].At(j, i) = 1;
                        }
                    } else {
                        layer.At(j, i) = 0;
                    }
                }
            } else if (grass.InRange(j, i)) {
                if (m_replaceGrass) {
                    if (grass(j, i) != 0) {
                        grass.At(j, i) = 0;
                        if (burnt.InRange(j, i)) burnt.At(j, i) = 1;
                    }
                } else {
                    grass.At(j, i) = 0;
                }
            }
            m.dirty(true);
        }
    }

    AlphaMap& alpha = m.terrainAlpha();
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            // Strict bounds leave out the rim that the grass pass includes: 17 to 23 paints 18 to
            // 22.
            if (!(m_pixelPoints[3] < float(i) && float(i) < m_pixelPoints[2] && m_pixelPoints[1] < float(j) &&
                  float(j) < m_pixelPoints[0]))
                continue;
            const int a = m_DToAWidth != 0 ? j / m_DToAWidth : 0;
            const int c = m_DToAHeight != 0 ? i / m_DToAHeight : 0;
            if (!alpha.InRange(a, c, 0)) continue;
            // Clearing the layers first leaves a valid scorch texture as the sole weight. Detail
            // cells sharing an alpha cell, such as 6 and 7 at ratio 2, just repeat the same write.
            for (int l = 0; l < alpha.Size2(); ++l) alpha.At(a, c, l) = 0;
            if (m_scorchmarkTexture >= 0 && m_scorchmarkTexture < alpha.Size2()) alpha.At(a, c, m_scorchmarkTexture) = 1;
        }
    }
}

}  // namespace fire
