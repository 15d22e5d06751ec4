#pragma once
// The shapes of the canvas's composite controls and of the bars that stand in the world, in
// canvas pixels (origin bottom-left). Plain data, so tests can check them without a GL context;
// the renderer draws the quads and labels in the order given.
//
// - The on-screen joystick: a round base filling its rectangle and a knob moved from the
//   centre by the stick's deflections.
// - A slider: track, fill and knob, along its rectangle's longer side.
// - A heading strip (a raw image without a texture of its own that carries a compass): 360
//   degrees of heading once across the texture, north in its middle, so the strip's middle
//   shows heading (u - 0.5) x 360 for the texture coordinate u there. A texture rectangle
//   whose x is heading / 360 thus puts that heading under the strip's middle, and the ticks
//   scroll by the strip's width for every turn.
// - A world bar (an image on an object without a rectangle, like a unit's health bar): a bar
//   of fixed world size facing the camera, filled from the left.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/rect.h"

namespace engine::gl {

struct HudQuad {
    float x0, y0, x1, y1;
    Color color;
    bool disc = false;  ///< a disc inscribed in the box instead of the box
};

/// A text centred horizontally on centreX, its top edge at top. Labels that do not fit inside
/// clip are left out.
struct HudLabel {
    std::string text;
    int pixels = 14;
    float centreX = 0, top = 0;
    Color color;
    Rect clip;
};

struct HudShapes {
    std::vector<HudQuad> quads;
    std::vector<HudLabel> labels;
};

/// The joystick in r: its base (the image's colour, a disc filling the rectangle's shorter
/// side) and a knob of 0.4 of that side, moved by (horizontal, vertical) x (side - knob) / 2
/// from the centre, so full deflection puts the knob's edge on the base's edge. Deflections
/// are clamped to [-1, 1]; one that is not a number counts as 0.
void JoystickShapes(const Rect& r, float horizontal, float vertical, Color base, HudShapes& out);
/// How far the knob's centre travels from the rectangle's centre at full deflection, in canvas
/// pixels (a pointer that drags the knob is read the same way).
float JoystickReach(const Rect& r);

/// A slider in r with its value at fraction t of its range: a track, its fill up to t and a
/// knob, faded by alpha. A slider whose rectangle is taller than wide runs from bottom to top
/// (a slider has no direction of its own; its shape tells), any other from left to right.
void SliderShapes(const Rect& r, float t, float alpha, HudShapes& out);
bool SliderIsVertical(const Rect& r);
/// The fraction of the range that a pointer at p sets on a slider in r, in [0, 1].
float SliderFractionAt(const Rect& r, Vec2 p);

/// A heading strip in r showing the texture rectangle uv: its band in the image's colour,
/// ticks every 15 degrees (taller every 45), and the names of the eight directions over the
/// tall ticks. A texture rectangle without a finite, positive width, or one wider than
/// kMaxStripTurns turns, shows the band alone.
void CompassStripShapes(const Rect& r, const Rect& uv, Color band, HudShapes& out);
inline constexpr float kMaxStripTurns = 4;

/// What a world bar needs of the view: the point's clip coordinates and the projection's
/// vertical scale (1 / tan(fov / 2)), with the canvas size.
struct WorldPoint {
    float x, y, z, w;  ///< clip coordinates
};

/// World bars are this many world units wide and high (times the object's scale).
inline constexpr float kWorldBarWidth = 3.f;
inline constexpr float kWorldBarHeight = 0.4f;

/// A bar at p: a dark backing and the fill's part (fill in [0, 1]) in color, faded by alpha;
/// nothing when the point is behind the camera or beyond its clip planes.
void WorldBarShapes(WorldPoint p, float projectionScale, float canvasWidth, float canvasHeight, Vec2 worldSize,
                    float fill, Color color, float alpha, HudShapes& out);

/// The picture that disc quads are drawn with: side x side RGBA pixels, white, opaque inside
/// the inscribed circle with an edge of about one pixel that fades out.
inline constexpr int kDiscSide = 64;
std::vector<uint8_t> DiscPixels(int side);

}  // namespace engine::gl
