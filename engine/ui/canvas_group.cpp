/*
 * Answers group queries by walking from an object up through its parents and testing one flag of
 * the groups it meets, afresh on every call, so a changed flag needs no notification.
 */
#include "engine/ui/canvas_group.h"

#include <cmath>

#include "engine/core/fields.h"
#include "engine/scene/world.h"

namespace engine {

void CanvasGroup::Fields(FieldVisitor& v) {
    v("alpha", m_alpha);
    v("blocksRaycasts", m_blocksRaycasts);
    v("interactable", m_interactable);
    // A scene value outside [0, 1] loads clamped, as the setter would leave it.
    m_alpha = Clamp01(m_alpha);
}

void CanvasGroup::SetAlpha(float alpha) {
    if (std::isnan(alpha)) return;
    m_alpha = Clamp01(alpha);
}

namespace {

template <class Pred>
bool EveryGroupAbove(const Object& object, Pred pred) {
    for (const Object* o = &object; o; o = o->Parent())
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            const auto* g = dynamic_cast<const CanvasGroup*>(o->ComponentAt(i));
            // Disabled or destroyed groups have no say, and an object with no group passes. The
            // first refusal ends the walk, so a permissive inner group cannot override its parent.
            if (g && !g->IsDestroyedComponent() && g->Enabled() && !pred(*g)) return false;
        }
    return true;
}

}  // namespace

bool CanvasGroup::RaycastsReach(const Object& object) {
    return EveryGroupAbove(object, [](const CanvasGroup& g) { return g.BlocksRaycasts(); });
}

bool CanvasGroup::InteractableAt(const Object& object) {
    return EveryGroupAbove(object, [](const CanvasGroup& g) { return g.Interactable(); });
}

}  // namespace engine
