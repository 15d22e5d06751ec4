// The burn-probability heat map: the alpha map north up, one square of pixels per texel, and a
// legend to its right: the number of runs, a colour bar from 0 to the largest probability
// present, a grey swatch for texels that never burnt, the north arrow and a scale bar.
#include <algorithm>
#include <array>
#include <string>

#include "analysis/bitmap_text.h"
#include "analysis/ensemble.h"
#include "analysis/map_key.h"
#include "analysis/text_format.h"

namespace analysis {

namespace {

constexpr Rgb kNeverBurnt{48, 48, 48};
constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kInk{0, 0, 0};

/// Yellow to dark red (ColorBrewer's YlOrRd), for probabilities above 0 up to 1.
Rgb Ramp(double p) {
    static constexpr std::array<Rgb, 5> stops{{{255, 255, 178}, {254, 204, 92}, {253, 141, 60}, {240, 59, 32}, {189, 0, 38}}};
    p = std::clamp(p, 0.0, 1.0) * double(stops.size() - 1);
    const size_t i = std::min(size_t(p), stops.size() - 2);
    const double f = p - double(i);
    auto mix = [f](uint8_t a, uint8_t b) { return uint8_t(double(a) + (double(b) - double(a)) * f + 0.5); };
    return {mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g), mix(stops[i].b, stops[i + 1].b)};
}

void DrawFrame(Image& image, int x0, int y0, int x1, int y1, Rgb c) {
    image.FillRect(x0, y0, x1, y0 + 1, c);
    image.FillRect(x0, y1 - 1, x1, y1, c);
    image.FillRect(x0, y0, x0 + 1, y1, c);
    image.FillRect(x1 - 1, y0, x1, y1, c);
}

uint64_t MostBurnt(const EnsembleSums& sums) {
    uint64_t most = 0;
    for (uint64_t n : sums.counts) most = std::max(most, n);
    return most;
}

}  // namespace

ProbabilityScale BurnProbabilityScale(const EnsembleSums& sums, uint64_t runs) {
    ProbabilityScale scale;
    const uint64_t most = MostBurnt(sums);
    if (runs > 0 && most > 0) scale.top = std::min(1.0, double(most) / double(runs));
    for (int i = 4; i >= 0; --i) scale.labels.push_back(FormatDecimal(scale.top * 100 * i / 4, 1) + "%");
    return scale;
}

Image BurnProbabilityImage(const EnsembleSums& sums, uint64_t runs, const std::optional<GeoFrame>& frame) {
    const MapGeometry& m = sums.map;
    const int longest = std::max({m.width, m.height, 1});
    // Small maps are enlarged to about 512 pixels; large ones keep one pixel a texel.
    const int scale = std::max(1, 512 / longest);
    const int mapW = m.width * scale, mapH = m.height * scale;
    const int margin = 16, barW = 24, legendW = kScaleBarMaxPixels + 30;
    const MapKey key = MakeMapKey(frame, m.originX, m.originZ, m.texelX > 0 ? double(scale) / m.texelX : 0, mapW, mapH);
    const int keyHeight = DrawMapKey(nullptr, 0, 0, key, {}, {});
    const int height = std::max(mapH, 240 + keyHeight) + 2 * margin;
    Image image(mapW + legendW + 2 * margin, height, kBackground);

    // The colours run to the most-burnt texel: the scale shows what the map holds.
    const ProbabilityScale probability = BurnProbabilityScale(sums, runs);
    const uint64_t most = MostBurnt(sums);
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c) {
            const uint64_t n = sums.counts[size_t(r) * size_t(m.width) + size_t(c)];
            const Rgb colour = n == 0 || runs == 0 ? kNeverBurnt : Ramp(double(n) / double(most));
            // North up: row 0 (south) is the bottom line of the picture.
            const int x = margin + c * scale, y = margin + (m.height - 1 - r) * scale;
            image.FillRect(x, y, x + scale, y + scale, colour);
        }

    const int barX = margin + mapW + margin;
    DrawText(image, barX, margin, "burn probability", kInk);
    DrawText(image, barX, margin + kTextLineHeight, std::to_string(runs) + (runs == 1 ? " run" : " runs"), kInk);
    const int barTop = margin + 2 * kTextLineHeight + 12, barH = height - barTop - margin - 48 - keyHeight;
    for (int y = 0; y < barH; ++y)
        image.FillRect(barX, barTop + y, barX + barW, barTop + y + 1, Ramp(1.0 - double(y) / double(barH - 1)));
    DrawFrame(image, barX - 1, barTop - 1, barX + barW + 1, barTop + barH + 1, kInk);
    for (size_t i = 0; i < probability.labels.size(); ++i) {
        const int y = barTop + (barH - 1) * int(i) / 4;
        image.FillRect(barX + barW, y, barX + barW + 6, y + 1, kInk);
        DrawText(image, barX + barW + 10, y - 6, probability.labels[i], kInk, 2);
    }
    const int swatchY = barTop + barH + 24;
    image.FillRect(barX, swatchY, barX + barW, swatchY + 16, kNeverBurnt);
    DrawFrame(image, barX - 1, swatchY - 1, barX + barW + 1, swatchY + 17, kInk);
    DrawText(image, barX + barW + 10, swatchY + 2, "never", kInk);
    DrawMapKey(&image, barX, swatchY + 24, key, kInk, kBackground);
    return image;
}

}  // namespace analysis
