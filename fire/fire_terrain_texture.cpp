/*
 * Fills in the burn values of one terrain layer and lists them by name for a field visitor.
 */
#include "fire/fire_terrain_texture.h"

namespace fire {

FireTerrainTexture::FireTerrainTexture(int32_t ID, bool flammable, bool scorchTexture)
    : m_textureID(ID), m_flammable(flammable), m_isGroundBurnTexture(scorchTexture) {
    // Zero for both ends of a range makes CellHP and CellFuel draw from 0 to 0. This happens only
    // at construction: changing m_flammable later leaves the numbers as they are.
    if (!flammable) {
        m_firePropagationSpeed = 0;
        m_fuelLowerValue = 0;
        m_fuelHigherValue = 0;
        m_HPLowerValue = 0;
        m_HPHigherValue = 0;
    }
}

void FireTerrainTexture::Fields(engine::FieldVisitor& v) {
    v("m_textureID", m_textureID);
    v("m_flammable", m_flammable);
    v("m_isGroundBurnTexture", m_isGroundBurnTexture);
    v("m_fuelLowerValue", m_fuelLowerValue);
    v("m_fuelHigherValue", m_fuelHigherValue);
    v("m_HPLowerValue", m_HPLowerValue);
    v("m_HPHigherValue", m_HPHigherValue);
    v("m_moisture", m_moisture);
    v("m_firePropagationSpeed", m_firePropagationSpeed);
}

}  // namespace fire
