#pragma once
// The arrival map as a picture: each texel coloured by its first-alight time on a scale from
// pale yellow (the earliest) through orange to dark red (the latest), texels never reached in
// grey; a legend with the scale and its times, the north arrow and a scale bar on the right.
// North is up.
#include <optional>

#include "analysis/arrival.h"
#include "analysis/georeferenced.h"
#include "analysis/image_io.h"

namespace analysis {

constexpr Rgb kArrivalNone{56, 56, 60};  ///< texels no fire reached

/// The scale's colour at fraction f (0 earliest, 1 latest; clamped).
Rgb ArrivalColour(double f);

/// Renders the map with texels of `scale` pixels (0: the largest that keeps the map within
/// 512 pixels, at least 1). With the landscape's frame the scale bar is in metres and the legend
/// gives the map's corner coordinates.
Image RenderArrivalPicture(const ArrivalMap& map, int scale = 0, const std::optional<GeoFrame>& frame = std::nullopt);

}  // namespace analysis
