#pragma once
// A top-down picture of a world: the terrain's texture layers in their colours blended by
// weight, grass shaded by density, hill shading from the heights; over it every fire grid's
// cells coloured by state, node chains and their nodes by state, and igniters; on the right a
// legend with the simulated time. North is up, east to the right.
#include <string>
#include <vector>

#include "analysis/image_io.h"

namespace engine {
class World;
}

namespace analysis {

/// The colours of the picture (docs/analysis.md shows them).
namespace colours {
constexpr Rgb kHeating{255, 214, 0};
constexpr Rgb kAlight{255, 72, 0};
constexpr Rgb kDying{150, 20, 40};
constexpr Rgb kExtinguished{70, 62, 74};
constexpr Rgb kNodeCold{235, 235, 235};
constexpr Rgb kNodeBurning{255, 150, 0};
constexpr Rgb kNodeLow{200, 40, 160};
constexpr Rgb kNodeBurnt{10, 10, 10};
constexpr Rgb kChainLink{200, 200, 200};
constexpr Rgb kIgniter{0, 220, 255};
constexpr Rgb kIgniterSpent{0, 110, 128};
constexpr Rgb kGrass{30, 120, 25};
constexpr Rgb kBurntGrass{75, 55, 30};
constexpr Rgb kNoTerrain{96, 96, 96};
constexpr Rgb kLegendBack{30, 30, 34};
constexpr Rgb kLegendText{240, 240, 240};
constexpr float kExtinguishedOpacity = 0.6f;  ///< burnt cells let the ground show through
/// Colour of texture layer i; the burnt-ground layer (the fire manager's scorch texture) is dark.
Rgb Layer(int layer, bool burntGround);
}  // namespace colours

struct PictureOptions {
    int mapSide = 512;  ///< pixels along the terrain's longer side
};

/// Where the terrain lies in a picture: pixel (x, y) of the map covers world x from
/// originX + x / pixelsPerUnit, world z from originZ + (mapHeight - y) / pixelsPerUnit downwards.
struct PictureLayout {
    int mapWidth = 0;
    int mapHeight = 0;
    double pixelsPerUnit = 1;
    double originX = 0;  ///< world x of the terrain's west edge
    double originZ = 0;  ///< world z of the terrain's south edge
    int legendX = 0;     ///< first column of the legend panel
    /// The pixel column and row over a world point (may lie outside the map).
    int PixelX(double worldX) const;
    int PixelY(double worldZ) const;
};

/// Renders the world as it is now. Reads only.
Image RenderPicture(const engine::World& world, const PictureOptions& options = {}, PictureLayout* layout = nullptr);

/// The colours that must stay exact in a palette image (the legend's).
std::vector<Rgb> PictureKeyColours();
/// The same and the colours of the world's TerrainLegend.
std::vector<Rgb> PictureKeyColours(const engine::World& world);

}  // namespace analysis
