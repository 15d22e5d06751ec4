/*
 * Draws an arrival map as an image with its legend. RenderArrivalPicture settles the scale and the
 * legend's height first, since both fix the image size, then finds the earliest and latest times,
 * colours each texel through ArrivalColour, and draws the colour bar, labels and map key to the
 * right.
 */
#include "analysis/arrival_picture.h"

#include <algorithm>
#include <cmath>

#include "analysis/bitmap_text.h"
#include "analysis/map_key.h"
#include "analysis/picture.h"
#include "analysis/text_format.h"

namespace analysis {

Rgb ArrivalColour(double f) {
    static constexpr Rgb kStops[] = {{255, 255, 178}, {254, 204, 92}, {253, 141, 60}, {240, 59, 32}, {140, 0, 38}};
    constexpr int n = int(sizeof kStops / sizeof kStops[0]);
    // Written as a negated test so that NaN also takes the first colour and never reaches the
    // index below.
    if (!(f > 0)) return kStops[0];
    if (f >= 1) return kStops[n - 1];
    // With f = 0.6, x is 2.4, so the colour lies 0.4 of the way from stop 2 to stop 3 and red is
    // 253 - 13 * 0.4, rounded to 248. As f is below 1 here, i is at most 3 and i + 1 stays inside
    // the table.
    const double x = f * (n - 1);
    const int i = int(x);
    const double t = x - i;
    auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(double(a) + (double(b) - double(a)) * t)); };
    return {mix(kStops[i].r, kStops[i + 1].r), mix(kStops[i].g, kStops[i + 1].g), mix(kStops[i].b, kStops[i + 1].b)};
}

Image RenderArrivalPicture(const ArrivalMap& map, int scale, const std::optional<GeoFrame>& frame) {
    constexpr int kLegendWidth = 170;
    constexpr int kBarHeight = 256;
    // A 200 x 100 map gets 512 / 200 = 2 pixels per texel; above 512 texels the division gives 0
    // and is raised to 1.
    if (scale <= 0) scale = map.Empty() ? 1 : std::max(1, 512 / std::max(map.columns, map.rows));
    const int mapW = map.Empty() ? 1 : map.columns * scale;
    const int mapH = map.Empty() ? 1 : map.rows * scale;
    const int keyTop = kBarHeight + 100;
    const MapKey key = MakeMapKey(frame, map.originX, map.originZ,
                                  map.texelSize > 0 ? double(scale) / map.texelSize : 0, mapW, mapH);
    // This call has no image to draw on; only the height it returns is used, because the image
    // cannot be created before its size is known.
    const int legendHeight = keyTop + DrawMapKey(nullptr, 0, keyTop, key, {}, {}) + 10;
    Image image(mapW + kLegendWidth, std::max(mapH, legendHeight), colours::kLegendBack);

    double earliest = ArrivalMap::kNoArrival;
    for (double t : map.times)
        if (t != ArrivalMap::kNoArrival && (earliest == ArrivalMap::kNoArrival || t < earliest)) earliest = t;
    const double latest = map.LatestArrival();
    // Stays 0 when no texel or only one distinct time exists, and the loop below then skips the
    // division.
    const double span = latest > earliest ? latest - earliest : 0;
    for (int row = 0; row < map.rows; ++row)
        for (int column = 0; column < map.columns; ++column) {
            const Rgb c = map.Arrived(row, column)
                              ? ArrivalColour(span > 0 ? (map.At(row, column) - earliest) / span : 0)
                              : kArrivalNone;
            const int y0 = (map.rows - 1 - row) * scale;  // north up
            image.FillRect(column * scale, y0, (column + 1) * scale, y0 + scale, c);
        }

    const int x = mapW + 12;
    DrawText(image, x, 10, "first alight", colours::kLegendText, 2);
    const int barTop = 44, barX = x, barW = 24;
    for (int y = 0; y < kBarHeight; ++y)
        image.FillRect(barX, barTop + y, barX + barW, barTop + y + 1, ArrivalColour(double(y) / (kBarHeight - 1)));
    auto label = [&](double f, double t) {
        const int y = barTop + int(std::lround(f * (kBarHeight - 1)));
        image.FillRect(barX + barW, y, barX + barW + 5, y + 1, colours::kLegendText);
        DrawText(image, barX + barW + 8, y - 5, earliest == ArrivalMap::kNoArrival ? "-" : FormatDecimal(t, 1) + " s",
                 colours::kLegendText);
    };
    label(0, earliest);
    label(0.5, earliest + span * 0.5);
    label(1, latest);
    const int keyY = barTop + kBarHeight + 14;
    image.FillRect(barX, keyY, barX + barW, keyY + 14, kArrivalNone);
    DrawText(image, barX + barW + 8, keyY + 3, "not reached", colours::kLegendText);
    DrawMapKey(&image, x, keyTop, key, colours::kLegendText, colours::kLegendBack);
    return image;
}

}  // namespace analysis
