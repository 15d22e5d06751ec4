/*
 * Names the serialized fields of the map placement and the layer legend for a FieldVisitor, and
 * finds either component by searching the world and taking the first match.
 */
#include "engine/terrain/georeference.h"

#include "engine/scene/world.h"

namespace engine {

void Georeference::Fields(FieldVisitor& v) {
    v("crs", m_crs);
    v("originX", m_originX);
    v("originY", m_originY);
    v("unitSize", m_unitSize);
    v("columns", m_columns);
    v("rows", m_rows);
    v("elevationBase", m_elevationBase);
}

const Georeference* Georeference::Find(const World& world) {
    const auto found = world.FindObjectsOfType<Georeference>(true);
    return found.empty() ? nullptr : found.front();
}

void TerrainLegend::Fields(FieldVisitor& v) {
    v("names", m_names);
    v("colors", m_colors);
}

// Null when the scene holds no legend, so callers must test the result.
const TerrainLegend* TerrainLegend::Find(const World& world) {
    const auto found = world.FindObjectsOfType<TerrainLegend>(true);
    return found.empty() ? nullptr : found.front();
}

}  // namespace engine
