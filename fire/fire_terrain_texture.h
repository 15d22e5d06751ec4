#pragma once
// Fuel values of one terrain texture layer, and the fuel record of one cell.
#include <cstdint>

#include "engine/core/fields.h"
#include "engine/core/random.h"

namespace fire {

class FireTerrainTexture {
public:
    FireTerrainTexture() : FireTerrainTexture(0, true, false) {}
    FireTerrainTexture(int32_t ID, bool flammable, bool scorchTexture);

    void Fields(engine::FieldVisitor& v);

    float CellHP(engine::Random& random) const { return random.Range(m_HPLowerValue, m_HPHigherValue); }
    float CellFuel(engine::Random& random) const { return random.Range(m_fuelLowerValue, m_fuelHigherValue); }
    float CellMoisture() const { return m_moisture; }
    float propagationSpeed() const { return m_firePropagationSpeed; }

    int32_t m_textureID = 0;            ///< alpha-map layer this record describes
    bool m_flammable = true;
    bool m_isGroundBurnTexture = false; ///< painted where ground has burnt
    float m_fuelLowerValue = 1;
    float m_fuelHigherValue = 2;
    float m_HPLowerValue = 1;
    float m_HPHigherValue = 2;
    float m_moisture = 0;
    float m_firePropagationSpeed = 20;
};

/// What a grid hands each cell at setup.
struct CellData {
    float HP = 0;
    float fuel = 0;
    float moisture = 0;
    float threshold = 0;         ///< share of the fuel below which visuals show extinguishing
    float combustionValue = 0;   ///< fuel burnt per second
    float airTemperature = 0;
    float propagationSpeed = 0;
    float cellSize = 0;          ///< world units, for the cell's detection box
};

}  // namespace fire
