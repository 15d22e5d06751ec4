/*
 * Measure stores a new rate in count between waits, and OnGUI draws whatever count holds, so the
 * number stays readable instead of changing with every frame.
 */
#include "game/fps_counter.h"

#include <cmath>

#include "engine/ui/gui.h"
#include "engine/core/json_writer.h"

namespace game {

void FPSCounter::Fields(engine::FieldVisitor& v) { v.ReadOnly("count", count); }

void FPSCounter::Start() { StartRoutine(Measure()); }

engine::Routine FPSCounter::Measure() {
    engine::Gui(GetWorld()).SetDepth(2);
    for (;;) {
        // Unscaled time keeps the rate true when game time is slowed: 0.02 s gives 50.
        count = 1.f / GetTime().unscaledDeltaTime;
        co_await engine::WaitForSeconds{0.1};
    }
}

std::string FPSCounter::Label(float count) {
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    const float r = std::nearbyint(count);
    // The bound lies just below the int64 maximum of about 9.22e18, so the cast cannot overflow;
    // larger values, infinities and NaN go to FormatFloat.
    if (std::isfinite(r) && std::fabs(r) < 9e18f) return "FPS: " + std::to_string(int64_t(r));
    return "FPS: " + engine::FormatFloat(r);
}

void FPSCounter::OnGUI() {
    const engine::Rect rect{5, 5, 185, 125};
    const std::string text = Label(count);
    engine::GuiService& gui = engine::Gui(GetWorld());
    gui.DrawTexture(rect, engine::GuiService::GreyTexture());
    gui.SetColor({0, 0, 0, 1});
    gui.SetLabelFontSize(36);
    gui.Label(rect, text);
}

}  // namespace game
