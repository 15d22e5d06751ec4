/*
 * Builds the overlay's text from three sources: one walk over the world's objects for the counts,
 * the world's own timings for the parts of a step, and the caller's figures for whole-frame and
 * drawing time.
 */
#include "apps/ember/overlay.h"

#include "engine/core/format.h"
#include "engine/scene/object.h"
#include "engine/scene/world.h"
#include "fire/fire_cell.h"

namespace ember {

std::vector<std::string> OverlayLines(engine::World& world, const OverlayFigures& f) {
    size_t objects = 0, burning = 0;
    world.ForEachObject([&](engine::Object& o) {
        ++objects;
        // A cell counts only while alight, and an object adds at most one to the figure.
        if (auto* cell = o.GetComponent<fire::FireCell>(); cell && cell->isAlight()) ++burning;
    });
    auto ms = [](double v) { return engine::FormatFixed(float(v), 2) + " ms"; };
    // Null while timings are not measured; part() then shows "-" instead of a misleading zero.
    const engine::FrameTimings* t = world.Timings();
    auto part = [&](engine::FrameTimings::Part p) { return t ? ms(t->ms[p]) : std::string("-"); };
    std::string frame = "frame ";
    frame += std::to_string(world.GetTime().frameCount);
    frame += "   " + ms(f.frameMs);
    std::string draw = "draw ";
    draw += ms(f.drawMs);
    if (f.gles) draw += "  (GLES)";
    return {
        frame,
        "physics " + part(engine::FrameTimings::kPhysics),
        "fire pass " + part(engine::FrameTimings::kFirePass),
        "step " + part(engine::FrameTimings::kStep),
        draw,
        "burning cells " + std::to_string(burning),
        "objects " + std::to_string(objects) + "   particles " + std::to_string(f.particles),
    };
}

}  // namespace ember
