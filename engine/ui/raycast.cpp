/*
 * Finds the UI elements under a point by testing the world's objects afresh on each call. An
 * object must be active, have a RectTransform and a target component, and pass its groups before
 * its rectangle is checked.
 */
#include "engine/ui/raycast.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/rect_transform.h"

namespace engine {

bool IsRaycastTarget(const Object& object) {
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        const Component* c = object.ComponentAt(i);
        if (c->IsDestroyedComponent() || !c->Enabled()) continue;
        if (const auto* g = dynamic_cast<const Graphic*>(c); g && g->RaycastTarget()) return true;
        // The interactable switch is not asked here, so a control with it off still counts as a
        // target.
        if (dynamic_cast<const Selectable*>(c)) return true;
    }
    return false;
}

std::vector<Object*> RaycastUi(const World& world, Vec2 point) {
    std::vector<Object*> hits;
    world.ForEachObject([&](Object& o) {
        if (!o.ActiveInHierarchy()) return;
        const RectTransform* rt = o.GetComponent<RectTransform>();
        if (!rt || !IsRaycastTarget(o) || !CanvasGroup::RaycastsReach(o)) return;
        if (rt->ScreenRect().Contains(point)) hits.push_back(&o);
    });
    std::reverse(hits.begin(), hits.end());
    return hits;
}

bool IsPointerOverUi(World& world) {
    const InputService& input = Input(world);
    // With no pointer set, the short circuit skips the walk over the world.
    return input.HasPointer() && !RaycastUi(world, input.PointerPosition()).empty();
}

}  // namespace engine
