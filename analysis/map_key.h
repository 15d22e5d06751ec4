#pragma once
// The key every map picture carries beside its map: a north arrow, a scale bar, and for a
// landscape placed on the map the coordinates of the map's south-west and north-east corners.
// Drawn in the picture's legend panel, so it never hides part of the map.
#include <optional>
#include <string>

#include "analysis/image_io.h"

namespace analysis {

struct GeoFrame;

/// What the key says about a map.
struct MapKey {
    double unitsPerPixel = 0;  ///< map units (metres for a landscape, else world units) per map pixel
    bool metres = false;       ///< true: the map units are metres (a landscape with a Georeference)
    /// The map's corners in map coordinates; shown only for a landscape on the map.
    struct Corners {
        double west = 0, south = 0, east = 0, north = 0;
    };
    std::optional<Corners> corners;
};

/// The key of a map whose pixel (0, mapHeight) is world (originX, originZ), `pixelsPerUnit`
/// pixels a world unit, `mapWidth` x `mapHeight` pixels; in the landscape's metres and
/// coordinates when it has a frame.
MapKey MakeMapKey(const std::optional<GeoFrame>& frame, double originX, double originZ, double pixelsPerUnit,
                  int mapWidth, int mapHeight);

/// A scale bar: the longest 1, 2 or 5 times a power of ten map units that is at most maxPixels
/// long; pixels is 0 when unitsPerPixel is no positive number.
struct ScaleBar {
    double length = 0;  ///< map units
    int pixels = 0;
    std::string label;  ///< "500 m", "2 km", "20 units"
};
ScaleBar ChooseScaleBar(double unitsPerPixel, bool metres, int maxPixels);

constexpr int kScaleBarMaxPixels = 150;

/// Where DrawMapKey put its parts (for checks).
struct MapKeyPlacement {
    int arrowX = 0, arrowTop = 0, arrowBottom = 0;  ///< the arrow's middle column, tip and base rows
    int barX = 0, barY = 0;                         ///< the bar's first column and middle row
    ScaleBar bar;
};

/// Draws the key with its top-left corner at (x, y) in `ink` (text, arrow, bar frame) on a panel
/// of colour `back`; with a null image only measures. Returns the key's height in pixels.
int DrawMapKey(Image* image, int x, int y, const MapKey& key, Rgb ink, Rgb back, MapKeyPlacement* placement = nullptr);

}  // namespace analysis
