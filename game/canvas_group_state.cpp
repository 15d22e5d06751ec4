/*
 * Moves a panel's alpha and raycast blocking towards the state in Open. Awake finds the group and
 * jumps to the starting state without a fade; Update then compares alpha with Open every frame,
 * which is why a plain write to Open is enough to start a fade.
 */
#include "game/canvas_group_state.h"

namespace game {

void CanvasGroupState::Fields(engine::FieldVisitor& v) {
    v("Open", Open);
    v("Speed", Speed);
    v.ReadOnly("canv", canv);
    v("ScaleToOne", ScaleToOne);
    v("Fast", Fast);
}

void CanvasGroupState::Methods(engine::MethodVisitor& m) {
    m("ForceOpen", &CanvasGroupState::ForceOpen);
    m("OpenState", &CanvasGroupState::OpenState);
}

void CanvasGroupState::Awake() {
    canv = GetComponent<engine::CanvasGroup>();
    if (!canv) {
        GetLog().Error("CanvasGroupState on " + GetObject().Path() + " needs a CanvasGroup on its object.");
        return;
    }
    canv->SetAlpha(Open ? 1.f : 0.f);
    canv->SetBlocksRaycasts(Open);
}

void CanvasGroupState::Update() {
    engine::CanvasGroup* group = canv.Get();
    if (!group) return;
    // A share of the remaining gap, not a fixed step: at Speed 3 and a deltaTime of 0.02 it is
    // 0.06, so alpha goes 0, 0.06, 0.1164. The clamp stops a long frame from overshooting.
    const float c = engine::Clamp01(GetTime().deltaTime * Speed);
    const float alpha = group->Alpha();
    if (Open) {
        if (ScaleToOne) GetObject().SetLocalScale(engine::Vec3::One());
        group->SetBlocksRaycasts(true);
        if (Fast) {
            if (alpha < 1) group->SetAlpha(1);
        } else if (alpha < 1) {
            group->SetAlpha(alpha + (1 - alpha) * c);
        }
    } else {
        group->SetBlocksRaycasts(false);
        if (Fast) {
            if (alpha > 0) group->SetAlpha(0);
        } else if (alpha > 0) {
            group->SetAlpha(alpha + (0 - alpha) * c);
        }
    }
}

void CanvasGroupState::ForceOpen(bool state) {
    // Open must change too, or the next Update would fade back.
    Open = state;
    if (engine::CanvasGroup* group = canv.Get()) {
        group->SetBlocksRaycasts(state);
        group->SetAlpha(state ? 1.f : 0.f);
    }
}

void CanvasGroupState::OpenState(bool state) {
    Open = state;
}

}  // namespace game
