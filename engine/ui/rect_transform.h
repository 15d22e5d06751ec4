#pragma once
// RectTransform: where a UI element sits on the canvas.
//
// The canvas is the screen (--screen WxH) in pixels, origin at the bottom-left corner, x to
// the right, y up. An element's rectangle is laid out inside its parent rectangle: the
// rectangle of the nearest ancestor object with a RectTransform, or the whole screen when
// there is none. The anchors are fractions of the parent rectangle (anchorMin, anchorMax);
// the element's size is the span between them plus sizeDelta; its pivot (fractions of its own
// size) sits at anchoredPosition from the point the pivot picks between the anchors. The
// object's transform (position, rotation, scale) plays no part in the layout.
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/ui/rect.h"

namespace engine {

class RectTransform : public Component {
public:
    void Fields(FieldVisitor& v) override;

    Vec2 AnchoredPosition() const { return m_anchoredPosition; }  ///< pixels from the anchor point
    void SetAnchoredPosition(Vec2 p) { m_anchoredPosition = p; }
    Vec2 SizeDelta() const { return m_sizeDelta; }  ///< pixels added to the anchors' span
    void SetSizeDelta(Vec2 s) { m_sizeDelta = s; }
    Vec2 AnchorMin() const { return m_anchorMin; }
    void SetAnchorMin(Vec2 a) { m_anchorMin = a; }
    Vec2 AnchorMax() const { return m_anchorMax; }
    void SetAnchorMax(Vec2 a) { m_anchorMax = a; }
    Vec2 Pivot() const { return m_pivot; }
    void SetPivot(Vec2 p) { m_pivot = p; }

    /// The element's rectangle relative to its pivot (x = -width * pivot.x, ...).
    Rect GetRect() const;
    /// The element's rectangle on the canvas, in screen pixels from the bottom-left corner.
    Rect ScreenRect() const;
    /// The rectangle this element is laid out in: its parent element's, or the screen.
    Rect ParentRect() const;

private:
    Vec2 SizeIn(const Rect& parent) const;

    Vec2 m_anchoredPosition{0, 0};
    Vec2 m_sizeDelta{100, 100};
    Vec2 m_anchorMin{0.5f, 0.5f};
    Vec2 m_anchorMax{0.5f, 0.5f};
    Vec2 m_pivot{0.5f, 0.5f};
};

}  // namespace engine
