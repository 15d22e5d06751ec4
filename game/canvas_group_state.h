#pragma once
// Fades a UI panel group (the CanvasGroup on the same object) open or closed: open raises its
// alpha towards 1 and blocks raycasts, closed lowers it towards 0 and lets raycasts through.
// The group's object stays active either way.
#include "engine/scene/world.h"
#include "engine/ui/canvas_group.h"

namespace game {

class CanvasGroupState : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodVisitor& m);
    void Awake() override;
    void Update() override;

    /// Opens or closes at once: alpha 1 or 0, raycast blocking on or off.
    void ForceOpen(bool state);
    /// Sets the wanted state; the next frame ticks fade towards it.
    void OpenState(bool state);

    bool Open = true;  ///< the wanted state; other behaviours write it directly
    float Speed = 3;   ///< fade rate per second
    bool ScaleToOne = false;
    bool Fast = false;  ///< switch the alpha at once instead of fading

private:
    engine::Handle<engine::CanvasGroup> canv;
};

}  // namespace game
