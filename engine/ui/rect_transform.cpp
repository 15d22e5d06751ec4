/*
 * Works out layout on demand and caches nothing. ScreenRect asks ParentRect, which asks the
 * nearest ancestor RectTransform for its own ScreenRect, so one call climbs the hierarchy until no
 * such ancestor is left and the screen size is used. A change to an ancestor therefore shows in
 * the next call, and the cost grows with nesting depth.
 */
#include "engine/ui/rect_transform.h"

#include "engine/input/input.h"
#include "engine/scene/world.h"

namespace engine {

void RectTransform::Fields(FieldVisitor& v) {
    v("anchoredPosition", m_anchoredPosition);
    v("sizeDelta", m_sizeDelta);
    v("anchorMin", m_anchorMin);
    v("anchorMax", m_anchorMax);
    v("pivot", m_pivot);
}

Rect RectTransform::ParentRect() const {
    for (const Object* o = GetObject().Parent(); o; o = o->Parent())
        if (const RectTransform* r = o->GetComponent<RectTransform>()) return r->ScreenRect();
    const InputService& screen = Input(GetWorld());
    return {0, 0, float(screen.ScreenWidth()), float(screen.ScreenHeight())};
}

Vec2 RectTransform::SizeIn(const Rect& parent) const {
    return {parent.width * (m_anchorMax.x - m_anchorMin.x) + m_sizeDelta.x,
            parent.height * (m_anchorMax.y - m_anchorMin.y) + m_sizeDelta.y};
}

Rect RectTransform::GetRect() const {
    const Vec2 size = SizeIn(ParentRect());
    return {-size.x * m_pivot.x, -size.y * m_pivot.y, size.x, size.y};
}

Rect RectTransform::ScreenRect() const {
    const Rect parent = ParentRect();
    const Vec2 aMin{parent.x + parent.width * m_anchorMin.x, parent.y + parent.height * m_anchorMin.y};
    const Vec2 aMax{parent.x + parent.width * m_anchorMax.x, parent.y + parent.height * m_anchorMax.y};
    const Vec2 size = SizeIn(parent);
    // With parent [0, 0, 200, 100] and the default fields, the pivot lands at (100, 50) and the
    // result is [50, 0, 100, 100].
    const Vec2 pivotAt{aMin.x + (aMax.x - aMin.x) * m_pivot.x + m_anchoredPosition.x,
                       aMin.y + (aMax.y - aMin.y) * m_pivot.y + m_anchoredPosition.y};
    return {pivotAt.x - size.x * m_pivot.x, pivotAt.y - size.y * m_pivot.y, size.x, size.y};
}

}  // namespace engine
