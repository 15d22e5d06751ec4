#pragma once
// Where a landscape lies on the Earth, and what its texture layers are called: engine data
// that `ember import` writes beside the Terrain so that every output of a run can be placed on
// the map again. The simulation never reads it.
//
// World x runs east and world z north, as map X and Y do: the map point of world (x, z) is
// (originX + x * unitSize, originY + z * unitSize). The landscape's data covers world
// [0, columns) x [0, rows); the rest of the square terrain is padding.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class World;

class Georeference : public Component {
public:
    void Fields(FieldVisitor& v) override;

    const std::string& Crs() const { return m_crs; }
    double OriginX() const { return m_originX; }
    double OriginY() const { return m_originY; }
    double UnitSize() const { return m_unitSize; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    double ElevationBase() const { return m_elevationBase; }

    /// The first Georeference of the scene, in scene order, inactive objects included; null
    /// when the scene has none.
    static const Georeference* Find(const World& world);

private:
    std::string m_crs;            ///< the coordinate system as WKT; empty when the source had none
    double m_originX = 0;         ///< map X of world x = 0 (the west edge of the data)
    double m_originY = 0;         ///< map Y of world z = 0 (the south edge of the data)
    double m_unitSize = 1;        ///< map units per world unit
    int32_t m_columns = 0;        ///< world units of data along x
    int32_t m_rows = 0;           ///< world units of data along z
    double m_elevationBase = 0;   ///< elevation in metres at terrain height 0
};

/// Names and picture colours of the terrain's texture layers, one entry per alpha-map layer.
class TerrainLegend : public Component {
public:
    void Fields(FieldVisitor& v) override;
    const std::vector<std::string>& Names() const { return m_names; }
    const std::vector<Color>& Colors() const { return m_colors; }
    static const TerrainLegend* Find(const World& world);

private:
    std::vector<std::string> m_names;
    std::vector<Color> m_colors;  ///< [r, g, b, a], 0..1
};

}  // namespace engine
