#pragma once
// The arrival map as a picture: each texel coloured by its first-alight time on a scale from
// pale yellow (the earliest) through orange to dark red (the latest), texels never reached in
// grey; a legend with the scale and its times on the right. North is up.
#include "analysis/arrival.h"
#include "analysis/image_io.h"

namespace analysis {

constexpr Rgb kArrivalNone{56, 56, 60};  ///< texels no fire reached

/// The scale's colour at fraction f (0 earliest, 1 latest; clamped).
Rgb ArrivalColour(double f);

/// Renders the map with texels of `scale` pixels (0: the largest that keeps the map within
/// 512 pixels, at least 1).
Image RenderArrivalPicture(const ArrivalMap& map, int scale = 0);

}  // namespace analysis
