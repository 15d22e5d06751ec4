#pragma once
// CanvasGroup: a panel group over its object and everything below it. Its alpha fades the
// group as a whole (the window multiplies it into every graphic below); with blocksRaycasts
// off nothing in the group is hit by UI raycasts, so clicks go to what lies behind; with
// interactable off no control in the group accepts input. Groups nest: an element is hit only
// if every enabled group above it blocks raycasts, and a control is interactable only if
// every enabled group above it is.
#include "engine/scene/component.h"

namespace engine {

class CanvasGroup : public Component {
public:
    void Fields(FieldVisitor& v) override;

    float Alpha() const { return m_alpha; }
    /// Clamped to [0, 1]; a value that is not a number leaves the alpha as it is.
    void SetAlpha(float alpha);
    bool BlocksRaycasts() const { return m_blocksRaycasts; }
    void SetBlocksRaycasts(bool on) { m_blocksRaycasts = on; }
    bool Interactable() const { return m_interactable; }
    void SetInteractable(bool on) { m_interactable = on; }

    /// False when an enabled group on the object or above it does not block raycasts.
    static bool RaycastsReach(const Object& object);
    /// False when an enabled group on the object or above it is not interactable.
    static bool InteractableAt(const Object& object);

private:
    float m_alpha = 1;
    bool m_blocksRaycasts = true;
    bool m_interactable = true;
};

}  // namespace engine
