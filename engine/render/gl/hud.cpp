/*
 * Computes the boxes, discs and labels of on-screen controls and world bars from canvas
 * rectangles. The shape functions append to the caller's HudShapes without clearing it, and push
 * the backing before what lies on it, since drawing follows that order. JoystickReach and
 * SliderFractionAt serve pointer input with the same geometry, so a change to a control's drawing
 * has to be matched there.
 */
#include "engine/render/gl/hud.h"

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {

// Infinities count as 0 too, not as full deflection.
float Deflection(float v) { return std::isfinite(v) ? Clamp(v, -1.f, 1.f) : 0.f; }

Color Faded(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

constexpr float kKnobShare = 0.4f;  ///< the knob's size, a share of the base's

}  // namespace

float JoystickReach(const Rect& r) {
    // In a 200 x 100 rectangle the knob is 40 wide and the reach 30; 30 plus the knob's radius of
    // 20 is the base's radius of 50.
    return std::min(std::fabs(r.width), std::fabs(r.height)) * (1 - kKnobShare) * 0.5f;
}

void JoystickShapes(const Rect& r, float horizontal, float vertical, Color base, HudShapes& out) {
    const Vec2 c = r.Center();
    const float side = std::min(std::fabs(r.width), std::fabs(r.height));
    const float knob = side * kKnobShare;
    const float reach = JoystickReach(r);
    out.quads.push_back({c.x - side * 0.5f, c.y - side * 0.5f, c.x + side * 0.5f, c.y + side * 0.5f, base, true});
    // The knob stands out from the base whatever its tint: opaque where the base is faint.
    const Color knobColor{base.r, base.g, base.b, std::min(1.f, base.a * 0.5f + 0.5f)};
    const float kx = c.x + Deflection(horizontal) * reach, ky = c.y + Deflection(vertical) * reach;
    out.quads.push_back({kx - knob * 0.5f, ky - knob * 0.5f, kx + knob * 0.5f, ky + knob * 0.5f, knobColor, true});
}

bool SliderIsVertical(const Rect& r) { return r.height > r.width; }

float SliderFractionAt(const Rect& r, Vec2 p) {
    // With y 100 and height 200, a pointer at 150 gives 0.25. An empty rectangle gives 0 instead
    // of a division by zero.
    const float t = SliderIsVertical(r) ? (r.height > 0 ? (p.y - r.y) / r.height : 0.f)
                                        : (r.width > 0 ? (p.x - r.x) / r.width : 0.f);
    return std::isfinite(t) ? Clamp01(t) : 0.f;
}

void SliderShapes(const Rect& r, float t, float alpha, HudShapes& out) {
    const Color track = Faded({0.22f, 0.22f, 0.24f, 0.9f}, alpha), fill = Faded({0.45f, 0.70f, 1.0f, 1}, alpha),
                knobColor = Faded({0.95f, 0.95f, 0.95f, 1}, alpha);
    // Half the knob's extent across the track; along the track it is half as long, so a slider 20
    // thick gets a 20 x 10 knob. t is not clamped here, so callers pass it within [0, 1].
    const float knob = std::min(r.height, r.width) * 0.5f;
    if (SliderIsVertical(r)) {
        const float mid = r.x + r.width * 0.5f, half = std::max(r.width * 0.15f, 2.f);
        const float ky = r.y + r.height * t;
        out.quads.push_back({mid - half, r.y, mid + half, r.YMax(), track});
        out.quads.push_back({mid - half, r.y, mid + half, ky, fill});
        out.quads.push_back({mid - knob, ky - knob * 0.5f, mid + knob, ky + knob * 0.5f, knobColor});
    } else {
        const float mid = r.y + r.height * 0.5f, half = std::max(r.height * 0.15f, 2.f);
        const float kx = r.x + r.width * t;
        out.quads.push_back({r.x, mid - half, r.XMax(), mid + half, track});
        out.quads.push_back({r.x, mid - half, kx, mid + half, fill});
        out.quads.push_back({kx - knob * 0.5f, mid - knob, kx + knob * 0.5f, mid + knob, knobColor});
    }
}

void CompassStripShapes(const Rect& r, const Rect& uv, Color band, HudShapes& out) {
    out.quads.push_back({r.x, r.y, r.XMax(), r.YMax(), band});
    // The width limit also bounds the loop below: 4 turns of 24 steps make at most 97 ticks.
    if (!(std::isfinite(uv.x) && std::isfinite(uv.width) && uv.width > 0 && uv.width <= kMaxStripTurns)) return;
    if (!(r.width > 0 && r.height > 0)) return;
    static const char* const kNames[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    const Color ink{0.08f, 0.09f, 0.10f, std::min(1.f, band.a + 0.3f)};
    // Only the turn's fraction matters; headings add up without bound, and a float of many
    // turns would leave no precision for the fraction.
    const double start = static_cast<double>(uv.x) - std::floor(static_cast<double>(uv.x));
    const double end = start + static_cast<double>(uv.width);
    // Tick k sits at texture coordinate 0.5 + k / 24, heading 15 x k degrees.
    const long first = static_cast<long>(std::ceil((start - 0.5) * 24.0));
    // For uv.x 2.25 and width 0.5, start is 0.25 and end 0.75, so k runs from -6 to 6: west at the
    // left edge, north in the middle, east at the right.
    const long last = static_cast<long>(std::floor((end - 0.5) * 24.0));
    const float thin = std::max(1.f, r.width / 360.f);
    const int labelPixels = static_cast<int>(std::clamp(r.height * 0.42f, 8.f, 64.f));
    for (long k = first; k <= last; ++k) {
        const double u = 0.5 + static_cast<double>(k) / 24.0;
        const float x = r.x + static_cast<float>((u - start) / static_cast<double>(uv.width)) * r.width;
        // The remainder of a negative k is negative in C++, hence the added 24: k = -3 gives 21,
        // and 21 / 3 picks "NW".
        const int step = static_cast<int>(((k % 24) + 24) % 24);  // 15-degree steps from north
        const bool major = step % 3 == 0;
        const float height = r.height * (major ? 0.45f : 0.25f);
        const float half = major ? thin : thin * 0.5f;
        out.quads.push_back({x - half, r.y, x + half, r.y + height, ink});
        if (major) out.labels.push_back({kNames[step / 3], labelPixels, x, r.YMax() - r.height * 0.06f, ink, r});
    }
}

void WorldBarShapes(WorldPoint p, float projectionScale, float canvasWidth, float canvasHeight, Vec2 worldSize,
                    float fill, Color color, float alpha, HudShapes& out) {
    // The tests are written as negations so that a NaN is rejected too, and w is known to be
    // positive before the divisions.
    if (!(p.w > 0) || !(p.z >= -p.w && p.z <= p.w) || !(alpha > 0)) return;
    // Clip to canvas pixels; a world length L at depth w spans L x scale / w of half the height.
    const float cx = (p.x / p.w * 0.5f + 0.5f) * canvasWidth, cy = (p.y / p.w * 0.5f + 0.5f) * canvasHeight;
    // At scale 1, depth 10 and a canvas 1000 high, a unit is 50 pixels. Widths use the canvas
    // height as well, so the bar keeps its proportions at any aspect ratio.
    const float perUnit = projectionScale / p.w * canvasHeight * 0.5f;
    const float w = std::fabs(worldSize.x) * perUnit, h = std::fabs(worldSize.y) * perUnit;
    if (!(std::isfinite(w) && std::isfinite(h) && std::isfinite(cx) && std::isfinite(cy))) return;
    const float x0 = cx - w * 0.5f, y0 = cy - h * 0.5f;
    const float f = std::isfinite(fill) ? Clamp01(fill) : 0.f;
    out.quads.push_back({x0, y0, x0 + w, y0 + h, Faded({0.05f, 0.05f, 0.05f, 0.7f}, alpha)});
    if (f > 0) out.quads.push_back({x0, y0, x0 + w * f, y0 + h, Faded(color, alpha)});
}

std::vector<uint8_t> DiscPixels(int side) {
    side = std::max(side, 1);
    // Colour stays white even outside the circle; only alpha is written below, so filtering at the
    // rim blends in no dark fringe.
    std::vector<uint8_t> px(size_t(side) * size_t(side) * 4, 255);
    const float radius = float(side) * 0.5f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = float(x) + 0.5f - radius, dy = float(y) + 0.5f - radius;
            // Measured from the pixel's centre. For side 64, pixel (0, 31) lies about 0.496 inside
            // the rim and gets alpha 126.
            const float edge = radius - std::sqrt(dx * dx + dy * dy);  // pixels inside the rim
            px[(size_t(y) * size_t(side) + size_t(x)) * 4 + 3] = uint8_t(std::lround(Clamp01(edge) * 255.f));
        }
    return px;
}

}  // namespace engine::gl
