/*
 * Compares the scene's terrain with what the fire code assumes about it and returns one sentence
 * per mismatch, each with its effect and a fix. It starts from the fire managers, takes the
 * Terrain found through each one's object, and checks position, shape, size and map resolutions in
 * turn, then where the fire grids stand. Later checks rely on earlier ones, above all on the
 * terrain being square. Nothing in the world is changed, and an empty result means no check
 * applied or none tripped.
 */
#include "analysis/scene_hints.h"

#include <cmath>

#include "analysis/text_format.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"
#include "fire/fire_grid.h"
#include "fire/fire_manager.h"

namespace analysis {

namespace {
// For the message text only; the checks compare the unrounded floats.
std::string Units(float v) { return FormatDecimal(v, 3); }
}  // namespace

std::vector<std::string> FireSceneHints(const engine::World& world) {
    std::vector<std::string> hints;
    for (const fire::FireManager* manager : world.FindObjectsOfType<fire::FireManager>(true)) {
        const engine::Terrain* terrain = manager->GetObject().GetComponentInParent<engine::Terrain>();
        if (!terrain) continue;  // the manager logs this one itself
        const std::string where = "the Terrain on " + terrain->GetObject().Path();
        const engine::Vec3 pos = terrain->Position(), size = terrain->Size();
        // Height is not tested, and the suggested position repeats the present y: a terrain at
        // (40, 5, 0) is told to move to [0, 5, 0].
        if (pos.x != 0 || pos.z != 0)
            hints.push_back(where + " lies at x " + Units(pos.x) + ", z " + Units(pos.z) +
                            ", but the fire reads its maps from the world origin, so cells find other ground or "
                            "none. Fix: give the terrain's object the position [0, " + Units(pos.y) + ", 0]");
        if (size.x != size.z) {
            hints.push_back(where + " is " + Units(size.x) + " by " + Units(size.z) +
                            " units; the fire manager needs a square terrain and stops its set-up (\"X and Y size of "
                            "terrain have to be the same.\"), so fire spreads from no cell. Fix: make size x and z "
                            "equal and pad the maps with a non-burnable layer (ember import does)");
            // The manager stops its set-up on such a terrain, so further hints about it would be
            // beside the point. The loop moves on to the next manager; from here on size.x stands
            // for both sides.
            continue;
        }
        if (size.x < 1)
            hints.push_back(where + " is " + Units(size.x) +
                            " units across: every fire grid is capped to 0 x 0 cells and burns nothing. Fix: a terrain "
                            "of at least 1 unit, one unit per alpha-map texel");
        const int alphaWidth = terrain->AlphamapWidth(), alphaHeight = terrain->AlphamapHeight();
        const int detailWidth = terrain->DetailWidth(), resolution = terrain->DetailResolution();
        // On 512 units a 512 x 512 map passes, while 256 x 256 is reported.
        if (alphaWidth != alphaHeight || float(alphaWidth) != size.x)
            hints.push_back(where + " has an alpha map of " + std::to_string(alphaWidth) + " x " +
                            std::to_string(alphaHeight) + " texels on " + Units(size.x) +
                            " units; the fire's ignition test reads the map at world x and z as texels, so grids "
                            "start or fail by the wrong ground. Fix: one texel per world unit (" + Units(size.x) +
                            " x " + Units(size.x) + ")");
        // A detail map of 256 under an alpha map of 512 gives a whole-number ratio of 0. The
        // resolution check is tried only if the map is wide enough, because the first fix replaces
        // the detail map and with it the width to compare against.
        if (detailWidth < alphaWidth)
            hints.push_back(where + " has a detail map of " + std::to_string(detailWidth) +
                            " texels across, fewer than its alpha map's " + std::to_string(alphaWidth) +
                            ": the detail-to-alpha ratio is 0 and every fuel lookup reads the map's corner. Fix: a "
                            "detail map at least as wide as the alpha map (\"detail\": {\"width\": " +
                            std::to_string(alphaWidth) + ", \"height\": " + std::to_string(alphaWidth) +
                            ", \"fill\": [0, 0]})");
        else if (resolution != detailWidth)
            hints.push_back(where + " has detailResolution " + std::to_string(resolution) + " but a detail map " +
                            std::to_string(detailWidth) +
                            " texels wide; the fire scales world positions by the resolution and reads the map by "
                            "its width, so fuel comes from the wrong places. Fix: \"detailResolution\": " +
                            std::to_string(detailWidth));
        // Takes the fire grids of the whole world, not just those belonging to this manager.
        for (const fire::FireGrid* grid : world.FindObjectsOfType<fire::FireGrid>(true)) {
            const engine::Vec3 p = grid->GetObject().Position();
            // Uses plain world coordinates without subtracting the terrain's position, as the fire
            // reads its maps from the world origin. The upper edge is excluded: on 512 units,
            // 511.9 is inside and 512 is outside.
            if (p.x < 0 || p.z < 0 || p.x >= size.x || p.z >= size.z)
                hints.push_back("the FireGrid on " + grid->GetObject().Path() + " stands at x " + Units(p.x) + ", z " +
                                Units(p.z) + ", outside the terrain (0 to " + Units(size.x) +
                                "): its ignition test reads the map's edge. Fix: place it over flammable ground");
        }
        // Reached only after a square terrain has been examined. Without it a second manager would
        // repeat the hints for the same grids.
        break;  // the fire uses one manager's terrain
    }
    return hints;
}

}  // namespace analysis
