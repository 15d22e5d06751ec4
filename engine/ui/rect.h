#pragma once
// Rect: an axis-aligned rectangle of 32-bit floats (x, y, width, height), written [x, y, w, h]
// in scene files and dumps. The canvas measures it in screen pixels from the bottom-left
// corner, the immediate-mode UI from the top-left corner (docs/ui.md).
#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// Edges included, so a rectangle of no size still holds its own corner.
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

template <>
struct FieldCodec<Rect> {
    static bool Load(const Value& v, Rect& out, LoadContext& ctx) {
        float f[4];
        if (!LoadFloats(v, f, 4, ctx)) return false;
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    static void Dump(const Rect& r, JsonWriter& w) {
        w.BeginArray();
        w.Float(r.x);
        w.Float(r.y);
        w.Float(r.width);
        w.Float(r.height);
        w.EndArray();
    }
    static void Remap(Rect&, const RemapTable&) {}
};

}  // namespace engine
