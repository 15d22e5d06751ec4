#pragma once
// What a run that nobody watches may leave out. Ensembles, whose runs print no log, write no
// dump and draw no picture, turn these on for every run's World; `ember run` leaves them off.
// Each skip changes nothing that such a run's outputs can see (which cells burnt when): the
// parts skipped draw no random numbers and feed nothing back into the fire.

namespace engine {

struct UnwatchedRun {
    bool skipFireVisuals = false;    ///< fire cells and nodes clone no visuals, so none is phased
    bool skipTerrainWrites = false;  ///< the fire's working maps are never copied to the terrain
};

}  // namespace engine
