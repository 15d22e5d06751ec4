/*
 * Builds the north arrow, scale bar and corner coordinates that go beside a map. MakeMapKey turns
 * the picture's scale and optional map frame into a MapKey, and DrawMapKey lays that key out from
 * top to bottom, asking ChooseScaleBar for a round bar length on the way. DrawMapKey can run
 * without an image, so a caller can measure the key before it creates the picture.
 */
#include "analysis/map_key.h"

#include <cmath>

#include "analysis/bitmap_text.h"
#include "analysis/georeferenced.h"
#include "analysis/text_format.h"

namespace analysis {

MapKey MakeMapKey(const std::optional<GeoFrame>& frame, double originX, double originZ, double pixelsPerUnit,
                  int mapWidth, int mapHeight) {
    MapKey key;
    const double unit = frame ? frame->unitSize : 1.0;
    // With a unitSize of 10 and 4 pixels a unit this is 2.5 metres per pixel, so a map 800 pixels
    // wide spans 2000 metres. A scale that is not positive gives 0, which makes ChooseScaleBar
    // return an empty bar.
    key.unitsPerPixel = pixelsPerUnit > 0 ? unit / pixelsPerUnit : 0;
    if (!frame) return key;
    key.metres = true;
    MapKey::Corners c;
    c.west = frame->originX + originX * unit;
    c.south = frame->originY + originZ * unit;
    c.east = c.west + mapWidth * key.unitsPerPixel;
    c.north = c.south + mapHeight * key.unitsPerPixel;
    key.corners = c;
    return key;
}

ScaleBar ChooseScaleBar(double unitsPerPixel, bool metres, int maxPixels) {
    ScaleBar bar;
    if (!(unitsPerPixel > 0) || !std::isfinite(unitsPerPixel) || maxPixels < 1) return bar;
    // At 2.5 metres per pixel and 150 pixels the target is 375: power is 100, 1000 and 500 are too
    // long, and 200 fits, giving 80 pixels and "200 m".
    const double target = unitsPerPixel * maxPixels;
    // Powers of ten by repeated steps rather than pow(), so that 500 is 500 exactly.
    const int exponent = int(std::floor(std::log10(target)));
    double power = 1;
    for (int i = 0; i < std::abs(exponent); ++i) power *= 10;
    if (exponent < 0) power = 1 / power;
    for (double candidate : {power * 10, power * 5, power * 2, power, power / 2})  // log10 may be off by one
        if (candidate <= target * (1 + 1e-12)) {
            bar.length = candidate;
            break;
        }
    bar.pixels = int(std::lround(bar.length / unitsPerPixel));
    if (metres && bar.length >= 1000) bar.label = FormatDecimal(bar.length / 1000, 6) + " km";
    else if (metres) bar.label = FormatDecimal(bar.length, 6) + " m";
    else bar.label = FormatDecimal(bar.length, 6) + (bar.length == 1 ? " unit" : " units");
    return bar;
}

// Each part moves y on whether or not there is an image, so the measured height equals the drawn
// height. Keep any new y step outside the image checks.
int DrawMapKey(Image* image, int x, int y, const MapKey& key, Rgb ink, Rgb back, MapKeyPlacement* placement) {
    MapKeyPlacement p;
    const int top = y;
    // North arrow: "N" over a triangle pointing up.
    constexpr int kArrowRows = 14;
    p.arrowX = x + 6;
    if (image) DrawText(*image, p.arrowX - 2, y, "N", ink);
    y += kTextLineHeight;
    p.arrowTop = y;
    p.arrowBottom = y + kArrowRows - 1;
    if (image)
        for (int i = 0; i < kArrowRows; ++i) image->FillRect(p.arrowX - i / 2, y + i, p.arrowX + i / 2 + 1, y + i + 1, ink);
    y += kArrowRows + 6;
    // Scale bar: four segments, alternately ink and the panel's colour, in an ink frame.
    p.bar = ChooseScaleBar(key.unitsPerPixel, key.metres, kScaleBarMaxPixels);
    if (p.bar.pixels > 0) {
        if (image) DrawText(*image, x, y, p.bar.label, ink);
        y += kTextLineHeight;
        p.barX = x;
        p.barY = y + 3;
        if (image) {
            const int w = p.bar.pixels;
            image->FillRect(x, y, x + w, y + 7, ink);
            // Multiplying before dividing makes segments share their edges and spreads the
            // remainder: for w = 80 the inner 78 pixels split at 19, 39 and 58.
            for (int s = 0; s < 4; ++s)
                if (s % 2 == 1) image->FillRect(x + 1 + (w - 2) * s / 4, y + 1, x + 1 + (w - 2) * (s + 1) / 4, y + 6, back);
        }
        y += 7 + 6;
    }
    if (key.corners) {
        const MapKey::Corners& c = *key.corners;
        const std::string lines[] = {"NE " + FormatDecimal(c.east, 2) + ", " + FormatDecimal(c.north, 2),
                                     "SW " + FormatDecimal(c.west, 2) + ", " + FormatDecimal(c.south, 2)};
        for (const std::string& line : lines) {
            if (image) DrawText(*image, x, y, line, ink);
            y += kTextLineHeight + 2;
        }
    }
    if (placement) *placement = p;
    return y - top;
}

}  // namespace analysis
